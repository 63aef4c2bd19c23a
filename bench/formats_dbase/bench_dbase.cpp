// Times the dBASE table code against the bare minimum for the same work, one job per process so
// that each peak RSS is its own:
//   bench_dbase append PATH ROWS   appends ROWS rows through the table writer (batches of 10000)
//   bench_dbase write PATH COPY    writes PATH's bytes to COPY with one buffered write (the floor)
//   bench_dbase decode PATH        decodes every field of every row through the table reader
//   bench_dbase read PATH          an analysis aid: reads any table's rows, counting non-null values
//   bench_dbase scan PATH          reads the file through a 128 KiB buffer, sums one numeric field
//   bench_dbase scan-whole PATH    the same with the whole file read into one buffer first
//   bench_dbase make-irregular PATH ROWS   makes a table of the same fields with irregular values
//                                 (random lengths, signs, dates, logicals), which scan and decode
//                                 are also run on
//   bench_dbase append-arrays PATH ROWS   the same records from plain arrays, formatted with
//                                 std::to_chars and written batch by batch: no db::Value at all
//   bench_dbase read-rows PATH ROWS  the append's batches made the same way and only read: every
//                                 value of every row summed, nothing formatted or written (PATH unused)
//   bench_dbase fields DIR ROWS   an analysis aid, not one of the figures: for each of the five
//                                 fields a table of that field alone (ROWS rows, made in DIR), read
//                                 through the table reader three times; prints each field's fastest
//   bench_dbase irregular DIR ROWS   an analysis aid: one-field tables of irregular values (numbers
//                                 of random length and sign, text of random length, random
//                                 logicals) beside regular ones, each read three times
//   bench_dbase append-fields DIR ROWS   the writer's analysis aid: for the whole row and for each
//                                 field alone, one batch of 10000 rows appended again and again
//                                 until ROWS (made in DIR), five times; prints each fastest
//   bench_dbase append-same PATH ROWS [BATCH]   for profiling: one batch (10000 rows unless
//                                 given) made once and appended until ROWS, so that a profile
//                                 shows the writer only; a small batch shows it with the rows in cache
// Each prints one line: job, wall seconds, rows, peak RSS in KiB, a checksum, CPU seconds.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/process_stats.h"
#include "formats/common/file_io.h"
#include "formats/dbase/create_table.h"
#include "formats/dbase/dbf_table.h"

namespace {

using db::MakeFieldDef;

using Clock = std::chrono::steady_clock;

double g_cpuAtStart = 0;
double g_cpuExcluded = 0;  // CPU spent making rows, which is not the writer's work

void report(const char* job, Clock::time_point start, std::uint64_t rows, double checksum) {
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    double cpu = benchsupport::CpuSeconds() - g_cpuAtStart - g_cpuExcluded;
    std::printf("%s %.4f %llu %ld %.2f %.4f\n", job, seconds, static_cast<unsigned long long>(rows), benchsupport::PeakRssKiB(),
                checksum, cpu);
}

const std::vector<db::TFieldDef> kFields = {MakeFieldDef("ID", db::ftInteger), MakeFieldDef("NAME", db::ftString, 24),
                                            MakeFieldDef("AMOUNT", db::ftBCD, 2, 10), MakeFieldDef("BORN", db::ftDate),
                                            MakeFieldDef("ACTIVE", db::ftBoolean)};
const db::Date kStamp{2024, 3, 1};

// The row number i, the same in every job.
db::Row makeRow(std::uint64_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "Customer number %llu", static_cast<unsigned long long>(i));
    return {db::Value::integer(static_cast<std::int64_t>(i)), db::Value::string(name),
            db::Value::decimal(db::Decimal::fromScaled(static_cast<__int128>(i % 100000) * 37 - 1000000, 2)),
            db::Value::date(db::Date::fromJulianDay(2440588 + static_cast<std::int64_t>(i % 20000))),
            db::Value::boolean(i % 3 != 0)};
}

