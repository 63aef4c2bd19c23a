// Registers every driver this build has. Called once from main() and from each test that
// reaches databases.
#pragma once

namespace db {

void RegisterStandardDrivers();

}  // namespace db
