// The table files of the demonstration data, one writer per format. Each writes the same bytes
// on every run, over the tables of an earlier run.
#pragma once

#include <string>

namespace tbk {

// Replaces the sample tables of every format in `dir`.
void WriteSampleTables(const std::string& dir);

// customer.dbf (dBASE III with a .dbt memo) and orders.dbf (Visual FoxPro with an .fpt memo).
void WriteDbaseSamples(const std::string& dir);
// A keyed "animals.db" and an unkeyed "order items.db".
void WriteParadoxSamples(const std::string& dir);
// stock.txt with stock.sch.
void WriteTextSamples(const std::string& dir);

}  // namespace tbk