// A row of the same fields with values as irregular as real data: numbers of one to seven
// digits of either sign, names of 1 to 24 characters, dates over 55 years, logicals at random.
// A number of one to seven digits (the count picked at random) and a random sign.
std::int64_t randomNumber(std::mt19937_64& random) {
    static constexpr std::int64_t kLimits[] = {10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const auto magnitude = static_cast<std::int64_t>(random() % kLimits[random() % 7]);
    return (random() & 1) != 0 ? -magnitude : magnitude;
}

db::Row makeIrregularRow(std::mt19937_64& random) {
    std::string name(1 + random() % 24, ' ');
    for (char& c : name) c = static_cast<char>('a' + random() % 26);
    const std::int64_t id = randomNumber(random);
    const std::int64_t amount = randomNumber(random);
    return {db::Value::integer(id), db::Value::string(name), db::Value::decimal(db::Decimal::fromScaled(amount, 2)),
            db::Value::date(db::Date::fromJulianDay(2440588 + static_cast<std::int64_t>(random() % 20000))),
            db::Value::boolean((random() & 1) != 0)};
}

// Makes the rows 1..rows in batches of 10000 and hands each batch to `use`; answers the CPU time
// spent making the rows (and freeing all but the last batch), which is not the work measured.
template <class Use>
double inBatches(std::uint64_t rows, Use use) {
    std::vector<db::Row> batch;
    double cpuMakingRows = 0, since = benchsupport::CpuSeconds();
    for (std::uint64_t i = 1; i <= rows; ++i) {
        batch.push_back(makeRow(i));
        if (batch.size() == 10000 || i == rows) {
            cpuMakingRows += benchsupport::CpuSeconds() - since;
            use(static_cast<const std::vector<db::Row>&>(batch));
            since = benchsupport::CpuSeconds();
            batch.clear();
        }
    }
    return cpuMakingRows;
}

int append(const std::string& path, std::uint64_t rows) {
    formats::removeFile(path);
    g_cpuAtStart = benchsupport::CpuSeconds();
    formats::dbase::createTableDated(path, kFields, kStamp);
    formats::dbase::DbfTable table(path, {});
    table.setUpdateDate(kStamp);
    // Only the writer is timed: the rows are made before each batch goes in.
    Clock::duration spent{};
    g_cpuExcluded = inBatches(rows, [&](const std::vector<db::Row>& batch) {
        auto start = Clock::now();
        table.appendRecords(batch);
        spent += Clock::now() - start;
    });
    report("append", Clock::now() - spent, rows, 0);
    return 0;
}

// Not one of the goal's figures: what reading the append's input costs by itself. The batches
// are made as in append() (not timed) and the values of every row are read and summed.
int readRows(std::uint64_t rows) {
    g_cpuAtStart = benchsupport::CpuSeconds();
    auto start = Clock::now();
    std::uint64_t checksum = 0;
    g_cpuExcluded = inBatches(rows, [&](const std::vector<db::Row>& batch) {
        for (const db::Row& row : batch) {
            std::uint64_t magnitude = 0;
            row[2].decimalValue().smallMagnitude(magnitude);
            checksum += static_cast<std::uint64_t>(row[0].integerValue()) + row[1].stringValue().size() +
                        static_cast<unsigned char>(row[1].stringValue().back()) + magnitude + row[3].dateValue().day +
                        (row[4].booleanValue() ? 1 : 0);
        }
    });
    report("read-rows", start, rows, static_cast<double>(checksum));
    return 0;
}

// Not one of the goal's figures: how fast a writer could append these records if its rows were
// plain arrays instead of db::Values. The values of makeRow() go into arrays (not timed), each
// batch is formatted with std::to_chars and memcpy into one buffer and written with one pwrite,
// and the header is updated at the end; the file comes out byte for byte as the append job's.
int appendArrays(const std::string& path, std::uint64_t rows) {
    formats::removeFile(path);
    formats::dbase::createTableDated(path, kFields, kStamp);
    g_cpuAtStart = benchsupport::CpuSeconds();
    auto start = Clock::now();
    formats::BinaryFile file(path, formats::BinaryFile::Mode::ReadWrite);
    unsigned char head[12];
    file.readExact(0, head, sizeof head);
    const std::size_t headerLength = head[8] | head[9] << 8, recordLength = head[10] | head[11] << 8;
    constexpr std::size_t kBatch = 10000;
    std::vector<std::int64_t> ids, amounts;  // amounts in hundredths
    std::vector<std::string> names;
    std::vector<std::uint32_t> dates;  // YYYYMMDD
    std::vector<char> active;
    std::string block;
    double cpuMakingValues = 0;
    // Right-aligns the digits of v (hundredths when `cents`) in width bytes at out.
    auto putNumber = [](char* out, std::size_t width, std::int64_t v, bool cents) {
        char digits[24];
        char* end = std::to_chars(digits, digits + sizeof digits, v < 0 ? -v : v).ptr;
        std::size_t n = static_cast<std::size_t>(end - digits);
        char text[24];
        std::size_t length = 0;
        if (v < 0) text[length++] = '-';
        if (cents) {
            const std::size_t whole = n > 2 ? n - 2 : 0;
            if (whole == 0) text[length++] = '0';
            std::memcpy(text + length, digits, whole);
            length += whole;
            text[length++] = '.';
            if (n < 2) text[length++] = '0';
            std::memcpy(text + length, digits + whole, n - whole);
            length += n - whole;
        } else {
            std::memcpy(text + length, digits, n);
            length += n;
        }
        std::memset(out, ' ', width - length);
        std::memcpy(out + width - length, text, length);
    };
    for (std::uint64_t first = 1; first <= rows; first += kBatch) {
        const double since = benchsupport::CpuSeconds();
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(kBatch, rows - first + 1));
        ids.clear(), amounts.clear(), names.clear(), dates.clear(), active.clear();
        for (std::uint64_t i = first; i < first + count; ++i) {
            const db::Row row = makeRow(i);
            ids.push_back(row[0].integerValue());
            names.push_back(row[1].stringValue());
            amounts.push_back(*row[2].decimalValue().toScaled(2));
            const db::Date d = row[3].dateValue();
            dates.push_back(static_cast<std::uint32_t>(d.year * 10000 + d.month * 100 + d.day));
            active.push_back(row[4].booleanValue() ? 'T' : 'F');
        }
        cpuMakingValues += benchsupport::CpuSeconds() - since;
        block.resize(count * recordLength);
        char* record = block.data();
        for (std::size_t r = 0; r < count; ++r, record += recordLength) {
            record[0] = ' ';
            putNumber(record + 1, 11, ids[r], false);
            std::memcpy(record + 12, names[r].data(), names[r].size());
            std::memset(record + 12 + names[r].size(), ' ', 24 - names[r].size());
            putNumber(record + 36, 12, amounts[r], true);
            std::to_chars(record + 48, record + 56, dates[r]);
            record[56] = active[r];
        }
        file.writeAt(headerLength + (first - 1) * recordLength, block);
    }
    const unsigned char count[4] = {static_cast<unsigned char>(rows), static_cast<unsigned char>(rows >> 8),
                                    static_cast<unsigned char>(rows >> 16), static_cast<unsigned char>(rows >> 24)};
    file.writeAt(4, std::string_view(reinterpret_cast<const char*>(count), 4));
    file.writeAt(headerLength + rows * recordLength, "\x1A");
    g_cpuExcluded = cpuMakingValues;
    report("append-arrays", start, rows, 0);
    return 0;
}

