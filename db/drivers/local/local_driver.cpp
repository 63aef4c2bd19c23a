#include "db/drivers/local/local_driver.h"

#include <sys/stat.h>

#include "db/core/errors.h"
#include "db/core/statement_progress.h"
#include "db/drivers/local/local_connection.h"
#include "formats/common/scan_progress.h"

namespace db::local {

std::unique_ptr<Connection> LocalDriver::connect(const AliasConfig& alias) {
    std::string path = alias.param("PATH");
    if (path.empty()) throw EDatabaseError("The alias " + alias.name + " (" + alias.source + ") has no PATH");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw EDatabaseError("The directory " + path + " of the alias " + alias.name + " does not exist");
    if (!S_ISDIR(st.st_mode))
        throw EDatabaseError("The PATH " + path + " of the alias " + alias.name + " is not a directory");
    // Long passes over a table file inside one call (a count, an open) report as statements do,
    // so that they show progress and can be cancelled.
    formats::SetScanProgressHook(&ReportStatementProgress);
    DirectoryKind kind = SameTextAscii(alias.driver, "ASCIIDRV") ? DirectoryKind::Ascii : DirectoryKind::Standard;
    return std::make_unique<LocalConnection>(path, kind, TableCodePages::fromAlias(alias));
}

}  // namespace db::local
