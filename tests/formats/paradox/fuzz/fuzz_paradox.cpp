// libFuzzer target: any bytes as a Paradox table (with a copy of them as its blob file), opened and
// read through, then written when it opens writable; FormatError is the only way out that is allowed.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/paradox/paradox.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dir = [] {
        char pattern[] = "/tmp/fuzz_paradox.XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    const std::string table = dir + "/t.db";
    const std::string blobs = dir + "/t.mb";
    for (const auto& path : {table, blobs}) {
        ::unlink(path.c_str());
        formats::BinaryFile file(path, formats::BinaryFile::Mode::Create);
        file.writeAt(0, std::string_view(reinterpret_cast<const char*>(data), size));
    }
    try {
        formats::OpenOptions options;
        options.readOnly = true;
        auto t = formats::paradox::openTable(table, options);
        auto reader = t->reader();
        db::Row row;
        formats::RecordId id;
        while (reader->next(row, id)) {
        }
        t->readRecord(1, row);
    } catch (const formats::FormatError&) {
    }
    // A file that opens clean may be written: the writer must hold up on it too.
    try {
        auto t = formats::paradox::openTable(table, {});
        if (t->readOnlyReason().empty()) {
            db::Row row(t->fields().size(), db::Value::null());
            t->appendRecord(row);
            t->updateRecord(1, row);
            t->deleteRecord(2);
        }
    } catch (const formats::FormatError&) {
    }
    return 0;
}