// Makes a new table of `fields` at path holding rowOf(1..rows), appended in batches (not timed).
template <class RowOf>
void fillTable(const std::string& path, const std::vector<db::TFieldDef>& fields, std::uint64_t rows, RowOf rowOf) {
    formats::removeFile(path);
    formats::dbase::createTableDated(path, fields, kStamp);
    formats::dbase::DbfTable table(path, {});
    std::vector<db::Row> batch;
    for (std::uint64_t i = 1; i <= rows; ++i) {
        batch.push_back(rowOf(i));
        if (batch.size() == 10000 || i == rows) {
            table.appendRecords(batch);
            batch.clear();
        }
    }
}

// Makes the table of irregular values that the decode is also measured on (not timed).
int makeIrregular(const std::string& path, std::uint64_t rows) {
    std::mt19937_64 random(1);
    fillTable(path, kFields, rows, [&random](std::uint64_t) { return makeIrregularRow(random); });
    return 0;
}

// Profiling aid, not one of the figures: the same batch appended again and again, nothing else.
int appendSame(const std::string& path, std::uint64_t rows, std::uint64_t batchRows) {
    formats::removeFile(path);
    formats::dbase::createTableDated(path, kFields, kStamp);
    formats::dbase::DbfTable table(path, {});
    table.setUpdateDate(kStamp);
    std::vector<db::Row> batch;
    for (std::uint64_t i = 1; i <= batchRows; ++i) batch.push_back(makeRow(i));
    g_cpuAtStart = benchsupport::CpuSeconds();
    auto start = Clock::now();
    for (std::uint64_t done = 0; done < rows; done += batch.size()) table.appendRecords(batch);
    report("append-same", start, rows, 0);
    return 0;
}

