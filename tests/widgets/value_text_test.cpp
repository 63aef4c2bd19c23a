// What cells show and how typed text becomes a value: NULL apart from empty text, exact numbers,
// ISO dates, memos by their first line, blobs by their size, and refusals that name the field.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>

#include "db/core/errors.h"
#include "widgets/value_text.h"

using db::Value;
using widgets::DisplayText;
using widgets::ParseValue;

namespace {

// Fills in the name, type and size and leaves the other members at their defaults. For ftBCD the
// size stands for the number of decimals: with 2, "1.234" is refused further down. The default
// name "F" serves the cases whose expected result does not mention the field.
db::TFieldDef field(db::TFieldType type, std::uint16_t size = 0, const char* name = "F") {
    db::TFieldDef f;
    f.Name = name;
    f.DataType = type;
    f.Size = size;
    return f;
}

}  // namespace

// Each row pairs a value with a field definition because the text depends on both. A real 3.5 in
// an ftCurrency field shows two decimals, "3.50", while 0.1 in an ftFloat field stays "0.1". A
// four-byte blob shows its size in an ftGraphic field, but in an ftBytes field the bytes
// themselves appear as hexadecimal digits, "01ff".
TEST(ValueText, CellsShowEachKindAsADesktopToolDoes) {
    struct Case {
        Value value;
        db::TFieldDef def;
        const char* shown;
    } cases[] = {
        {Value(), field(db::ftString), "(null)"},
        {Value::string(""), field(db::ftString), ""},
        {Value::integer(-42), field(db::ftInteger), "-42"},
        {Value::real(0.1), field(db::ftFloat), "0.1"},
        {Value::real(0.1 + 0.2), field(db::ftFloat), "0.3"},  // a double's last-digit noise is not shown
        {Value::real(8515.939999999999), field(db::ftFloat), "8515.94"},
        {Value::real(3.5), field(db::ftCurrency), "3.50"},
        {Value::decimal(*db::Decimal::parse("12.50")), field(db::ftBCD, 2), "12.50"},
        {Value::date(db::Date{2024, 2, 29}), field(db::ftDate), "2024-02-29"},
        {Value::time(db::Time::fromParts(7, 5, 3)), field(db::ftTime), "07:05:03"},
        {Value::timestamp(db::Timestamp{db::Date{1999, 12, 31}, db::Time::fromParts(23, 59, 0)}), field(db::ftDateTime),
         "1999-12-31 23:59:00"},
        {Value::string("first\nsecond"), field(db::ftMemo), "first ..."},
        {Value::string("one line"), field(db::ftMemo), "one line"},
        {Value::blob(std::string(300, 'x')), field(db::ftBlob), "(Blob, 300 bytes)"},
        {Value::blob(std::string(4, 'x')), field(db::ftGraphic), "(Graphic, 4 bytes)"},
        {Value::blob(std::string("\x01\xff", 2)), field(db::ftBytes, 2), "01ff"},
    };
    // The left side is a std::string, so characters are compared and not pointers. A failed EXPECT
    // does not end the loop, so one run reports every wrong row.
    for (const Case& c : cases) EXPECT_EQ(DisplayText(c.value, c.def).toStdString(), c.shown);
}

TEST(ValueText, TypedTextBecomesAValueOfTheFieldsType) {
    struct Case {
        // A QVariant, because the input may be typed text or a QDate or QDateTime. An invalid
        // QDate() is expected to become NULL, just as blank text in a date field does.
        QVariant typed;
        db::TFieldDef def;
        // Binary values are built with an explicit length: the bytes 00 ff begin with a zero, and
        // without the 2 the string would end before its first byte.
        Value expected;
    } cases[] = {
        // Empty text: an empty string for text fields, NULL for every other type.
        {QString(""), field(db::ftString), Value::string("")},
        {QString(""), field(db::ftMemo), Value::string("")},
        {QString(""), field(db::ftInteger), Value()},
        {QString("  "), field(db::ftDate), Value()},
        {QString(" 17 "), field(db::ftInteger), Value::integer(17)},
        {QString("-32768"), field(db::ftSmallint), Value::integer(-32768)},
        {QString("2.25"), field(db::ftFloat), Value::real(2.25)},
        {QString("10.5"), field(db::ftBCD, 2), Value::decimal(*db::Decimal::parse("10.50"))},
        {QString("yes"), field(db::ftBoolean), Value::boolean(true)},
        {QString("F"), field(db::ftBoolean), Value::boolean(false)},
        {QString("2001-02-03"), field(db::ftDate), Value::date(db::Date{2001, 2, 3})},
        {QDate(2001, 2, 3), field(db::ftDate), Value::date(db::Date{2001, 2, 3})},
        {QDate(), field(db::ftDate), Value()},
        {QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), field(db::ftDateTime),
         Value::timestamp(db::Timestamp{db::Date{2001, 2, 3}, db::Time::fromParts(4, 5, 6)})},
        {QString("08:30"), field(db::ftTime), Value::time(db::Time::fromParts(8, 30, 0))},
        {QString("0x00ff"), field(db::ftVarBytes, 4), Value::blob(std::string("\x00\xff", 2))},
    };
    for (const Case& c : cases) {
        // The rows share one EXPECT line, so the trace adds the typed text to a failure to tell
        // which row it was.
        SCOPED_TRACE(c.typed.toString().toStdString());
        EXPECT_EQ(ParseValue(c.typed, c.def), c.expected);
    }
}

