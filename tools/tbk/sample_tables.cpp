#include "tools/tbk/sample_tables.h"

namespace tbk {

// Each table format adds its sample tables here as it lands.
void WriteSampleTables(const std::string&) {}

}  // namespace tbk