// The floor for appending: the bytes that the append job made, written to a new file with one
// buffered write.
int write(const std::string& source, const std::string& path) {
    formats::BinaryFile in(source, formats::BinaryFile::Mode::Read);
    std::string bytes(in.size(), '\0');
    in.readExact(0, bytes.data(), bytes.size());
    formats::removeFile(path);
    g_cpuAtStart = benchsupport::CpuSeconds();
    auto start = Clock::now();
    formats::BinaryFile file(path, formats::BinaryFile::Mode::Create);
    file.writeAt(0, bytes);
    report("write", start, 0, 0);
    return 0;
}

int decode(const std::string& path) {
    g_cpuAtStart = benchsupport::CpuSeconds();
    auto start = Clock::now();
    formats::dbase::DbfTable table(path, {});
    auto reader = table.reader();
    db::Row row;
    formats::RecordId id = 0;
    std::uint64_t rows = 0;
    // Every value of every row is looked at; integer sums, so that the harness's own additions
    // do not wait on one another as floating-point ones would.
    std::int64_t checksum = 0;
    while (reader->next(row, id)) {
        ++rows;
        checksum += row[0].integerValue() + static_cast<std::int64_t>(row[1].stringValue().size()) + row[3].dateValue().day +
                    (row[4].booleanValue() ? 1 : 0);
        if (!row[2].isNull()) checksum += row[2].decimalValue().isNegative() ? -1 : 1;
    }
    report("decode", start, rows, static_cast<double>(checksum));
    return 0;
}

// An analysis aid, not one of the figures: reads every row of any table (say one with memo
// fields, which the reader takes a record at a time) and counts the values that are not null.
int readAny(const std::string& path) {
    g_cpuAtStart = benchsupport::CpuSeconds();
    auto start = Clock::now();
    formats::dbase::DbfTable table(path, {});
    auto reader = table.reader();
    db::Row row;
    formats::RecordId id = 0;
    std::uint64_t rows = 0, values = 0;
    while (reader->next(row, id)) {
        ++rows;
        for (const db::Value& v : row) values += v.isNull() ? 0 : 1;
    }
    report("read", start, rows, static_cast<double>(values));
    return 0;
}

// Makes a table of one field at path, its rows' values valueOf(1..rows).
template <class ValueOf>
void oneFieldTable(const std::string& path, const db::TFieldDef& field, std::uint64_t rows, ValueOf valueOf) {
    fillTable(path, {field}, rows, [&valueOf](std::uint64_t i) { return db::Row{valueOf(i)}; });
}

// Reads the table through the table reader three times; prints the fastest CPU time.
void printFastestRead(const std::string& label, const std::string& path) {
    double best = 0;
    std::uint64_t checksum = 0;
    for (int run = 0; run < 3; ++run) {
        const double start = benchsupport::CpuSeconds();
        formats::dbase::DbfTable table(path, {});
        auto reader = table.reader();
        db::Row row;
        formats::RecordId id = 0;
        checksum = 0;
        while (reader->next(row, id)) checksum += static_cast<std::uint64_t>(row[0].kind());
        const double cpu = benchsupport::CpuSeconds() - start;
        if (run == 0 || cpu < best) best = cpu;
    }
    std::printf("field %-20s %.4f %llu\n", label.c_str(), best, static_cast<unsigned long long>(checksum));
}