// The whole message is compared, so a change of wording in the parser has to be repeated here. The
// range rows sit one step outside the limits: 32768 is one above the smallint maximum and -1 one
// below the word minimum. "2023-02-30" has the right form but names no real day, and "0xf" has an
// odd number of digits.
TEST(ValueText, TextThatIsNotAValueIsRefusedNamingTheFieldAndTheText) {
    struct Case {
        const char* typed;
        db::TFieldDef def;
        const char* message;
    } cases[] = {
        {"abc", field(db::ftInteger, 0, "Qty"), "'abc' is not a valid integer for the field Qty."},
        {"1.5", field(db::ftInteger, 0, "Qty"), "'1.5' is not a valid integer for the field Qty."},
        {"32768", field(db::ftSmallint, 0, "S"), "'32768' is out of range for the field S (-32768 to 32767)."},
        {"-1", field(db::ftWord, 0, "W"), "'-1' is out of range for the field W (0 to 65535)."},
        {"1,2,3", field(db::ftFloat, 0, "X"), "'1,2,3' is not a valid number for the field X."},
        {"1.234", field(db::ftBCD, 2, "Price"), "'1.234' has more than 2 decimals for the field Price."},
        {"2023-02-30", field(db::ftDate, 0, "D"), "'2023-02-30' is not a valid date (YYYY-MM-DD) for the field D."},
        {"maybe", field(db::ftBoolean, 0, "B"), "'maybe' is not a valid boolean for the field B."},
        {"0xf", field(db::ftBytes, 0, "H"), "'0xf' is not a valid hexadecimal byte string for the field H."},
        {"x", field(db::ftBlob, 0, "Pic"), "The field Pic cannot be edited in the grid."},
    };
    for (const Case& c : cases) {
        try {
            ParseValue(QString(c.typed), c.def);
            // Reached when ParseValue returned instead of throwing. Without this line a wrongly
            // accepted text would pass unnoticed.
            ADD_FAILURE() << "accepted " << c.typed;
        } catch (const db::EDatabaseError& e) {
            // Both sides are char pointers, so EXPECT_STREQ is needed to compare the text. An
            // exception that is not an EDatabaseError is not caught here and fails the test.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Sends values through EditValue and back through ParseValue, so that opening an editor and
// leaving it untouched does not alter the field. NULL has to come back as NULL and not as some
// date.
TEST(ValueText, WhatAnEditorStartsFromReadsBackAsTheSameValue) {
    const db::TFieldDef memo = field(db::ftMemo);
    const Value text = Value::string("line 1\nline 2");
    EXPECT_EQ(widgets::EditValue(text, memo).toString(), "line 1\nline 2");  // the whole memo, not its first line
    const db::TFieldDef date = field(db::ftDate);
    const Value d = Value::date(db::Date{1970, 1, 1});
    EXPECT_EQ(ParseValue(widgets::EditValue(d, date), date), d);
    EXPECT_EQ(ParseValue(widgets::EditValue(Value(), date), date), Value());
    const db::TFieldDef bcd = field(db::ftBCD, 3);
    // Uses all three decimals of the field and a sign, so losing a digit or the minus would show.
    const Value money = Value::decimal(*db::Decimal::parse("-0.125"));
    EXPECT_EQ(ParseValue(widgets::EditValue(money, bcd), bcd), money);
}
