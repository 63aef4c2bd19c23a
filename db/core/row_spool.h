// Rows put aside in a temporary file and read back in order, for a batch move whose source must
// be read whole before its destination changes: the memory it takes does not grow with the rows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "types/value.h"

namespace db {

class RowSpool {
public:
    // An unnamed temporary file (gone when the spool goes, also after a kill).
    RowSpool();
    ~RowSpool();
    RowSpool(const RowSpool&) = delete;
    RowSpool& operator=(const RowSpool&) = delete;

    void write(const Row& row);
    // Reads the rows back from the first, once every row is written; false after the last.
    bool read(Row& row);

private:
    std::FILE* file_ = nullptr;
    bool reading_ = false;
    std::string buffer_;
};

}  // namespace db
