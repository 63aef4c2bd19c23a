/*
 * Builds field definitions, reads whole tables into memory, and runs the two pxlib programs whose
 * paths come from PX_DUMP and PX_MAKE. An empty path means the tool was not built, which fails the
 * test. A typical test writes a table with our code, hands its files to pxDump and compares the
 * returned text with its own rows, using hex for memo text.
 */
#include "px_test_util.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace pxtest {

db::TFieldDef fieldOf(const std::string& name, db::TFieldType type, std::uint16_t size, bool key) {
    db::TFieldDef def = db::MakeFieldDef(name, type, size);
    // Required doubles as the key marker: createTable holds fields that have it set to its key
    // rules.
    def.Required = key;
    return def;
}

// If ids is empty on entry, rows[i] belongs to (*ids)[i]; it is appended to, not cleared.
std::vector<db::Row> readAll(formats::TableFile& table, std::vector<formats::RecordId>* ids) {
    std::vector<db::Row> rows;
    auto reader = table.reader();
    db::Row row;
    formats::RecordId id = 0;
    while (reader->next(row, id)) {
        rows.push_back(row);
        if (ids) ids->push_back(id);
    }
    return rows;
}

std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned, since a negative char would index before the digits: 0xE9 gives 14 and 9, so "e9".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// An empty part between two tabs is kept, but an empty line gives no parts.
static std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> parts;
    std::stringstream in(line);
    std::string part;
    while (std::getline(in, part, '\t')) parts.push_back(part);
    return parts;
}

Dump pxDump(const std::string& db, const std::string& mb, const std::string& px) {
    Dump dump;
    std::string tool = PX_DUMP;
    if (tool.empty()) {
        ADD_FAILURE() << "pxlib-dev is missing, so the independent Paradox reader could not be built";
        return dump;
    }
    std::vector<std::string> argv{tool, db};
    // Known pxlib 0.6.8 fault: opening a blob file whose size is a multiple of 4 KB (every well-formed
    // .mb, pxlib's own once padded) overruns its stack and aborts. Below that size pxlib skips the
    // faulty scan, so it is given a copy with one byte more; the blobs in it are the same bytes.
    testsupport::TempDir copyDir;
    if (!mb.empty()) {
        std::string bytes = testsupport::readFile(mb);
        if (bytes.size() % 4096 == 0) bytes.push_back('\0');
        testsupport::writeFile(copyDir.file("copy.mb"), bytes);
        argv.insert(argv.end(), {"--mb", copyDir.file("copy.mb")});
    }
    if (!px.empty()) argv.insert(argv.end(), {"--px", px});
    auto result = testsupport::run(argv);
    std::stringstream out(result.out);
    std::string line;
    while (std::getline(out, line)) {
        auto parts = split(line);
        if (parts.empty()) continue;
        if (parts[0] == "index") dump.indexStatus = parts.size() > 1 ? parts[1] : "";
        if (parts[0] == "F") dump.fields.emplace_back(parts.begin() + 1, parts.end());
        if (parts[0] == "R") dump.rows.emplace_back(parts.begin() + 1, parts.end());
    }
    // Not an ASSERT, because a fatal assertion cannot be used in a function that returns a value.
    EXPECT_EQ(result.exitCode, 0) << "pxlib could not read " << db << ": " << result.err << result.out;
    return dump;
}

void pxMake(const std::string& db, const std::string& mb, int rows) {
    std::string tool = PX_MAKE;
    // A fatal assertion returns from pxMake only; the calling test goes on.
    ASSERT_FALSE(tool.empty()) << "pxlib-dev is missing, so fixtures written by pxlib cannot be made";
    auto result = testsupport::run({tool, db, mb, std::to_string(rows)});
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace pxtest
