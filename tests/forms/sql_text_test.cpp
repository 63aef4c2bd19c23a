// The SQL editor's text model: CR LF breaks, caret offsets that count a break as two characters,
// and the bytes of SQL files (UTF-8 out; UTF-8 or Windows-1252 in).
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTextCursor>

#include "forms/main/sql_text.h"
#include "tests/support/process.h"

using namespace sqltext;

namespace {

QByteArray bytes(const char* s) { return QByteArray(s); }

}  // namespace

TEST(SQLTextModel, LineBreaksBecomeCrLfAndTheLastEmptyLineIsNotALine) {
    struct Case {
        const char* what;
        QString text;
        QString normalized;
        QStringList lines;
    };
    const Case cases[] = {
        {"empty", "", "", {}},
        {"one line", "Select 1", "Select 1", {"Select 1"}},
        {"CR LF stays", "a\r\nb", "a\r\nb", {"a", "b"}},
        {"LF alone", "a\nb\n", "a\r\nb\r\n", {"a", "b"}},
        {"CR alone", "a\rb", "a\r\nb", {"a", "b"}},
        {"LF CR is two breaks", "a\n\rb", "a\r\n\r\nb", {"a", "", "b"}},
        {"mixed", "a\r\n\rb\nc", "a\r\n\r\nb\r\nc", {"a", "", "b", "c"}},
        {"only the last empty line drops", "a\r\n\r\n", "a\r\n\r\n", {"a", ""}},
        {"a break alone", "\r\n", "\r\n", {""}},
        {"editor's soft break", QStringLiteral("a\u2028b"), "a\r\nb", {"a", "b"}},
        {"blanks are kept", "  a  \r\n", "  a  \r\n", {"  a  "}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NormalizeLineBreaks(c.text), c.normalized) << c.what;
        EXPECT_EQ(Lines(c.text), c.lines) << c.what;
    }
}

TEST(SQLTextModel, EditorPositionsAndCrLfOffsetsConvertBothWays) {
    // "ab" LF "" LF "cd": the editor counts one position per break, the model two.
    const QString form = QStringLiteral("ab\n\ncd");
    const int offsetOf[] = {0, 1, 2, 4, 6, 7, 8};  // for positions 0 to 6
    for (int position = 0; position <= 6; ++position) {
        EXPECT_EQ(OffsetFromPosition(form, position), offsetOf[position]) << "position " << position;
        EXPECT_EQ(PositionFromOffset(form, offsetOf[position]), position) << "offset " << offsetOf[position];
    }
    // Between CR and LF: after the break. Outside the text: clamped.
    EXPECT_EQ(PositionFromOffset(form, 3), 3);
    EXPECT_EQ(PositionFromOffset(form, 5), 4);
    EXPECT_EQ(PositionFromOffset(form, 99), 6);
    EXPECT_EQ(PositionFromOffset(form, -1), 0);
    EXPECT_EQ(OffsetFromPosition(form, 99), 8);
}

TEST(SQLTextModel, TheEditorsTextKeepsEveryCharacterAndReadsWithCrLf) {
    QPlainTextEdit editor;
    // A non-breaking space stays one (Qt's plain-text export would make it a blank).
    const QString text = QStringLiteral("Select\u00a0*\r\nFrom t\r\n");
    SetText(editor, text);
    EXPECT_EQ(Text(editor), text);
    EXPECT_EQ(EditorForm(editor), QStringLiteral("Select\u00a0*\nFrom t\n"));

    SetText(editor, QStringLiteral("a\nb\rc"));
    EXPECT_EQ(Text(editor), QStringLiteral("a\r\nb\r\nc"));
    SetCaretOffset(editor, 6);  // before "c"
    EXPECT_EQ(editor.textCursor().position(), 4);
    EXPECT_EQ(CaretOffset(editor), 6);

    // With a selection the caret offset is its start, wherever the anchor is.
    QTextCursor selection = editor.textCursor();
    selection.setPosition(4);
    selection.setPosition(2, QTextCursor::KeepAnchor);
    editor.setTextCursor(selection);
    EXPECT_EQ(CaretOffset(editor), 3);

    // Replacing the text is one step the user can undo.
    editor.undo();
    EXPECT_EQ(Text(editor), text);
}

TEST(SQLTextModel, FilesAreUtf8WhenValidAndWindows1252Otherwise) {
    struct Case {
        const char* what;
        QByteArray file;
        QString text;
    };
    const Case cases[] = {
        {"ASCII with CR LF", bytes("Select *\r\nFrom t"), "Select *\r\nFrom t"},
        {"LF only", bytes("Select *\nFrom t\n"), "Select *\r\nFrom t\r\n"},
        {"CR only", bytes("a\rb\r"), "a\r\nb\r\n"},
        {"UTF-8", bytes("Where nome = 'Jo\xc3\xa3o' -- \xe2\x82\xac"), QStringLiteral("Where nome = 'Jo\u00e3o' -- \u20ac")},
        {"UTF-8 byte order mark dropped", bytes("\xef\xbb\xbfSelect 1"), "Select 1"},
        {"Windows-1252", bytes("Where nome = 'Jo\xe3o' -- \x80\r\n"), QStringLiteral("Where nome = 'Jo\u00e3o' -- \u20ac\r\n")},
        {"Windows-1252 with LF", bytes("\x93quoted\x94\n"), QStringLiteral("\u201cquoted\u201d\r\n")},
        {"UTF-8 cut at the end", bytes("caf\xc3"), QStringLiteral("caf\u00c3")},
        {"an invalid byte after valid UTF-8", bytes("\xc3\xa9 \xe9"), QStringLiteral("\u00c3\u00a9 \u00e9")},
        {"empty", QByteArray(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeFile(c.file), c.text) << c.what;

    // Written back: UTF-8, the text's own breaks, nothing added.
    EXPECT_EQ(EncodeFile(QStringLiteral("Jo\u00e3o\r\n")), bytes("Jo\xc3\xa3o\r\n"));
    EXPECT_EQ(EncodeFile(QString()), QByteArray());
}

TEST(SQLTextModel, Windows1252AgreesWithPythonsCodec) {
    // Every byte the code page defines, decoded by Python and by us.
    auto result = testsupport::runPython(
        "import sys\n"
        "out = bytearray()\n"
        "for b in range(256):\n"
        "    try: out += bytes([b]).decode('cp1252').encode('utf-8')\n"
        "    except UnicodeDecodeError: out += b'?'\n"
        "sys.stdout.buffer.write(bytes(out))\n");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    QString python = QString::fromUtf8(result.out.data(), static_cast<qsizetype>(result.out.size()));
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    QString ours = DecodeWindows1252(all);
    ASSERT_EQ(python.size(), 256);
    int undefined = 0;
    for (int b = 0; b < 256; ++b) {
        if (python[b] == QLatin1Char('?') && b != '?') {
            // Undefined in the code page: kept as the control character of the same number.
            ++undefined;
            EXPECT_EQ(ours[b].unicode(), b);
        } else {
            EXPECT_EQ(ours[b], python[b]) << "byte " << b;
        }
    }
    EXPECT_EQ(undefined, 5);
}
