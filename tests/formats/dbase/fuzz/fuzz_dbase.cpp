// libFuzzer target for the dBASE reader (and, on what opens writable, the writer). The input is
// one byte saying which memo file goes with the table (0 none, 1 .dbt, 2 .fpt), two bytes of
// table length (little-endian), the table's bytes, and the memo file's bytes.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/dbase/dbase.h"

namespace {

// A plain array, not a std::string: it must outlive the exit handler that cleans up after it.
char g_workDir[64] = "";

void removeWorkDir() {
    for (const char* name : {"/t.dbf", "/t.dbt", "/t.fpt"}) formats::removeFile(std::string(g_workDir) + name);
    rmdir(g_workDir);
}

std::string workDir() {
    if (g_workDir[0] == '\0') {
        std::snprintf(g_workDir, sizeof g_workDir, "/tmp/fuzz-dbase-XXXXXX");
        if (mkdtemp(g_workDir)) std::atexit(removeWorkDir);
        else std::snprintf(g_workDir, sizeof g_workDir, "/tmp");
    }
    return g_workDir;
}

void put(const std::string& path, const std::uint8_t* data, std::size_t size) {
    formats::removeFile(path);
    formats::BinaryFile file(path, formats::BinaryFile::Mode::Create);
    file.writeAt(0, std::string_view(reinterpret_cast<const char*>(data), size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const int memoKind = data[0] % 3;
    std::size_t tableLength = static_cast<std::size_t>(data[1] | data[2] << 8);
    if (tableLength > size - 3) tableLength = size - 3;
    const std::string table = workDir() + "/t.dbf";
    formats::removeFile(workDir() + "/t.dbt");
    formats::removeFile(workDir() + "/t.fpt");
    put(table, data + 3, tableLength);
    if (memoKind != 0) put(workDir() + (memoKind == 1 ? "/t.dbt" : "/t.fpt"), data + 3 + tableLength, size - 3 - tableLength);
    try {
        auto t = formats::dbase::openTable(table, {});
        db::Row row;
        formats::RecordId id = 0;
        auto reader = t->reader();
        for (int i = 0; i < 100000 && reader->next(row, id); ++i) {
        }
        t->recordCount();
        t->readRecord(1, row);
        if (t->readOnlyReason().empty()) {
            t->appendRecord(db::Row(t->fields().size()));
            t->updateRecord(1, row.size() == t->fields().size() ? row : db::Row(t->fields().size()));
            t->deleteRecord(1);
        }
    } catch (const formats::FormatError&) {
    }
    return 0;
}