// Analysis aid: what each field costs the reader. A table of the logical field alone is mostly
// the cost of a row itself (the reader, the loop, this harness); each other field's time above it
// is that field's.
int fields(const std::string& dir, std::uint64_t rows) {
    for (std::size_t f = 0; f < kFields.size(); ++f) {
        const std::string path = dir + "/" + kFields[f].Name + ".dbf";
        oneFieldTable(path, kFields[f], rows, [f](std::uint64_t i) { return makeRow(i)[f]; });
        printFastestRead(kFields[f].Name, path);
    }
    return 0;
}

// Analysis aid: the reader on values as irregular as real data, where a branch on a value's
// length, sign or truth would miss often: numbers of one to seven digits of either sign, text of
// random lengths, random logicals; each beside a regular column of the same field (sequential
// numbers, text of one length, T, T, F) for comparison.
int irregular(const std::string& dir, std::uint64_t rows) {
    std::mt19937_64 random(1);
    const auto number = [&random](std::uint64_t) { return randomNumber(random); };
    const auto text = [&random](std::size_t width) { return std::string(1 + random() % width, 'a' + random() % 26); };
    struct Column {
        std::string label;
        db::TFieldDef field;
        std::function<db::Value(std::uint64_t)> regular, irregular;
    };
    const std::vector<Column> columns = {
        {"integer N(11)", MakeFieldDef("ID", db::ftInteger), [](std::uint64_t i) { return makeRow(i)[0]; },
         [&](std::uint64_t i) { return db::Value::integer(number(i)); }},
        {"decimal N(12,2)", MakeFieldDef("AMOUNT", db::ftBCD, 2, 10), [](std::uint64_t i) { return makeRow(i)[2]; },
         [&](std::uint64_t i) { return db::Value::decimal(db::Decimal::fromScaled(number(i), 2)); }},
        {"text C(12)", MakeFieldDef("NAME", db::ftString, 12), [](std::uint64_t) { return db::Value::string("ten chars!"); },
         [&](std::uint64_t) { return db::Value::string(text(12)); }},
        {"text C(32)", MakeFieldDef("NAME", db::ftString, 32),
         [](std::uint64_t) { return db::Value::string("twenty characters!!!"); },
         [&](std::uint64_t) { return db::Value::string(text(32)); }},
        {"logical", MakeFieldDef("ACTIVE", db::ftBoolean), [](std::uint64_t i) { return makeRow(i)[4]; },
         [&](std::uint64_t) { return db::Value::boolean((random() & 1) != 0); }},
    };
    for (const Column& column : columns) {
        const std::string path = dir + "/irregular.dbf";
        oneFieldTable(path, column.field, rows, column.regular);
        printFastestRead(column.label + ", regular", path);
        oneFieldTable(path, column.field, rows, column.irregular);
        printFastestRead(column.label + ", random", path);
    }
    return 0;
}

// Analysis aid: what each field costs the writer. As append-same, with the rows in cache, for
// the five fields together and for each alone; a table of the logical field alone is mostly the
// cost of a row itself (the loop, the row's values, each batch's open and lock).
int appendFields(const std::string& dir, std::uint64_t rows) {
    for (std::size_t f = 0; f <= kFields.size(); ++f) {
        const bool all = f == kFields.size();
        const std::vector<db::TFieldDef> fields = all ? kFields : std::vector<db::TFieldDef>{kFields[f]};
        std::vector<db::Row> batch;
        for (std::uint64_t i = 1; i <= 10000; ++i) batch.push_back(all ? makeRow(i) : db::Row{makeRow(i)[f]});
        const std::string path = dir + "/append-" + (all ? std::string("ALL") : kFields[f].Name) + ".dbf";
        double best = 0;
        for (int run = 0; run < 5; ++run) {
            formats::removeFile(path);
            formats::dbase::createTableDated(path, fields, kStamp);
            formats::dbase::DbfTable table(path, {});
            table.setUpdateDate(kStamp);
            const double start = benchsupport::CpuSeconds();
            for (std::uint64_t done = 0; done < rows; done += batch.size()) table.appendRecords(batch);
            const double cpu = benchsupport::CpuSeconds() - start;
            if (run == 0 || cpu < best) best = cpu;
        }
        std::printf("field %-8s %.4f\n", all ? "(all)" : kFields[f].Name.c_str(), best);
    }
    return 0;
}

