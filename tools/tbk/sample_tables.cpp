/*
 * Writes the dBASE, Paradox and text samples into one directory.
 */
#include "tools/tbk/sample_tables.h"

namespace tbk {

void WriteSampleTables(const std::string& dir) {
    WriteDbaseSamples(dir);
    WriteParadoxSamples(dir);
    WriteTextSamples(dir);
}

}  // namespace tbk
