#include "tools/tbk/sample_tables.h"

#include "formats/dbase/dbase.h"
#include "formats/paradox/paradox.h"
#include "formats/text/text.h"

namespace tbk {

void WriteSampleTables(const std::string& dir) {
    formats::dbase::writeSampleTables(dir);
    formats::paradox::writeSampleTables(dir);
    formats::text::writeSampleTables(dir);
}

}  // namespace tbk
