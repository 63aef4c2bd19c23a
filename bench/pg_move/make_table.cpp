// Makes the dBASE III table that the PostgreSQL move benchmark moves: ROWS records of seven
// fields (ID N(10), NAME C(30), CITY C(20), AMOUNT N(12,2), BORN D, ACTIVE L, NOTE C(60); 142
// bytes a record). With `--changed` the records carry other NAME and AMOUNT values for the same
// IDs (AMOUNT one more), the input of the update by key; `--from N` numbers the IDs from N.
//   pg_move_table PATH ROWS [--changed] [--from N]
// `pg_move_table --write SOURCE COPY` is the plain writer that the move into dBASE is compared
// with: it writes SOURCE's bytes to COPY with one buffered write.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/dbase/create_table.h"
#include "formats/dbase/dbf_table.h"

namespace {

using db::MakeFieldDef;

const std::vector<db::TFieldDef> kFields = {
    MakeFieldDef("ID", db::ftInteger),         MakeFieldDef("NAME", db::ftString, 30),
    MakeFieldDef("CITY", db::ftString, 20),    MakeFieldDef("AMOUNT", db::ftBCD, 2, 12),
    MakeFieldDef("BORN", db::ftDate),          MakeFieldDef("ACTIVE", db::ftBoolean),
    MakeFieldDef("NOTE", db::ftString, 60)};

const char* const kCities[] = {"Lisboa", "Porto", "Braga", "Coimbra", "Faro", "Aveiro", "Evora"};

db::Row makeRow(std::int64_t id, bool changed) {
    char name[40], note[64];
    std::snprintf(name, sizeof name, "%s %lld", changed ? "Renamed customer" : "Customer", static_cast<long long>(id));
    std::snprintf(note, sizeof note, "note %lld with a tab\tand text", static_cast<long long>(id % 1000));
    // AMOUNT is id % 100000 * 0.37 - 10000.00, one more when changed.
    const __int128 cents = static_cast<__int128>(id % 100000) * 37 - 1000000 + (changed ? 100 : 0);
    return {db::Value::integer(id),
            db::Value::string(name),
            db::Value::string(kCities[id % 7]),
            db::Value::decimal(db::Decimal::fromScaled(cents, 2)),
            db::Value::date(db::Date::fromJulianDay(2440588 + id % 20000)),
            db::Value::boolean(id % 3 != 0),
            db::Value::string(note)};
}

}  // namespace

int writeCopy(const char* source, const char* copy) {
    std::FILE* in = std::fopen(source, "rb");
    if (!in) return 1;
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const bool read = std::fread(bytes.data(), 1, bytes.size(), in) == bytes.size();
    std::fclose(in);
    std::FILE* out = std::fopen(copy, "wb");
    if (!read || !out) return 1;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--write") == 0) return writeCopy(argv[2], argv[3]);
    if (argc < 3) {
        std::fprintf(stderr, "usage: pg_move_table PATH ROWS [--changed] [--from N]\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::int64_t rows = std::atoll(argv[2]);
    bool changed = false;
    std::int64_t from = 1;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--changed") == 0) changed = true;
        if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) from = std::atoll(argv[++i]);
    }
    std::remove(path.c_str());
    formats::dbase::createTableDated(path, kFields, db::Date{2024, 3, 1});
    formats::dbase::DbfTable table(path, {});
    std::vector<db::Row> batch;
    for (std::int64_t id = from; id < from + rows; ++id) {
        batch.push_back(makeRow(id, changed));
        if (batch.size() == 10000) {
            table.appendRecords(batch);
            batch.clear();
        }
    }
    if (!batch.empty()) table.appendRecords(batch);
    return 0;
}
