// Timings of the data layer for the benchmark scripts beside this file. Each command prints
// one line: what it measured, in seconds, and the peak memory of the process.
#include <sqlite3.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "bench/support/process_stats.h"
#include "db/core/dataset.h"
#include "db/drivers/register.h"
#include "formats/table_files.h"

namespace {

using Clock = std::chrono::steady_clock;

// Both lists hold eight entries, the bound passed to next() when one is picked; a change in length
// needs the same change there.
const char* kNames[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fabio", "Gina", "Hugo"};
const char* kCities[] = {"Lisboa", "Porto", "Coimbra", "Braga", "Faro", "Evora", "Aveiro", "X"};

// The same rows for both engines: a deterministic generator, no clock.
struct Rows {
    // The fixed seed makes each new Rows repeat the same sequence, so both tables and every later
    // run get the same draws.
    unsigned long long state = 42;
    unsigned next(unsigned bound) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // The product wraps as unsigned arithmetic does. The upper bits are used because the low
        // bits of such a generator repeat after short cycles.
        return static_cast<unsigned>((state >> 33) % bound);
    }
};

void makeDbf(const std::string& path, long n) {
    // Removing a file that does not exist is no error, so a first run and a repeated one behave
    // alike.
    std::filesystem::remove(path);
    // The columns mirror those of makeSqlite: the 2 and 10 of AMOUNT correspond to DECIMAL(10,2)
    // there.
    std::vector<db::TFieldDef> fields = {
        {1, "NAME", db::ftString, 30, 0, false}, {2, "CITY", db::ftString, 20, 0, false},
        {3, "AMOUNT", db::ftBCD, 2, 10, false},  {4, "BORN", db::ftDate, 0, 0, false},
        {5, "QTY", db::ftInteger, 0, 0, false},
    };
    formats::createTable(path, fields);
    auto table = formats::openTable(path);
    Rows rows;
    db::Row row(5);
    for (long i = 0; i < n; ++i) {
        // The draws go name, city, amount, date, quantity, as in makeSqlite. Adding, dropping or
        // moving one here has to be repeated there, or the rows differ from that point on.
        row[0] = db::Value::string(std::string(kNames[rows.next(8)]) + " " + std::to_string(rows.next(100000)));
        row[1] = db::Value::string(kCities[rows.next(8)]);
        // A draw of 12345 becomes 123.45 here; makeSqlite divides the same draw by 100.0.
        row[2] = db::Value::decimal(db::Decimal::fromScaled(rows.next(100000), 2));
        // Julian day 2440588 is 1 January 1970, so the dates fall within the 20000 days from then
        // on.
        row[3] = db::Value::date(db::Date::fromJulianDay(2440588 + rows.next(20000)));
        row[4] = db::Value::integer(rows.next(1000));
        table->appendRecord(row);
    }
}

void makeSqlite(const std::string& path, long n) {
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // One transaction spans all the inserts; without BEGIN, SQLite would commit after each row.
    // With the journal off nothing can be rolled back, but the file is made anew each time.
    sqlite3_exec(db, "PRAGMA journal_mode=OFF; BEGIN; CREATE TABLE t(NAME VARCHAR(30), CITY VARCHAR(20), "
                     "AMOUNT DECIMAL(10,2), BORN DATE, QTY INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO t VALUES (?,?,?,?,?)", -1, &s, nullptr);
    Rows rows;
    for (long i = 0; i < n; ++i) {
        std::string name = std::string(kNames[rows.next(8)]) + " " + std::to_string(rows.next(100000));
        // SQLITE_TRANSIENT makes SQLite take its own copy, as the string dies with this pass of
        // the loop. The city is a literal that outlives the statement, so SQLITE_STATIC spares the
        // copy.
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, kCities[rows.next(8)], -1, SQLITE_STATIC);
        sqlite3_bind_double(s, 3, rows.next(100000) / 100.0);
        std::string born = db::Date::fromJulianDay(2440588 + rows.next(20000)).toString();
        sqlite3_bind_text(s, 4, born.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(s, 5, static_cast<int>(rows.next(1000)));
        sqlite3_step(s);
        // A statement that has been stepped must be reset before new values can be bound to it.
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Opens the statement and reads `rows` rows (all of them when rows < 0).
double timeQuery(const std::string& database, const std::string& sql, long rows, long& read) {
    // The clock starts before the query exists, so the figure includes opening it as well as
    // reading the rows.
    auto start = Clock::now();
    db::TQuery q;
    q.SetDatabaseName(database);
    q.SQL().Add(sql);
    q.Open();
    read = 0;
    // Ends at the wanted number or at the first row that is not there: asking for 50 of 30 rows
    // stops at RowAt(30) and leaves read at 30.
    for (; rows < 0 || read < rows; ++read)
        if (!q.RowAt(read)) break;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    db::RegisterStandardDrivers();
    std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "make-dbf" && argc == 4) {
            makeDbf(argv[2], std::atol(argv[3]));
        } else if (command == "make-sqlite" && argc == 4) {
            makeSqlite(argv[2], std::atol(argv[3]));
        } else if ((command == "first" || command == "all") && argc >= 4) {
            // "first" reads 50 rows unless told otherwise; -1 makes timeQuery read to the end.
            long want = command == "first" ? (argc > 4 ? std::atol(argv[4]) : 50) : -1;
            // The best of three runs on a fresh connection each time.
            double best = 1e9;
            long read = 0;
            for (int i = 0; i < 3; ++i) {
                db::TSession::Default().Close();
                best = std::min(best, timeQuery(argv[2], argv[3], want, read));
            }
            // The time is the fastest run's, but the row count is the last run's and the peak
            // covers the whole process.
            std::printf("%.6f s  %ld rows  peak %ld KiB\n", best, read, benchsupport::PeakRssKiB());
        } else if (command == "exec" && argc == 4) {
            // One run: a write cannot be repeated on the same data.
            db::TQuery q;
            q.SetDatabaseName(argv[2]);
            q.SQL().Add(argv[3]);
            auto start = Clock::now();
            q.ExecSQL();
            double s = std::chrono::duration<double>(Clock::now() - start).count();
            std::printf("%.6f s  %lld rows affected  peak %ld KiB\n", s, static_cast<long long>(q.RowsAffected()),
                        benchsupport::PeakRssKiB());
        } else if (command == "last" && argc == 4) {
            db::TQuery q;
            q.SetDatabaseName(argv[2]);
            q.SQL().Add(argv[3]);
            q.Open();
            // Started after Open, so only the move to the last record is timed.
            auto start = Clock::now();
            q.Last();
            double s = std::chrono::duration<double>(Clock::now() - start).count();
            std::printf("%.6f s  record %lld  peak %ld KiB\n", s, static_cast<long long>(q.RecNo()), benchsupport::PeakRssKiB());
        } else {
            // An unknown command and a wrong number of arguments both end here with 2; a failure
            // while running gives 1.
            std::cerr << "usage: bench_db make-dbf PATH N | make-sqlite PATH N | first DB SQL [ROWS] | all DB SQL | "
                         "last DB SQL | exec DB SQL\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return 0;
}
