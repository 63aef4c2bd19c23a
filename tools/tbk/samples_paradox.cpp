// The demonstration Paradox tables. Their contents are fixed so that every run writes the same bytes.
#include <string>
#include <vector>

#include "formats/common/file_io.h"
#include "formats/paradox/paradox.h"
#include "tools/tbk/sample_tables.h"

namespace tbk {

using namespace formats::paradox;

namespace {

// The key flag travels in Required, as the definition is otherwise built from name, type and size
// alone. In these tables only ID of the animals sets it.
db::TFieldDef field(const char* name, db::TFieldType type, std::uint16_t size = 0, bool key = false) {
    db::TFieldDef def = db::MakeFieldDef(name, type, size);
    def.Required = key;
    return def;
}

// Month and day are narrowed explicitly, as the braces would not accept an int for an 8-bit
// member. An out-of-range day is not caught here.
db::Value date(int y, int m, int d) {
    return db::Value::date(db::Date{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)});
}

// Dereferences the parse result without a test, so it is meant for literals known to be valid
// decimals.
db::Value decimal(const char* text) { return db::Value::decimal(*db::Decimal::parse(text)); }

// Creates the table first, then reopens it by path to append the rows. The IDs are distinct, as a
// key needs, but are deliberately listed out of order: 7, 3, 1, 12 and so on.
void writeAnimals(const std::string& path) {
    createTable(path, {field("ID", db::ftInteger, 0, true), field("Name", db::ftString, 20),
                       field("Weight", db::ftFloat), field("Born", db::ftDate), field("Mammal", db::ftBoolean),
                       field("Notes", db::ftMemo)});
    // Sixty copies of a 58-character sentence make a note of 3480 characters, far longer than the
    // other notes, so the table holds both short and long memo values.
    std::string longNote;
    for (int i = 0; i < 60; ++i) longNote += "The blue whale is the largest animal known to have lived. ";
    // Values follow the field order given to createTable. Nulls are spread over the columns:
    // Python lacks Born and Notes, Wolf lacks Weight and Octopus lacks Mammal. ID and Name are
    // filled in every row.
    const std::vector<db::Row> rows = {
        {db::Value::integer(7), db::Value::string("Tiger"), db::Value::real(220.5), date(2015, 6, 1),
         db::Value::boolean(true), db::Value::string("Striped; solitary hunter of the forest.")},
        {db::Value::integer(3), db::Value::string("Eagle"), db::Value::real(6.3), date(2019, 3, 12),
         db::Value::boolean(false), db::Value::string("Sharp eyes")},
        {db::Value::integer(1), db::Value::string("Blue whale"), db::Value::real(150000), date(1990, 1, 20),
         db::Value::boolean(true), db::Value::string(longNote)},
        {db::Value::integer(12), db::Value::string("Python"), db::Value::real(90.25), db::Value::null(),
         db::Value::boolean(false), db::Value::null()},
        {db::Value::integer(5), db::Value::string("Penguin"), db::Value::real(23), date(2020, 11, 30),
         db::Value::boolean(false), db::Value::string("Cannot fly, swims very well.")},
        {db::Value::integer(9), db::Value::string("Wolf"), db::Value::null(), date(2018, 2, 28),
         db::Value::boolean(true), db::Value::string("Lives and hunts in packs.")},
        {db::Value::integer(2), db::Value::string("Octopus"), db::Value::real(15.75), date(2022, 7, 4),
         db::Value::null(), db::Value::string("Three hearts, blue blood, eight arms.")},
        {db::Value::integer(4), db::Value::string("Chameleon"), db::Value::real(0.18), date(2021, 9, 9),
         db::Value::boolean(false), db::Value::string("Changes colour")},
    };
    auto table = openTable(path);
    for (const auto& row : rows) table->appendRecord(row);
}

// This table declares no key field, so order number 1001 can appear on two rows, told apart by
// Line.
void writeOrderItems(const std::string& path) {
    // Total is built ahead of the field list because field() has no parameter for the precision.
    // Its size of 2 matches the two decimals of the amounts below.
    db::TFieldDef total = field("Total", db::ftBCD, 2);
    total.Precision = 12;
    createTable(path, {field("OrderNo", db::ftInteger), field("Line", db::ftSmallint), field("Item", db::ftString, 30),
                       field("Qty", db::ftSmallint), field("Price", db::ftCurrency), total,
                       field("Shipped", db::ftDateTime)});
    auto ts = [](int y, int m, int d, int h, int mi) {
        return db::Value::timestamp(
            db::Timestamp{db::Date{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)}, db::Time::fromParts(h, mi, 0)});
    };
    // Each Total equals Qty times Price, for example 2 * 19.99 = 39.98 and 10 * 2.35 = 23.50; keep
    // them in step when editing a row. Price is passed as a double, Total as an exact decimal. The
    // Spade line has no Shipped time, and the last item name has non-ASCII letters written as
    // UTF-8 bytes.
    const std::vector<db::Row> rows = {
        {db::Value::integer(1001), db::Value::integer(1), db::Value::string("Garden hose, 25 m"), db::Value::integer(2),
         db::Value::real(19.99), decimal("39.98"), ts(2024, 3, 1, 9, 30)},
        {db::Value::integer(1001), db::Value::integer(2), db::Value::string("Watering can"), db::Value::integer(1),
         db::Value::real(12.5), decimal("12.50"), ts(2024, 3, 1, 9, 30)},
        {db::Value::integer(1002), db::Value::integer(1), db::Value::string("Spade"), db::Value::integer(3),
         db::Value::real(24), decimal("72.00"), db::Value::null()},
        {db::Value::integer(1003), db::Value::integer(1), db::Value::string("Seed mix \xc3\xa9t\xc3\xa9"),
         db::Value::integer(10), db::Value::real(2.35), decimal("23.50"), ts(2024, 3, 4, 16, 5)},
    };
    auto table = openTable(path);
    for (const auto& row : rows) table->appendRecord(row);
}

}  // namespace

// Both old tables are dropped before either new one is written, so a failure while writing the
// first leaves no earlier copy of the second. The second file name contains a space, so code that
// handles these paths must not split on it.
void WriteParadoxSamples(const std::string& dir) {
    const std::string animals = dir + "/animals.db";
    const std::string items = dir + "/order items.db";
    dropTable(animals);
    dropTable(items);
    writeAnimals(animals);
    writeOrderItems(items);
}

}  // namespace tbk
