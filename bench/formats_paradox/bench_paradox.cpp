// Paradox speed, side by side: appending N rows (unkeyed, then keyed in random key order), reading
// every field of every row with our reader and with pxlib, and a bare scan of the same file (the
// blocks read into a buffer, one Long field summed); then a table with a memo of 100 to 500 bytes
// in every row (kept in the .mb file), appended at N/10 rows and at N rows (the time a row must
// not grow with the table) and read. Prints times and ratios, and the peak memory.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/support/process_stats.h"
#include "formats/common/file_io.h"
#include "formats/paradox/paradox.h"
#ifdef HAVE_PXLIB
extern "C" {
#include <paradox.h>
}
#endif

namespace {

// Uses the steady clock, so a change of the system time during a run cannot distort a result.
double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The key flag travels in Required, the one setting that differs between the unkeyed and the keyed
// table in append.
db::TFieldDef field(const char* name, db::TFieldType type, std::uint16_t size = 0, bool key = false) {
    db::TFieldDef d = db::MakeFieldDef(name, type, size);
    d.Required = key;
    return d;
}

// Depends on i alone, so both tables hold the same rows whatever the insertion order. Row 13 is
// 13, "name 13", 6.5, 1 February 2013, false; the modulo keeps months within 1 to 12.
db::Row row(int i) {
    return {db::Value::integer(i), db::Value::string("name " + std::to_string(i)), db::Value::real(i * 0.5),
            db::Value::date(db::Date{2000 + i % 20, static_cast<std::uint8_t>(1 + i % 12), 1}),
            db::Value::boolean(i % 2 == 0)};
}

double append(const std::string& path, const std::vector<int>& keys, bool keyed) {
    // Dropping any earlier table first means the append starts from an empty one.
    formats::paradox::dropTable(path);
    formats::paradox::createTable(path, {field("Id", db::ftInteger, 0, keyed), field("Name", db::ftString, 24),
                                         field("Amount", db::ftFloat), field("Day", db::ftDate), field("Flag", db::ftBoolean)});
    auto table = formats::paradox::openTable(path);
    // Creating and opening the table stay outside the measured time; building each row is inside
    // it.
    auto start = std::chrono::steady_clock::now();
    for (int k : keys) table->appendRecord(row(k));
    // Evaluated while the table is still open, so work done by its destructor is not counted.
    return seconds(start);
}

// Appends `rows` rows of an Id and a memo of 100 to 500 bytes, in batches of 1000.
double appendMemos(const std::string& path, int rows) {
    formats::paradox::dropTable(path);
    formats::paradox::createTable(path, {field("Id", db::ftInteger), field("Note", db::ftMemo)});
    auto table = formats::paradox::openTable(path);
    auto start = std::chrono::steady_clock::now();
    std::vector<db::Row> batch;
    for (int i = 0; i < rows; ++i) {
        // The length cycles through 100 to 500: row 400 gets 500 characters and row 401 is back at
        // 100.
        batch.push_back({db::Value::integer(i), db::Value::string(std::string(100 + i % 401, static_cast<char>('a' + i % 26)))});
        // The second condition flushes the last, shorter batch; with 2500 rows the batches are
        // 1000, 1000 and 500.
        if (batch.size() == 1000 || i + 1 == rows) {
            table->appendRecords(batch);
            batch.clear();
        }
    }
    return seconds(start);
}

// Adds to sum without clearing it, so the caller must pass zero. Opening the table is part of the
// measured time, as it is in the other two readers.
double readOurs(const std::string& path, long long& sum) {
    auto start = std::chrono::steady_clock::now();
    auto table = formats::paradox::openTable(path);
    auto reader = table->reader();
    db::Row r;
    formats::RecordId id;
    while (reader->next(r, id)) sum += r[0].integerValue();
    return seconds(start);
}

// The floor: every block read into a buffer and the first field (a Long) of each record summed.
double bareScan(const std::string& path, long long& sum) {
    auto start = std::chrono::steady_clock::now();
    formats::BinaryFile file(path, formats::BinaryFile::Mode::Read);
    std::string bytes(file.size(), '\0');
    file.readAt(0, bytes.data(), bytes.size());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // The header's numbers are little-endian: record size in bytes 0 and 1, header size in bytes 2
    // and 3, block size in KiB in byte 5.
    const std::size_t headerSize = b[2] | (b[3] << 8), blockSize = b[5] * 1024u, recordSize = b[0] | (b[1] << 8);
    // Blocks are taken in file order, which is enough for a sum. The bound keeps the 6-byte block
    // header inside the buffer.
    for (std::size_t at = headerSize; at + 6 <= bytes.size(); at += blockSize) {
        // This signed value is the offset of the block's last record, not a count. Negative means
        // an empty block; with 41-byte records, 82 means records at 0, 41 and 82, so 3.
        auto add = static_cast<std::int16_t>(b[at + 4] | (b[at + 5] << 8));
        const int count = add < 0 ? 0 : add / int(recordSize) + 1;
        for (int i = 0; i < count; ++i) {
            const unsigned char* p = b + at + 6 + i * recordSize;
            // A Long is stored big-endian with its sign bit flipped, so 80 00 00 05 is 5 and 7F FF
            // FF FF is -1.
            sum += static_cast<std::int32_t>(((p[0] ^ 0x80u) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
        }
    }
    return seconds(start);
}

#ifdef HAVE_PXLIB
double readPxlib(const std::string& path, long long& sum) {
    auto start = std::chrono::steady_clock::now();
    pxdoc_t* doc = PX_new();
    // Leaves sum untouched on failure, so main sees zero and skips the comparison.
    if (PX_open_file(doc, path.c_str()) < 0) return -1;
    const int records = PX_get_num_records(doc);
    for (int r = 0; r < records; ++r) {
        pxval_t** values = PX_retrieve_record(doc, r);
        if (!values) continue;
        sum += values[0]->value.lval;
        for (int f = 0; f < PX_get_num_fields(doc); ++f) {
            // String values are separate allocations, released before the value that points to
            // them, through the document's own free function.
            if (values[f]->type == pxfAlpha && values[f]->value.str.val) doc->free(doc, values[f]->value.str.val);
            doc->free(doc, values[f]);
        }
        doc->free(doc, values);
    }
    PX_close(doc);
    PX_delete(doc);
    return seconds(start);
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 200000;
    char pattern[] = "/tmp/bench_paradox.XXXXXX";
    // mkdtemp writes the chosen name into pattern, which is why that is a writable array.
    const std::string dir = ::mkdtemp(pattern);
    std::vector<int> keys(rows);
    for (int i = 0; i < rows; ++i) keys[i] = i;
    const std::string unkeyed = dir + "/unkeyed.db", keyed = dir + "/keyed.db";
    double appendUnkeyed = append(unkeyed, keys, false);
    // Shuffled only after the unkeyed append, which therefore ran in ascending order. The fixed
    // seed repeats the same order on each run.
    std::shuffle(keys.begin(), keys.end(), std::mt19937(1));
    double appendKeyed = append(keyed, keys, true);
    long long s1 = 0, s2 = 0, s3 = 0;
    double ours = readOurs(unkeyed, s1);
    double bare = bareScan(unkeyed, s2);
    std::printf("rows                         %d\n", rows);
    std::printf("append unkeyed               %.3f s (%.0f rows/s)\n", appendUnkeyed, rows / appendUnkeyed);
    std::printf("append keyed, random order   %.3f s (%.0f rows/s)\n", appendKeyed, rows / appendKeyed);
    std::printf("read every field (ours)      %.3f s\n", ours);
    std::printf("bare scan (one field summed) %.3f s   ours / bare = %.1fx\n", bare, ours / bare);
#ifdef HAVE_PXLIB
    double px = readPxlib(unkeyed, s3);
    std::printf("read every field (pxlib)     %.3f s   pxlib / ours = %.1fx\n", px, px / ours);
#endif
    const std::string memos = dir + "/memos.db";
    // At least one row, since this count is a divisor below.
    const int fewer = std::max(1, rows / 10);
    const double appendFewer = appendMemos(memos, fewer);
    // Reuses the path: appendMemos drops the smaller table first, so the read below sees only the
    // full one.
    const double appendAll = appendMemos(memos, rows);
    long long s4 = 0;
    const double readMemos = readOurs(memos, s4);
    std::printf("append with memos, %d rows  %.3f s (%.1f us a row)\n", fewer, appendFewer, appendFewer / fewer * 1e6);
    // A ratio near 1 means the cost of a row does not grow: 0.2 s for 20000 rows and 3 s for
    // 200000 would be 10 and 15 us, or 1.50x.
    std::printf("append with memos, %d rows  %.3f s (%.1f us a row; %.2fx the time a row of the smaller table)\n", rows,
                appendAll, appendAll / rows * 1e6, (appendAll / rows) / (appendFewer / fewer));
    std::printf("read every field, with memos %.3f s\n", readMemos);
    formats::paradox::dropTable(memos);
    // Covers the whole process, including the buffer in which bareScan holds the entire file.
    std::printf("peak memory                  %ld MB\n", benchsupport::PeakRssKiB() / 1024);
    // Equal sums show that the readers saw the same Id values. A zero s3 means pxlib gave no sum,
    // so it is left out.
    if (s1 != s2 || (s3 && s3 != s1)) std::printf("checksums differ: %lld %lld %lld\n", s1, s2, s3);
    // The tables go first because rmdir removes only an empty directory.
    formats::paradox::dropTable(unkeyed);
    formats::paradox::dropTable(keyed);
    ::rmdir(dir.c_str());
    return 0;
}
