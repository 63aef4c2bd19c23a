// The demonstration text table: stock.txt with stock.sch, a few rows of text, whole numbers,
// prices, dates and flags.
#include "formats/common/file_io.h"
#include "formats/text/text.h"
#include "tools/tbk/sample_tables.h"

namespace tbk {

void WriteTextSamples(const std::string& dir) {
    const std::string path = dir + "/stock.txt";
    // With the data file present, dropTable clears the earlier table. Without it, a schema left on
    // its own is looked up and removed directly, so the new table does not start beside a stale
    // .sch file.
    if (formats::fileExists(path)) formats::text::dropTable(path);
    else if (std::string schema = formats::findCompanion(path, "sch"); !schema.empty()) formats::removeFile(schema);
    // Field numbers are given by hand and must run from 1 in column order.
    auto field = [](int no, const char* name, db::TFieldType type, std::uint16_t size = 0) {
        db::TFieldDef f;
        f.FieldNo = no;
        f.Name = name;
        f.DataType = type;
        f.Size = size;
        return f;
    };
    formats::text::createTable(path, {field(1, "Item", db::ftString, 24), field(2, "Quantity", db::ftInteger),
                       field(3, "Price", db::ftFloat), field(4, "Received", db::ftDate),
                       field(5, "InStock", db::ftBoolean)});
    struct Sample {
        const char* item;
        std::int64_t quantity;
        double price;
        db::Date received;
        bool inStock;
    };
    // The Snorkel item holds both a comma and double quotes, which a delimited text format has to
    // quote or escape. Its zero quantity is a real value, not a gap. The last date is a leap day,
    // valid because 1996 divides by 4.
    const Sample rows[] = {
        {"Diving mask", 14, 39.95, {1994, 4, 3}, true},
        {"Snorkel, \"pro\" model", 0, 18.5, {1994, 11, 21}, false},
        {"Wet suit", 6, 219.0, {1995, 1, 9}, true},
        {"Fins (pair)", 22, 54.25, {1995, 6, 30}, true},
        {"Underwater torch", 3, 74.99, {1996, 2, 29}, true},
    };
    auto table = formats::text::openTable(path, {});
    for (const auto& r : rows)
        table->appendRecord({db::Value::string(r.item), db::Value::integer(r.quantity), db::Value::real(r.price),
                             db::Value::date(r.received), db::Value::boolean(r.inStock)});
}

}  // namespace tbk
