// Fuzz target for the text table reader. An input holding the line "@@DATA@@" is a schema file
// (before it) and a data file (after it); any other input is a data file without a schema.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/text/text.h"

namespace {

void writeWhole(const std::string& path, std::string_view bytes) {
    formats::removeFile(path);
    formats::BinaryFile f(path, formats::BinaryFile::Mode::Create);
    f.writeAt(0, bytes);
}

const std::string& workDir() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/fuzz_text_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (!made) std::abort();
        return std::string(made);
    }();
    return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::string table = workDir() + "/t.txt";
    const std::string schema = workDir() + "/t.sch";
    const std::string_view marker = "@@DATA@@\n";
    std::size_t split = input.find(marker);
    try {
        formats::removeFile(schema);
        if (split != std::string_view::npos) {
            writeWhole(schema, input.substr(0, split));
            writeWhole(table, input.substr(split + marker.size()));
        } else {
            writeWhole(table, input);
        }
    } catch (const formats::FormatError&) {
        std::abort();  // the fuzzer's own files must be writable
    }
    try {
        auto t = formats::text::openTable(table, {});
        auto reader = t->reader();
        db::Row row;
        formats::RecordId id = 0;
        std::uint64_t seen = 0;
        while (reader->next(row, id)) ++seen;
        if (seen != t->recordCount()) std::abort();
        // One write of each kind, then read again: rewrites must keep the table readable.
        if (seen > 0) {
            try {
                t->updateRecord(1, row);
            } catch (const formats::FormatError&) {
            }
            t->deleteRecord(id);
            reader = t->reader();
            while (reader->next(row, id)) {
            }
        }
    } catch (const formats::FormatError&) {
    }
    return 0;
}
