// Opens a query as the window opens a table: the data query and its first screen of rows, and
// the count query beside it; prints the wall seconds, the first row's first value, the count and
// the peak RSS in KiB. With --all it reads every row instead (the memory of a whole pass).
//   pg_move_open DATABASE SELECT COUNT-SELECT [--all]
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "bench/support/process_stats.h"
#include "db/core/dataset.h"
#include "db/core/session.h"
#include "db/drivers/register.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pg_move_open DATABASE SELECT COUNT-SELECT [--all]\n");
        return 2;
    }
    const bool all = argc > 4 && std::strcmp(argv[4], "--all") == 0;
    db::RegisterStandardDrivers();
    const auto start = std::chrono::steady_clock::now();
    db::TSession session;
    db::TQuery data, count;
    for (db::TQuery* q : {&data, &count}) {
        q->SetSession(&session);
        q->SetDatabaseName(argv[1]);
    }
    data.SQL().Add(argv[2]);
    count.SQL().Add(argv[3]);
    data.Open();
    std::int64_t rows = 0;
    const std::int64_t screen = all ? INT64_MAX : 50;
    while (rows < screen && data.RowAt(rows)) ++rows;
    count.Open();
    const std::string first = data.RowAt(0) ? data.RowAt(0)->at(0).AsString() : "";
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f %s %s %lld %ld\n", seconds, first.c_str(), count.Fields(0).AsString().c_str(),
                static_cast<long long>(rows), benchsupport::PeakRssKiB());
    return 0;
}
