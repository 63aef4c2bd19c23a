// Times the text table code against the bare minimum for the same work, one job per process so
// that each peak RSS is its own:
//   bench_text append PATH ROWS   creates PATH and appends ROWS rows (batches of 10000)
//   bench_text append1 PATH ROWS  the same, one appendRecord call a row
//   bench_text write PATH COPY    writes PATH's bytes to COPY with one buffered write (the floor)
//   bench_text decode PATH        opens PATH and decodes every field of every row
//   bench_text scan PATH          reads the file through one buffer and sums the second field
// Each prints one line: job, seconds, rows, peak RSS in KiB, and a checksum.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/support/process_stats.h"
#include "formats/common/file_io.h"
#include "formats/text/text.h"
#include "formats/text/text_table.h"

namespace {

using db::MakeFieldDef;

using Clock = std::chrono::steady_clock;

void report(const char* job, Clock::time_point start, std::uint64_t rows, double checksum) {
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s %.3f %llu %ld %.2f\n", job, seconds, static_cast<unsigned long long>(rows), benchsupport::PeakRssKiB(), checksum);
}

// The row number i, the same in every job.
db::Row makeRow(std::uint64_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "Item number %llu", static_cast<unsigned long long>(i));
    return {db::Value::string(name), db::Value::integer(static_cast<std::int64_t>(i)),
            db::Value::real(static_cast<double>(i % 100000) * 0.37 - 1000),
            db::Value::date(db::Date::fromJulianDay(2440588 + static_cast<std::int64_t>(i % 20000))),
            db::Value::boolean(i % 3 != 0)};
}

std::string schemaPath(const std::string& path) { return path.substr(0, path.size() - 4) + ".sch"; }

std::unique_ptr<formats::text::TextTable> createFresh(const std::string& path) {
    formats::removeFile(path);
    formats::removeFile(schemaPath(path));
    formats::text::createTable(
        path, {MakeFieldDef("Item", db::ftString, 24), MakeFieldDef("Quantity", db::ftInteger),
               MakeFieldDef("Price", db::ftFloat), MakeFieldDef("Received", db::ftDate), MakeFieldDef("InStock", db::ftBoolean)});
    return formats::text::TextTable::open(path, {});
}

int append(const std::string& path, std::uint64_t rows, bool oneByOne) {
    auto table = createFresh(path);
    // Only the writer is timed: the rows are made before each batch goes in.
    Clock::duration spent{};
    std::vector<db::Row> batch;
    for (std::uint64_t i = 1; i <= rows; ++i) {
        batch.push_back(makeRow(i));
        if (batch.size() == 10000 || i == rows) {
            auto start = Clock::now();
            if (oneByOne) {
                for (const auto& row : batch) table->appendRecord(row);
            } else {
                table->appendRecords(batch);
            }
            spent += Clock::now() - start;
            batch.clear();
        }
    }
    report(oneByOne ? "append1" : "append", Clock::now() - spent, rows, 0);
    return 0;
}

int write(const std::string& source, const std::string& path) {
    formats::BinaryFile in(source, formats::BinaryFile::Mode::Read);
    std::string bytes(in.size(), '\0');
    in.readExact(0, bytes.data(), bytes.size());
    formats::removeFile(path);
    auto start = Clock::now();
    formats::BinaryFile file(path, formats::BinaryFile::Mode::Create);
    file.writeAt(0, bytes);
    report("write", start, 0, 0);
    return 0;
}

int decode(const std::string& path) {
    auto start = Clock::now();
    auto table = formats::text::openTable(path, {});
    auto reader = table->reader();
    db::Row row;
    formats::RecordId id = 0;
    std::uint64_t rows = 0;
    double checksum = 0;
    while (reader->next(row, id)) {
        ++rows;
        checksum += static_cast<double>(row[0].stringValue().size()) + static_cast<double>(row[1].integerValue()) +
                    row[2].floatValue() + row[3].dateValue().day + (row[4].booleanValue() ? 1 : 0);
    }
    report("decode", start, rows, checksum);
    return 0;
}

// The floor for reading: the file through one reused 1 MiB buffer, the second field of each line
// summed, nothing else (no quotes inside the first field in this table).
int scan(const std::string& path) {
    auto start = Clock::now();
    formats::BinaryFile file(path, formats::BinaryFile::Mode::Read);
    std::vector<char> buffer(1 << 20);
    std::string carry;
    double sum = 0;
    std::uint64_t rows = 0;
    auto line = [&](const char* begin, const char* end) {
        const char* comma = static_cast<const char*>(std::memchr(begin, ',', static_cast<std::size_t>(end - begin)));
        if (!comma) return;
        long long v = 0;
        std::from_chars(comma + 1, end, v);
        sum += static_cast<double>(v);
        ++rows;
    };
    for (std::uint64_t offset = 0;;) {
        std::size_t got = file.readAt(offset, buffer.data(), buffer.size());
        if (got == 0) break;
        offset += got;
        const char* p = buffer.data();
        const char* end = p + got;
        while (p < end) {
            const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
            if (!nl) {
                carry.append(p, end);
                break;
            }
            if (!carry.empty()) {
                carry.append(p, nl);
                line(carry.data(), carry.data() + carry.size());
                carry.clear();
            } else {
                line(p, nl);
            }
            p = nl + 1;
        }
    }
    report("scan", start, rows, sum);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_text append|append1|write|decode|scan PATH [ROWS|COPY]\n");
        return 2;
    }
    const std::string job = argv[1], path = argv[2];
    try {
        if (job == "append" || job == "append1") return append(path, argc > 3 ? std::stoull(argv[3]) : 1000000, job == "append1");
        if (job == "write" && argc > 3) return write(path, argv[3]);
        if (job == "decode") return decode(path);
        if (job == "scan") return scan(path);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown job %s\n", job.c_str());
    return 2;
}
