// The demonstration tables: a dBASE III customer list with notes in a .dbt memo file, and a
// Visual FoxPro order table with an autoincrement key, currency, date-times and an .fpt memo.
#include <optional>

#include "formats/dbase/create_table.h"
#include "formats/dbase/dbase.h"
#include "tools/tbk/sample_tables.h"
#include "formats/dbase/dbf_table.h"

namespace tbk {

using namespace formats::dbase;

namespace {

using db::MakeFieldDef;

// A fixed stamp keeps the files the same bytes on every run.
const db::Date kSampleDate{2024, 3, 1};

// The parsed result is dereferenced unchecked, so the argument must be a well-formed decimal
// literal. The scale follows the text: "249.9000" keeps four places, "310.00" two.
db::Value money(const char* text) { return db::Value::decimal(*db::Decimal::parse(text)); }
// The casts are needed because brace initialization rejects narrowing an int to the 8-bit month
// and day. The date is not validated here, so callers must pass a real calendar day.
db::Value day(int y, int m, int d) { return db::Value::date(db::Date{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)}); }
db::Value text(const char* s) { return db::Value::string(s); }

// Expects a table that createTableDated has already written at `path`. Each row must hold its
// values in the order of that table's field list. The update date is set explicitly to the same
// stamp the table was created with, before the rows go in.
void fill(const std::string& path, const std::vector<db::Row>& rows) {
    DbfTable table(path, {});
    table.setUpdateDate(kSampleDate);
    table.appendRecords(rows);
}

}  // namespace

void WriteDbaseSamples(const std::string& dir) {
    const std::string customers = dir + "/customer.dbf";
    createTableDated(
        customers,
        {MakeFieldDef("NAME", db::ftString, 30), MakeFieldDef("CITY", db::ftString, 20), MakeFieldDef("AMOUNT", db::ftBCD, 2, 8),
         MakeFieldDef("BORN", db::ftDate), MakeFieldDef("ACTIVE", db::ftBoolean), MakeFieldDef("NOTES", db::ftMemo)},
        kSampleDate);
    // Accented letters are spelled as UTF-8 byte escapes, so the strings do not depend on the
    // encoding of this source. The third row has an empty note, while the last leaves AMOUNT, BORN
    // and ACTIVE as default-constructed values, so blank and missing data both occur.
    fill(customers,
         {
             {text("Ana Ribeiro"), text("Lisboa"), money("1520.75"), day(1971, 4, 12), db::Value::boolean(true),
              text("Prefers delivery in the morning.\nPays by bank transfer.")},
             {text("Bernd M\xC3\xBCller"), text("K\xC3\xB6ln"), money("310.00"), day(1985, 11, 3), db::Value::boolean(true),
              text("Asked for the spring catalogue.")},
             {text("Chlo\xC3\xA9 Dubois"), text("Lyon"), money("-45.20"), day(1990, 1, 28), db::Value::boolean(false),
              text("")},
             {text("Diego Fern\xC3\xA1ndez"), text("Sevilla"), money("9800.00"), day(1964, 7, 19), db::Value::boolean(true),
              text("Wholesale customer since 1998; invoices go to the head office.")},
             {text("Emma Johansson"), text("G\xC3\xB6teborg"), db::Value(), db::Value(), db::Value(), text("New customer.")},
         });

    const std::string orders = dir + "/orders.dbf";
    createTableDated(orders,
                     {MakeFieldDef("ORDERNO", db::ftAutoInc), MakeFieldDef("CUSTOMER", db::ftString, 30),
                      MakeFieldDef("ORDERED", db::ftDateTime), MakeFieldDef("TOTAL", db::ftCurrency),
                      MakeFieldDef("SHIPPED", db::ftBoolean), MakeFieldDef("COMMENT", db::ftMemo)},
                     kSampleDate);
    // Builds an order time to the minute, with seconds fixed at zero.
    auto at = [](int y, int m, int d, int h, int min) {
        return db::Value::timestamp(db::Timestamp{db::Date{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)},
                                                  db::Time::fromParts(h, min, 0)});
    };
    // ORDERNO is passed as a default-constructed value in every row because it is the
    // autoincrement field. Totals carry four decimals, the precision of a currency field. The
    // third order has no COMMENT value and the fourth no SHIPPED value, so these columns also show
    // gaps.
    fill(orders,
         {
             {db::Value(), text("Ana Ribeiro"), at(2024, 1, 8, 9, 30), money("249.9000"), db::Value::boolean(true),
              text("Gift wrapped.")},
             {db::Value(), text("Diego Fern\xC3\xA1ndez"), at(2024, 1, 9, 14, 5), money("5120.5000"), db::Value::boolean(true),
              text("Two pallets; deliver to the loading dock.")},
             {db::Value(), text("Bernd M\xC3\xBCller"), at(2024, 2, 2, 11, 45), money("89.9900"), db::Value::boolean(false), db::Value()},
             {db::Value(), text("Ana Ribeiro"), at(2024, 2, 20, 16, 0), money("1000.0000"), db::Value(), text("Awaiting payment.")},
         });
}

}  // namespace tbk
