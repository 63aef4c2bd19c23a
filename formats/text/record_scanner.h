// Finds where each record of a text table starts and ends, reading the file in blocks so that a
// table of any size is scanned in constant memory. A quoted field may span lines; a quote left
// open, or a record longer than kMaxRecordBytes, falls back to the physical line.
#pragma once

#include <cstdint>
#include <string>

#include "formats/common/file_io.h"

namespace formats::text {

// Longer records are not read (they stay in the file untouched): a hostile line must not take
// the memory of the machine.
inline constexpr std::uint64_t kMaxRecordBytes = 1u << 20;

struct ScannedRecord {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;      // without the line end
    std::uint8_t eolLength = 0;    // 0 (last line without one), 1 (LF) or 2 (CRLF)
    std::uint64_t line = 0;        // the physical line it starts on, from 1
    std::uint64_t lineCount = 1;   // physical lines it spans
    bool unterminatedQuote = false;
    bool tooLong = false;
};

class RecordScanner {
public:
    // Scans [start, end) of `file`. `quote` 0 makes every physical line one record.
    RecordScanner(const BinaryFile& file, std::uint64_t start, std::uint64_t end, char separator, char quote,
                  std::uint64_t firstLine = 1);
    bool next(ScannedRecord& record);

private:
    int at(std::uint64_t pos);  // the byte at pos, -1 past the end
    std::uint64_t findLineEnd(std::uint64_t pos);  // position of the next '\n', or end_
    void finish(ScannedRecord& record, std::uint64_t lineEnd);

    const BinaryFile& file_;
    std::uint64_t pos_, end_, line_;
    char separator_, quote_;
    std::string buffer_;
    std::uint64_t bufferStart_ = 0;
};

}  // namespace formats::text
