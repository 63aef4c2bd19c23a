/*
 * Moves the same text between three forms: the editor's blocks, a string with one '\n' per break,
 * and a string with CR LF breaks, which is also what files are written from and read into. Text
 * leaving the editor goes through EditorForm and then has its breaks widened; text entering it is
 * normalized to CR LF and then narrowed. Caret conversions count against a freshly taken
 * EditorForm, so the string and the editor's positions agree. Nothing is remembered between calls.
 */
#include "forms/main/sql_text.h"

#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace sqltext {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Bytes 0x80 to 0x9F of Windows-1252; the rest of the code page equals Latin-1.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// CR is left out because NormalizeLineBreaks has to look at the character after it first.
bool isBreak(QChar c) {
    return c == QLatin1Char('\n') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
}

}  // namespace

QString NormalizeLineBreaks(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r')) {
            // Steps over the LF of a pair so that CR LF yields one break; "\n\r" still yields two.
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            out += kCrLf;
        } else if (isBreak(c)) {
            out += kCrLf;
        } else {
            out += c;
        }
    }
    return out;
}

QString ToEditorForm(const QString& text) {
    QString out = NormalizeLineBreaks(text);
    out.replace(kCrLf, QStringLiteral("\n"));
    return out;
}

// Positions match indexes because both a block's end and a soft break take exactly one character
// here.
QString EditorForm(const QPlainTextEdit& editor) {
    // Block by block rather than toPlainText(), which turns non-breaking spaces into blanks.
    QString out;
    const QTextDocument* document = editor.document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The break goes before every block but the first, so three blocks give two breaks and no
        // trailing one.
        if (block != document->begin()) out += QLatin1Char('\n');
        out += block.text();
    }
    // A soft line break typed with Shift+Enter is a line break of the text all the same.
    out.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return out;
}

// Adds one for each '\n' before the position: in "ab\ncd", position 3 (the 'c') becomes offset 4.
int OffsetFromPosition(const QString& editorForm, int position) {
    const int end = static_cast<int>(editorForm.size());
    position = std::clamp(position, 0, end);
    return position + static_cast<int>(QStringView(editorForm).left(position).count(QLatin1Char('\n')));
}

// The inverse walk, with `at` as the CR LF offset of index i. In "ab\ncd", offset 4 gives 3, and
// so does offset 3, which falls inside the break.
int PositionFromOffset(const QString& editorForm, int offset) {
    int at = 0;
    for (int i = 0; i < editorForm.size(); ++i) {
        if (at >= offset) return i;
        at += editorForm[i] == QLatin1Char('\n') ? 2 : 1;
    }
    return static_cast<int>(editorForm.size());
}

QString Text(const QPlainTextEdit& editor) {
    QString out = EditorForm(editor);
    out.replace(QLatin1Char('\n'), kCrLf);
    return out;
}

void SetText(QPlainTextEdit& editor, const QString& text) {
    QTextCursor all(editor.document());
    // The edit block joins the removal and the insertion into one undo step; setPlainText() would
    // clear the undo history instead.
    all.beginEditBlock();
    all.select(QTextCursor::Document);
    all.removeSelectedText();
    all.insertText(ToEditorForm(text));
    all.endEditBlock();
}

int CaretOffset(const QPlainTextEdit& editor) {
    return OffsetFromPosition(EditorForm(editor), editor.textCursor().selectionStart());
}

void SetCaretOffset(QPlainTextEdit& editor, int offset) {
    QTextCursor caret = editor.textCursor();
    caret.setPosition(PositionFromOffset(EditorForm(editor), offset));
    editor.setTextCursor(caret);
}

QStringList Lines(const QString& text) {
    if (text.isEmpty()) return {};
    QStringList lines = NormalizeLineBreaks(text).split(kCrLf);
    // Only one empty line is dropped: "a\r\n" gives one line, "a\r\n\r\n" gives two.
    if (lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QByteArray EncodeFile(const QString& text) { return text.toUtf8(); }

QString DecodeFile(const QByteArray& bytes) {
    // Stateless: a sequence cut off at the end of the file counts as invalid too.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    // The error flag is known only after the conversion above has run. One invalid sequence
    // anywhere makes the whole file be decoded again from its bytes.
    if (utf8.hasError()) text = DecodeWindows1252(bytes);
    return NormalizeLineBreaks(text);
}

QString DecodeWindows1252(const QByteArray& bytes) {
    // Each byte gives exactly one character, so the loop fills the whole buffer.
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* to = out.data();
    for (char b : bytes) {
        // Plain char may be signed, which would make bytes from 0x80 up negative and break the
        // range test and the index. Byte 0x93 reads entry 19.
        const auto byte = static_cast<unsigned char>(b);
        *to++ = (byte >= 0x80 && byte <= 0x9F) ? QChar(kHigh1252[byte - 0x80]) : QChar(byte);
    }
    return out;
}

}  // namespace sqltext
