// libFuzzer target for the undo journal's recovery: the input is a journal file, found in a
// directory of two table files beside a file outside it. Whatever the journal says, recovery may
// change only the directory's own files; the file outside must come through untouched.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

#include "db/core/errors.h"
#include "db/drivers/local/journal_recovery.h"

namespace {

// Plain arrays, not std::strings: they must outlive the exit handler that cleans up after them.
char g_workDir[64] = "";
char g_tables[96] = "";
const std::string kOutside = "outside: must never change\n";

void emptyTables() {
    if (DIR* d = ::opendir(g_tables)) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") ::unlink((std::string(g_tables) + "/" + name).c_str());
        }
        ::closedir(d);
    }
}

void removeWorkDir() {
    emptyTables();
    ::rmdir(g_tables);
    ::unlink((std::string(g_workDir) + "/outside.txt").c_str());
    ::rmdir(g_workDir);
}

void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes; }

std::string get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (g_workDir[0] == '\0') {
        std::snprintf(g_workDir, sizeof g_workDir, "/tmp/fuzz-journal-XXXXXX");
        if (!mkdtemp(g_workDir)) return 0;
        std::snprintf(g_tables, sizeof g_tables, "%s/d", g_workDir);
        ::mkdir(g_tables, 0755);
        std::atexit(removeWorkDir);
    }
    const std::string outside = std::string(g_workDir) + "/outside.txt";
    put(outside, kOutside);
    emptyTables();
    put(std::string(g_tables) + "/a.dbf", std::string(9000, 'a'));
    put(std::string(g_tables) + "/b.txt", "b\n");
    put(std::string(g_tables) + "/.tabulark-journal", std::string(reinterpret_cast<const char*>(data), size));
    try {
        db::local::JournalDirectory directory(g_tables);
        db::local::RecoverDirectory(directory);
    } catch (const db::EDatabaseError&) {
    }
    if (get(outside) != kOutside) __builtin_trap();
    return 0;
}
