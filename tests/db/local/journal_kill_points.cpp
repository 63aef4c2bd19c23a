// Linked into tbk_killable, the tests' own build of tbk: it kills the process at a point of the
// undo journal that the environment names, as a crash or a power cut would stop it there. The
// program itself has no such switch.
//
//   TABULARK_CRASH_AFTER_CHANGES=N   when the N+1th change of a transaction is about to reach a
//                                    file (its journal record already durable)
//   TABULARK_CRASH_AT=POINT[:N]      the N+1th time (first by default) the journal reaches POINT
//                                    (journal_test_hook.h names them)
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "db/drivers/local/journal_test_hook.h"

namespace {

long g_changes = -1;
std::string g_point;
long g_pointCount = 0;

void killAtPoint(const char* point, long count) {
    const bool changes = g_changes >= 0 && std::strcmp(point, "change") == 0 && count >= g_changes;
    const bool named = !g_point.empty() && g_point == point && count >= g_pointCount;
    if (changes || named) ::kill(::getpid(), SIGKILL);
}

struct Install {
    Install() {
        if (const char* n = std::getenv("TABULARK_CRASH_AFTER_CHANGES")) g_changes = std::atol(n);
        if (const char* at = std::getenv("TABULARK_CRASH_AT")) {
            g_point = at;
            if (auto colon = g_point.find(':'); colon != std::string::npos) {
                g_pointCount = std::atol(g_point.c_str() + colon + 1);
                g_point.resize(colon);
            }
        }
        if (g_changes >= 0 || !g_point.empty()) db::local::SetJournalTestHook(killAtPoint);
    }
} g_install;

}  // namespace
