#include "db/drivers/register.h"

#include <memory>

#include "db/core/driver.h"
#include "db/drivers/sqlite/sqlite_driver.h"

namespace db {

void RegisterStandardDrivers() {
    UnregisterAllDrivers();
    RegisterDriver(std::make_shared<sqlite::SqliteDriver>());
}

}  // namespace db
