// How values are spelt in the data: every form we read, and the form we write.
#include <gtest/gtest.h>

#include "formats/text/value_text.h"

using formats::text::formatValue;
using formats::text::parseValue;
using formats::text::TextType;

namespace {

// One spelling and the value it must give. Comparing through AsString lets a single table serve
// all the types.
struct ParseCase {
    TextType type;
    const char* text;
    const char* expected;  // AsString of the value; nullptr when it must not parse
};

// Runs every row through parseValue. Refused spellings stand beside accepted ones of the same
// type, so the table also marks where each range or form ends.
TEST(TextValues, ParsesEveryAcceptedFormAndRejectsTheRest) {
    // Slashed dates put the month first, so 13/01/1994 fails, and two-digit years go to either
    // century: 99 gives 1999 and 03 gives 2003. 12:00:00 AM is midnight, while 13:00 PM
    // contradicts itself. Number stops at 32767 and LongInt at 2147483647; both take a fraction
    // only when it is zero, so 12.00 passes and 12.5 does not. A lone comma in a Float is a
    // decimal comma, but a comma together with a point is refused. Char keeps its outer blanks.
    const ParseCase cases[] = {
        {TextType::Date, "04/03/1994", "1994-04-03"},
        {TextType::Date, "4/3/1994", "1994-04-03"},
        {TextType::Date, "1994-04-03", "1994-04-03"},
        {TextType::Date, "12/31/99", "1999-12-31"},
        {TextType::Date, "1/2/03", "2003-01-02"},
        {TextType::Date, "02/29/1996", "1996-02-29"},
        {TextType::Date, "02/29/1995", nullptr},
        {TextType::Date, "13/01/1994", nullptr},
        {TextType::Date, "1994-13-01", nullptr},
        {TextType::Date, "04/03", nullptr},
        {TextType::Date, "04/03/199x", nullptr},
        {TextType::Time, "13:45:07", "13:45:07"},
        {TextType::Time, "9:05", "09:05:00"},
        {TextType::Time, "01:02:03.25", "01:02:03.25"},
        {TextType::Time, "12:00:00 AM", "00:00:00"},
        {TextType::Time, "1:30:00 pm", "13:30:00"},
        {TextType::Time, "24:00:00", nullptr},
        {TextType::Time, "10:60", nullptr},
        {TextType::Time, "13:00 PM", nullptr},
        {TextType::Timestamp, "04/03/1994 13:45:07", "1994-04-03 13:45:07"},
        {TextType::Timestamp, "1994-04-03T13:45:07.5", "1994-04-03 13:45:07.5"},
        {TextType::Timestamp, "04/03/1994", "1994-04-03 00:00:00"},
        {TextType::Timestamp, "04/03/1994 25:00", nullptr},
        {TextType::Bool, "T", "true"},
        {TextType::Bool, "false", "false"},
        {TextType::Bool, "Yes", "true"},
        {TextType::Bool, "0", "false"},
        {TextType::Bool, "maybe", nullptr},
        {TextType::Number, "-32768", "-32768"},
        {TextType::Number, "+12", "12"},
        {TextType::Number, "32768", nullptr},
        {TextType::Number, "12.00", "12"},
        {TextType::Number, "12.5", nullptr},
        {TextType::LongInt, "2147483647", "2147483647"},
        {TextType::LongInt, "-2147483649", nullptr},
        {TextType::LongInt, "1e3", "1000"},
        {TextType::LongInt, "abc", nullptr},
        {TextType::Float, "3.25", "3.25"},
        {TextType::Float, "3,25", "3.25"},
        {TextType::Float, "-1.5e-3", "-0.0015"},
        {TextType::Float, "1,234.5", nullptr},
        {TextType::Float, "1.2.3", nullptr},
        {TextType::Char, "  as is  ", "  as is  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(formats::text::textTypeName(c.type)) + " \"" + c.text + "\"");
        auto v = parseValue(c.type, c.text);
        if (!c.expected) {
            // The streamed text is evaluated only when the check fails, which is when v holds a
            // value, so an empty result is not dereferenced here.
            EXPECT_FALSE(v.has_value()) << v->AsString();
        } else {
            // ASSERT, because the next line dereferences v. A failure leaves the whole test, so
            // the rows after it do not run.
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(v->AsString(), c.expected);
        }
    }
}

TEST(TextValues, WritesMonthDayYearDatesAndReadsBackWhatItWrites) {
    db::Date d{1994, 4, 3};
    EXPECT_EQ(formatValue(TextType::Date, db::Value::date(d), 10, 0), "04/03/1994");
    // The year is padded to four digits. Written as 33 it would come back as a two-digit year,
    // which the last check of this test guards against.
    EXPECT_EQ(formatValue(TextType::Date, db::Value::date({33, 1, 2}), 10, 0), "01/02/0033");
    // The last part is in microseconds: 120000 is 0.12 seconds, and the text below drops the
    // trailing zeros.
    db::Timestamp ts{d, db::Time::fromParts(7, 8, 9, 120000)};
    std::string text = formatValue(TextType::Timestamp, db::Value::timestamp(ts), 0, 0);
    EXPECT_EQ(text, "04/03/1994 07:08:09.12");
    // Reading the text back must give an equal timestamp, fraction included.
    EXPECT_EQ(parseValue(TextType::Timestamp, text)->timestampValue(), ts);
    // A year below 100 must not be taken for a two-digit year when read back.
    EXPECT_EQ(parseValue(TextType::Date, "01/02/0033")->dateValue(), (db::Date{33, 1, 2}));
}

TEST(TextValues, FormatsNumbersAndBooleansByTheFieldsDeclaration) {
    // The last argument is the number of decimals. With 2 the value is padded to 2.50; with 0, as
    // in the next two checks, the value keeps the digits it has instead of being rounded to a
    // whole number.
    EXPECT_EQ(formatValue(TextType::Float, db::Value::real(2.5), 10, 2), "2.50");
    EXPECT_EQ(formatValue(TextType::Float, db::Value::real(0.1), 10, 0), "0.1");
    EXPECT_EQ(formatValue(TextType::Float, db::Value::decimal(*db::Decimal::parse("12.75")), 10, 0), "12.75");
    // A real goes into a whole-number field when it has no fraction; the next test shows 1.5
    // refused.
    EXPECT_EQ(formatValue(TextType::LongInt, db::Value::real(42.0), 11, 0), "42");
    // The width chooses the spelling: one character leaves room for T only, while a width of 0
    // gives the full word.
    EXPECT_EQ(formatValue(TextType::Bool, db::Value::boolean(true), 1, 0), "T");
    EXPECT_EQ(formatValue(TextType::Bool, db::Value::boolean(false), 0, 0), "False");
}

// Formatting throws rather than writing something that would read back as a different value.
TEST(TextValues, RefusesValuesThatDoNotFitTheType) {
    struct Case {
        TextType type;
        db::Value value;
    };
    // 40000 is past the 16-bit limit of Number and 1LL << 40 past the 32-bit limit of LongInt. A
    // boolean takes no integer 2. A time has no date to write, and a timestamp at one o'clock
    // would lose its hour in a Date field.
    const Case cases[] = {
        {TextType::Number, db::Value::integer(40000)},
        {TextType::LongInt, db::Value::integer(1LL << 40)},
        {TextType::LongInt, db::Value::real(1.5)},
        {TextType::Float, db::Value::string("abc")},
        {TextType::Bool, db::Value::integer(2)},
        {TextType::Date, db::Value::time(db::Time::fromParts(1, 2, 3))},
        {TextType::Date, db::Value::timestamp({{2000, 1, 1}, db::Time::fromParts(1, 0, 0)})},
        {TextType::Char, db::Value::blob("\x01\x02")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(formats::text::textTypeName(c.type)) + " " + c.value.AsString());
        EXPECT_THROW(formatValue(c.type, c.value, 10, 0), std::invalid_argument);
    }
}

}  // namespace