// The floor for reading: the file read through one reused 128 KiB buffer (the reader's chunk
// size, the fastest here for both), the first numeric field of each record summed, nothing else.
int scan(const std::string& path) {
    g_cpuAtStart = benchsupport::CpuSeconds();
    auto start = Clock::now();
    formats::BinaryFile file(path, formats::BinaryFile::Mode::Read);
    unsigned char head[12];
    file.readExact(0, head, sizeof head);
    const std::size_t headerLength = head[8] | head[9] << 8;
    const std::size_t recordLength = head[10] | head[11] << 8;
    const std::uint64_t rows = (file.size() - headerLength) / recordLength;
    std::vector<char> buffer(((1 << 17) / recordLength) * recordLength);
    double sum = 0;
    for (std::uint64_t done = 0; done < rows;) {
        std::size_t got = file.readAt(headerLength + done * recordLength, buffer.data(), buffer.size()) / recordLength;
        if (got == 0) break;
        for (std::size_t r = 0; r < got && done + r < rows; ++r) {
            const char* field = buffer.data() + r * recordLength + 1;
            const char* begin = field;
            while (*begin == ' ') ++begin;
            long long v = 0;
            std::from_chars(begin, field + 11, v);
            sum += static_cast<double>(v);
        }
        done += got;
    }
    report("scan", start, rows, sum);
    return 0;
}

// The same floor with the whole file read into one buffer first (what a program that loads the
// file does): for comparison only, the chunked scan above is the stricter floor.
int scanWhole(const std::string& path) {
    g_cpuAtStart = benchsupport::CpuSeconds();
    auto start = Clock::now();
    formats::BinaryFile file(path, formats::BinaryFile::Mode::Read);
    std::vector<char> buffer(file.size());
    file.readExact(0, buffer.data(), buffer.size());
    const std::size_t headerLength = static_cast<unsigned char>(buffer[8]) | static_cast<unsigned char>(buffer[9]) << 8;
    const std::size_t recordLength = static_cast<unsigned char>(buffer[10]) | static_cast<unsigned char>(buffer[11]) << 8;
    const std::uint64_t rows = (buffer.size() - headerLength) / recordLength;
    double sum = 0;
    for (std::uint64_t r = 0; r < rows; ++r) {
        const char* field = buffer.data() + headerLength + r * recordLength + 1;
        const char* begin = field;
        while (*begin == ' ') ++begin;
        long long v = 0;
        std::from_chars(begin, field + 11, v);
        sum += static_cast<double>(v);
    }
    report("scan-whole", start, rows, sum);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: bench_dbase "
                     "append|append-arrays|read-rows|fields|irregular|make-irregular|append-fields|append-same|write|decode|read|"
                     "scan|scan-whole PATH "
                     "[ROWS|COPY]\n");
        return 2;
    }
    const std::string job = argv[1], path = argv[2];
    const bool takesRows = job == "append" || job == "append-arrays" || job == "read-rows" || job == "fields" ||
                           job == "irregular" || job == "append-fields" || job == "append-same" ||
                           job == "make-irregular";
    const std::uint64_t rows = takesRows && argc > 3 ? std::stoull(argv[3]) : 1000000;
    try {
        if (job == "append") return append(path, rows);
        if (job == "append-arrays") return appendArrays(path, rows);
        if (job == "read-rows") return readRows(rows);
        if (job == "fields") return fields(path, rows);
        if (job == "irregular") return irregular(path, rows);
        if (job == "make-irregular") return makeIrregular(path, rows);
        if (job == "append-fields") return appendFields(path, rows);
        if (job == "append-same") return appendSame(path, rows, argc > 4 ? std::stoull(argv[4]) : 10000);
        if (job == "write") return argc > 3 ? write(path, argv[3]) : 2;
        if (job == "decode") return decode(path);
        if (job == "read") return readAny(path);
        if (job == "scan") return scan(path);
        if (job == "scan-whole") return scanWhole(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown job %s\n", job.c_str());
    return 2;
}
