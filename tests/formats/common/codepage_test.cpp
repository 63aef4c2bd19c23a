// Code page conversion as every table format uses it: single-byte pages through their tables,
// multi-byte pages through iconv, unrepresentable characters refused, damaged bytes marked.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "formats/common/codepage.h"
#include "formats/common/format_error.h"

using formats::CodePage;

namespace {

TEST(CodePageTest, RoundTripsEachPagesOwnCharacters) {
    struct Case {
        const char* page;
        std::string bytes;
        const char* utf8;
    };
    // The same byte means different characters on different pages: E9 is é in CP1252 but Θ in
    // CP437, so a mixed-up page fails here. The CP932 row mixes two-byte characters with ASCII and
    // the one-byte katakana B1.
    const Case cases[] = {
        {"CP1252", "Caf\xE9 \x80 \x9C \xDF", "Café € œ ß"},
        {"CP437", "\x82t\xE9 \xC9\xCD\xBB \x9B", "étΘ ╔═╗ ¢"},
        {"CP850", "\x90\xA0 \xD1 \x9D", "Éá Ð Ø"},
        {"CP866", "\x8F\xE0\xA8\xA2\xA5\xE2 \xF0", "Привет Ё"},
        {"CP932", "\x93\xFA\x96\x7B\x8C\xEA abc \xB1", "日本語 abc ｱ"},
        {"UTF-8", "\xE2\x82\xAC", "€"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        auto page = CodePage::get(c.page);
        EXPECT_EQ(page->toUtf8(c.bytes), c.utf8);
        EXPECT_EQ(page->fromUtf8(c.utf8), c.bytes);
    }
    // Every byte of a single-byte page that decodes to a character encodes back to itself.
    for (const char* name : {"CP1252", "CP437", "CP850", "CP866"}) {
        auto page = CodePage::get(name);
        for (int b = 1; b < 256; ++b) {
            std::string byte(1, static_cast<char>(b));
            std::string text = page->toUtf8(byte);
            // EF BF BD is U+FFFD in UTF-8, the mark for a byte that could not be decoded. It does
            // not tell which byte it came from, so there is nothing to encode back.
            if (text != "\xEF\xBF\xBD") {
                EXPECT_EQ(page->fromUtf8(text), byte) << name << " byte " << b;
            }
        }
    }
}

TEST(CodePageTest, AnUnrepresentableCharacterFailsNamingItAndThePage) {
    struct Case {
        const char* page;
        const char* text;
        // Null where the message need not single out a character; the page and the whole text are
        // still looked for.
        const char* character;
    };
    const Case cases[] = {
        {"CP1252", "price in ₽", "₽"},
        {"CP437", "€ sign", "€"},
        {"CP866", "naïve", "ï"},
        {"CP932", "emoji 😀", nullptr},  // iconv does not say which
        {"ASCII", "é", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        try {
            CodePage::get(c.page)->fromUtf8(c.text);
            ADD_FAILURE() << "converted";
        } catch (const formats::FormatError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find(std::string("the code page ") + c.page + " cannot hold"), std::string::npos) << what;
            EXPECT_NE(what.find(c.text), std::string::npos) << what;
            if (c.character) {
                EXPECT_NE(what.find(std::string("\"") + c.character + "\""), std::string::npos) << what;
            }
        }
    }
}

// The conversions run in a child process, so that one that never returns fails this test (the
// child is ended by an alarm) instead of hanging the suite.
std::string convertInChild(const char* page, const std::string& bytes) {
    int out[2];
    if (pipe(out) != 0) return "pipe failed";
    pid_t pid = fork();
    if (pid == 0) {
        // The default action of SIGALRM kills the child after five seconds, so the parent then
        // sees no normal exit.
        alarm(5);
        std::string text = CodePage::get(page)->toUtf8(bytes);
        (void)!write(out[1], text.data(), text.size());
        // Skips the exit handlers and the flushing of stdio buffers that fork copied from the
        // parent, which would otherwise run twice.
        _exit(0);
    }
    // The parent must drop its own copy of the write end: while it stays open, read reports no end
    // of file and the loop below would wait forever.
    close(out[1]);
    std::string text;
    char buf[256];
    // The pipe is drained before waiting, because a child blocked on a full pipe could not exit.
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "the conversion did not return";
    return text;
}

TEST(CodePageTest, InvalidBytesReadAsReplacementCharacters) {
    struct Case {
        const char* page;
        std::string bytes;
        std::string expected;
    };
    // Some literals are split, as in "\xA0" "b", because a hex escape takes in every hex digit
    // after it and would swallow the b.
    const Case cases[] = {
        {"CP932", "ok\x81", "ok\xEF\xBF\xBD"},                        // a lead byte without its trail
        {"CP932", "a\xA0" "b\x93\xFA", "a\xEF\xBF\xBD" "b日"},     // a byte CP932 leaves undefined
        // Bytes a single-byte page leaves undefined: the characters of the same numbers.
        {"CP1252", "x\x81y\x8D\x8F\x90\x9D", "x\xC2\x81y\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
        {"CP1251", "\x98", "\xC2\x98"},
        {"ASCII", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(convertInChild(c.page, c.bytes), c.expected);
    }
}

// In CP1252, for example, 0x81 becomes U+0081, which is C2 81 in UTF-8, and must come back as
// 0x81.
TEST(CodePageTest, BytesAPageLeavesUndefinedWriteBackAsTheyWere) {
    for (const char* page : {"CP1252", "CP1251", "CP1253"}) {
        SCOPED_TRACE(page);
        auto cp = CodePage::get(page);
        std::string all;
        for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
        EXPECT_EQ(cp->fromUtf8(cp->toUtf8(all)), all);
    }
}

TEST(CodePageTest, AnUnknownPageFailsClearly) {
    try {
        CodePage::get("NO-SUCH-PAGE");
        FAIL() << "found";
    } catch (const formats::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("NO-SUCH-PAGE is not supported"), std::string::npos) << e.what();
    }
    // Both returned pointers live until the end of the statement, so equal addresses mean one
    // shared object, not memory used again.
    EXPECT_EQ(CodePage::get("CP1252").get(), CodePage::get("CP1252").get());  // built once
}

}  // namespace

TEST(CodePageTest, NamesAreSpelledTheUsualWay) {
    const std::pair<const char*, const char*> cases[] = {
        {"cp866", "CP866"},
        {"IBM866", "CP866"},
        {" 866 ", "CP866"},
        {"windows-1251", "CP1251"},
        {"Windows1250", "CP1250"},
        {"utf-8", "UTF-8"},
        {"iso-8859-2", "ISO-8859-2"},
        {"macintosh", "MACINTOSH"},
        {"cp", "CP"},
        {"", ""},
    };
    // Case and surrounding blanks do not matter, and an IBM or windows prefix, or a bare number,
    // becomes CP and the number. Without a number, cp is only upper-cased, as macintosh is.
    for (const auto& [name, canonical] : cases) EXPECT_EQ(formats::canonicalCodePageName(name), canonical) << name;
}
