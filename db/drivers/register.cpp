/*
 * Fills the driver registry with three named drivers and ODBC as the fallback.
 */
#include "db/drivers/register.h"

#include <memory>

#include "db/core/driver.h"
#include "db/drivers/local/local_driver.h"
#include "db/drivers/odbc/odbc_driver.h"
#include "db/drivers/postgres/pg_driver.h"
#include "db/drivers/sqlite/sqlite_driver.h"

namespace db {

void RegisterStandardDrivers() {
    // Emptying the registry first means that a repeated call, as from the next test, does not add
    // to what the earlier one registered.
    UnregisterAllDrivers();
    RegisterDriver(std::make_shared<sqlite::SqliteDriver>());
    RegisterDriver(std::make_shared<local::LocalDriver>());
    RegisterDriver(std::make_shared<postgres::PostgresDriver>());
    // Every other driver name is an ODBC data source.
    RegisterFallbackDriver(std::make_shared<odbc::OdbcDriver>());
}

}  // namespace db
