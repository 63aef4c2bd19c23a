// The SQL editor's text model. The window sees the editor's text as one string whose lines are
// separated by CR LF, and the caret as a 0-based offset into that string (a line break counts as
// two characters). QPlainTextEdit keeps one position per line break; the functions here convert
// at that boundary, so that the handlers can work on the CR LF text alone.
//
// SQL text files hold the text as UTF-8 with CR LF breaks. A file that is not valid UTF-8 is a
// legacy file in Windows-1252, the code page such files were written in.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

namespace sqltext {

// Every CR LF, lone CR and lone LF (and the editor's own line separators) as CR LF.
QString NormalizeLineBreaks(const QString& text);
// The editor's form of a text: one '\n' per line break.
QString ToEditorForm(const QString& text);

// The editor's text with one '\n' per line break: a position in the editor is an index into it.
QString EditorForm(const QPlainTextEdit& editor);
// An editor position as an offset into the CR LF text of `editorForm`.
int OffsetFromPosition(const QString& editorForm, int position);
// An offset into the CR LF text as an editor position. An offset between the CR and the LF of a
// break lands after the break; offsets are clamped to the text.
int PositionFromOffset(const QString& editorForm, int offset);

// The editor's whole text with CR LF breaks.
QString Text(const QPlainTextEdit& editor);
// Replaces the editor's whole text (any line breaks) as one step the user can undo.
void SetText(QPlainTextEdit& editor, const QString& text);
// The caret offset: the start of the selection when there is one.
int CaretOffset(const QPlainTextEdit& editor);
// Puts the caret at an offset with nothing selected.
void SetCaretOffset(QPlainTextEdit& editor, int offset);

// The lines of a CR LF text: cut at the breaks, an empty last line not counted.
QStringList Lines(const QString& text);

// The bytes of a file for the text: UTF-8, exactly the text, no byte order mark.
QByteArray EncodeFile(const QString& text);
// The text of a file: UTF-8 when the bytes are valid UTF-8 (a leading byte order mark dropped),
// Windows-1252 otherwise; line breaks become CR LF.
QString DecodeFile(const QByteArray& bytes);
// Windows-1252 bytes as text. The five bytes the code page leaves undefined map to the control
// characters of the same number, so nothing read is lost.
QString DecodeWindows1252(const QByteArray& bytes);

}  // namespace sqltext
