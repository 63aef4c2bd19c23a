/*
 * Walks a byte range of a file and reports one record per call of next, which resumes where the
 * last one ended. Bytes come through at, which keeps one block in buffer_ and loads another when a
 * position falls outside it. With a quote character, next tracks quotes by the same rules as
 * splitRecord, so that line ends inside quotes do not end a record; otherwise, or when that fails,
 * findLineEnd looks for the plain line end. finish then sets the lengths and moves the position
 * and line count on.
 */
#include "formats/text/record_scanner.h"

#include <algorithm>
#include <cstring>

namespace formats::text {

namespace {
constexpr std::size_t kBlock = 1 << 16;
}

RecordScanner::RecordScanner(const BinaryFile& file, std::uint64_t start, std::uint64_t end, char separator,
                             char quote, std::uint64_t firstLine)
    : file_(file), pos_(start), end_(end), line_(firstLine), separator_(separator), quote_(quote) {}

// After a result of 0 or more, buffer_ holds pos, and callers then read the buffer directly. A
// call may replace the block, so pointers into it do not outlive the next call. The unsigned cast
// keeps byte 0xFF apart from -1.
int RecordScanner::at(std::uint64_t pos) {
    if (pos >= end_) return -1;
    if (pos < bufferStart_ || pos >= bufferStart_ + buffer_.size()) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, end_ - pos));
        buffer_.resize(want);
        buffer_.resize(file_.readAt(pos, buffer_.data(), want));
        bufferStart_ = pos;
        if (buffer_.empty()) return -1;
    }
    return static_cast<unsigned char>(buffer_[static_cast<std::size_t>(pos - bufferStart_)]);
}

std::uint64_t RecordScanner::findLineEnd(std::uint64_t pos) {
    while (pos < end_) {
        if (at(pos) < 0) return end_;
        std::size_t from = static_cast<std::size_t>(pos - bufferStart_);
        const void* hit = std::memchr(buffer_.data() + from, '\n', buffer_.size() - from);
        if (hit) return bufferStart_ + static_cast<std::uint64_t>(static_cast<const char*>(hit) - buffer_.data());
        pos = bufferStart_ + buffer_.size();
    }
    return end_;
}

// Ends the record at `lineEnd` (a '\n' or the end of the scanned range).
void RecordScanner::finish(ScannedRecord& record, std::uint64_t lineEnd) {
    // A '\r' is dropped only before a '\n' and only if it belongs to this record; one at the end
    // of the range stays in the content.
    std::uint64_t contentEnd = lineEnd;
    if (lineEnd < end_) {
        record.eolLength = 1;
        if (lineEnd > record.offset && at(lineEnd - 1) == '\r') {
            record.eolLength = 2;
            --contentEnd;
        }
        pos_ = lineEnd + 1;
    } else {
        record.eolLength = 0;
        pos_ = end_;
    }
    record.length = contentEnd - record.offset;
    line_ += record.lineCount;
}

bool RecordScanner::next(ScannedRecord& record) {
    if (pos_ >= end_) return false;
    record = ScannedRecord{};
    record.offset = pos_;
    record.line = line_;
    if (quote_) {
        // A quote opens only at the start of a field; inside, a doubled quote is a quote and a
        // single one closes. `closing` is a quote seen inside quotes whose next byte decides.
        bool fieldStart = true, inQuotes = false, closing = false;
        std::uint64_t newlines = 0;
        // The extra byte lets a record of exactly kMaxRecordBytes still find its '\n'.
        const std::uint64_t limit = std::min(end_, record.offset + kMaxRecordBytes + 1);
        std::uint64_t i = pos_;
        while (i < limit) {
            if (at(i) < 0) break;
            const char* p = buffer_.data() + (i - bufferStart_);
            const char* stop = buffer_.data() + std::min<std::uint64_t>(buffer_.size(), limit - bufferStart_);
            for (; p < stop; ++p) {
                char c = *p;
                if (closing) {
                    closing = false;
                    if (c == quote_) continue;  // a doubled quote: still inside
                    inQuotes = false;
                    fieldStart = false;
                }
                if (inQuotes) {
                    if (c == quote_) closing = true;
                    else if (c == '\n') ++newlines;
                    continue;
                }
                if (c == '\n') {
                    record.lineCount = newlines + 1;
                    finish(record, bufferStart_ + static_cast<std::uint64_t>(p - buffer_.data()));
                    return true;
                }
                if (c == separator_) fieldStart = true;
                else if (fieldStart && c == quote_) inQuotes = true, fieldStart = false;
                else fieldStart = false;
            }
            i = bufferStart_ + static_cast<std::uint64_t>(p - buffer_.data());
        }
        // The range ended without a '\n'. If the last byte was a quote inside quotes, `closing` is
        // still set and counts as the closing quote.
        if (i >= end_ && i - record.offset <= kMaxRecordBytes && (!inQuotes || closing)) {
            record.lineCount = newlines + 1;
            finish(record, end_);
            return true;
        }
        // A quote left open (or a record too long): the record is its first physical line.
        record.unterminatedQuote = true;
    }
    // Searches again from the record's start, so the lines swallowed by an open quote are returned
    // as records of their own by later calls.
    std::uint64_t lineEnd = findLineEnd(record.offset);
    record.lineCount = 1;
    if (lineEnd - record.offset > kMaxRecordBytes) {
        record.tooLong = true;
        record.unterminatedQuote = false;
    }
    finish(record, lineEnd);
    return true;
}

}  // namespace formats::text
