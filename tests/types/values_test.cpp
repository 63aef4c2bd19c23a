/*
 * Pins down how the db value types parse, print, compare, convert and do arithmetic, with literals
 * as the expected results. The tests share no state, and several walk a local table whose rows
 * name themselves in the failure message. Decimals are checked mainly through toString(), because
 * compare() treats 1.5 and 1.50 as equal and would miss a lost scale. Refused text shows up as an
 * empty result, which is why a successful parse is asserted or taken for granted before it is
 * dereferenced. The Value tests build expectations with Decimal::parse and the last Decimal test
 * reads its operands with ParseNumberText, so one parsing failure can surface in several tests.
 */
#include <gtest/gtest.h>

#include "types/field_type.h"
#include "types/value.h"
#include "types/number_text.h"

using namespace db;

// The array is indexed by the enumerators, so a name added or dropped in the middle shifts the
// ones after it. Checks spread along the enumeration catch such a shift, and the loop catches
// blank entries.
TEST(FieldTypeText, HasTheTwentyThreeNamesInEnumerationOrder) {
    EXPECT_STREQ(FieldTypeText[ftUnknown], "Unknown");
    EXPECT_STREQ(FieldTypeText[ftBCD], "BCD");
    EXPECT_STREQ(FieldTypeText[ftDateTime], "DateTime");
    EXPECT_STREQ(FieldTypeText[ftAutoInc], "AutoInc");
    EXPECT_STREQ(FieldTypeText[ftParadoxOle], "ParadoxOle");
    EXPECT_STREQ(FieldTypeText[ftCursor], "Cursor");
    for (const char* text : FieldTypeText) EXPECT_NE(std::string(text), "");
}

// The scale comes from the text and survives printing: "12.50" keeps its zero, and "-0.00" loses
// the sign but keeps two decimals. Leading zeros and a plus sign are dropped, and a bare ".5"
// gains a zero before the point.
TEST(Decimal, ParsesAndPrintsExactly) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"0", "0"},         {"-0.00", "0.00"},     {"12.50", "12.50"}, {"+7", "7"},
        {".5", "0.5"},      {"5.", "5"},           {"-000123.4", "-123.4"},
        {"123456789012345678901234567890.123456789", "123456789012345678901234567890.123456789"},
    };
    for (const auto& c : cases) {
        auto d = Decimal::parse(c.in);
        // ASSERT rather than EXPECT, since the next line dereferences d. A failure ends the test,
        // so later rows are not tried.
        ASSERT_TRUE(d) << c.in;
        EXPECT_EQ(d->toString(), c.out) << c.in;
    }
    // This parser is strict: the exponent and the leading blank refused here are accepted by
    // ParseNumberText.
    for (const char* bad : {"", "-", ".", "1.2.3", "1e5", "12a", " 1"}) EXPECT_FALSE(Decimal::parse(bad)) << bad;
}

TEST(Decimal, RoundsHalfAwayFromZeroAndCompares) {
    EXPECT_EQ(Decimal::parse("2.345")->rescaled(2).toString(), "2.35");
    EXPECT_EQ(Decimal::parse("-2.345")->rescaled(2).toString(), "-2.35");
    // The carry runs through every digit and lengthens the number: 9.995 becomes 999 hundredths
    // plus one, 1000, printed as 10.00.
    EXPECT_EQ(Decimal::parse("9.995")->rescaled(2).toString(), "10.00");
    EXPECT_EQ(Decimal::parse("1.5")->rescaled(3).toString(), "1.500");
    EXPECT_EQ(compare(*Decimal::parse("1.50"), *Decimal::parse("1.5")), 0);
    // With two negatives the larger magnitude is the smaller number, so the magnitude comparison
    // has to be reversed.
    EXPECT_LT(compare(*Decimal::parse("-3"), *Decimal::parse("-2.9")), 0);
    EXPECT_GT(compare(*Decimal::parse("10"), *Decimal::parse("9.99")), 0);
    EXPECT_EQ(Decimal::fromScaled(-12345, 2).toString(), "-123.45");
    // toScaled(4) gives the value times 10^4 as an integer: -123.45 becomes -1234500, two zeros
    // more than its own scale needs.
    EXPECT_EQ(*Decimal::parse("-123.45")->toScaled(4), -1234500);
    EXPECT_EQ(Decimal::parse("9223372036854775807")->toInt64(), INT64_MAX);
    // One above INT64_MAX yields an empty result instead of wrapping or clamping.
    EXPECT_FALSE(Decimal::parse("9223372036854775808")->toInt64());
}

TEST(Date, JulianDayRoundTripsAcrossTheCalendar) {
    EXPECT_EQ((Date{1970, 1, 1}).toJulianDay(), 2440588);
    EXPECT_EQ((Date{1, 1, 1}).toJulianDay(), 1721426);
    EXPECT_EQ((Date{2000, 2, 29}).toJulianDay() + 1, (Date{2000, 3, 1}).toJulianDay());
    // The range runs from 0001-01-01 to 9999-12-31. A stride of 997 days, not a whole number of
    // weeks or years, lands on varied months and days while testing only some 3,660 dates.
    for (std::int64_t jd = 1721426; jd <= 5373484; jd += 997) {
        Date d = Date::fromJulianDay(jd);
        ASSERT_TRUE(d.isValid()) << jd;
        ASSERT_EQ(d.toJulianDay(), jd);
    }
    // 1900 is divisible by 100 but not by 400, so it has no 29 February, unlike 2000 above.
    EXPECT_FALSE((Date{1900, 2, 29}).isValid());
    EXPECT_FALSE(Date::parse("2023-02-30"));
    EXPECT_EQ(Date::parse("2024-02-29")->toString(), "2024-02-29");
}

TEST(TimeAndTimestamp, TextFormsDropZeroFractions) {
    EXPECT_EQ(Time::fromParts(13, 5, 9).toString(), "13:05:09");
    // The last argument is microseconds: 250000 is a quarter second, and its trailing zeros are
    // cut to give ".25".
    EXPECT_EQ(Time::fromParts(0, 0, 1, 250000).toString(), "00:00:01.25");
    EXPECT_EQ(Time::parse("23:59:59.5")->micros, Time::fromParts(23, 59, 59, 500000).micros);
    EXPECT_FALSE(Time::parse("24:00:00"));
    // Input may separate date and time with a T; output uses a space.
    auto ts = Timestamp::parse("1999-12-31T23:59:58");
    ASSERT_TRUE(ts);
    EXPECT_EQ(ts->toString(), "1999-12-31 23:59:58");
}

TEST(Value, KeepsIntegersAndDecimalsExactAndConverts) {
    Value big = Value::integer(INT64_MAX);
    EXPECT_EQ(big.AsInteger(), INT64_MAX);
    EXPECT_EQ(big.AsString(), "9223372036854775807");
    // A null value converts to 0 without throwing, so callers who must tell null from zero need
    // isNull().
    EXPECT_EQ(Value().AsInteger(), 0);
    EXPECT_TRUE(Value().isNull());
    // These 19 significant digits are more than a double can hold, so a detour through floating
    // point would change the text.
    EXPECT_EQ(Value::decimal(*Decimal::parse("12345678901234567.89")).AsString(), "12345678901234567.89");
    EXPECT_EQ(Value::real(0.1).AsString(), "0.1");
    EXPECT_EQ(Value::boolean(true).AsString(), "true");
    // The explicit length is needed because the first byte is zero and would otherwise end the
    // string. Blobs print as two hex digits per byte.
    EXPECT_EQ(Value::blob(std::string("\x00\xff", 2)).AsString(), "00ff");
    EXPECT_EQ(Value::string("42").AsInteger(), 42);
    EXPECT_THROW(Value::string("4x").AsInteger(), std::invalid_argument);
    // Equality does not convert between kinds, even where AsInteger() would give the same number.
    EXPECT_NE(Value::string("1"), Value::integer(1));
    EXPECT_EQ(Value::date({2001, 2, 3}), Value::date({2001, 2, 3}));
}

// Short values live in a 64-bit integer and long ones as digits: results must not depend on it.
TEST(Decimal, AgreesAcrossShortAndLongValues) {
    // Strictly ascending and free of equal values, so the positions i and j alone give the
    // expected comparison. Neighbours such as 9999999999999999999 and 10000000000000000000
    // straddle the change from short to long form.
    const char* ordered[] = {
        "-123456789012345678901234.5", "-9999999999999999999", "-1.5", "-0.001", "0", "0.0005", "0.001",
        "1", "1.000000000000000000001", "9999999999999999999", "10000000000000000000", "10000000000000000000.01",
    };
    for (std::size_t i = 0; i < std::size(ordered); ++i) {
        auto a = Decimal::parse(ordered[i]);
        ASSERT_TRUE(a) << ordered[i];
        EXPECT_EQ(a->toString(), ordered[i]);
        for (std::size_t j = 0; j < std::size(ordered); ++j) {
            auto b = Decimal::parse(ordered[j]);
            EXPECT_EQ(compare(*a, *b), i < j ? -1 : (i == j ? 0 : 1)) << ordered[i] << " vs " << ordered[j];
        }
    }
    EXPECT_EQ(Decimal::parse("9999999999999999999")->rescaled(2).toString(), "9999999999999999999.00");
    // Rounding carries through a run of nines, and the unscaled result is 10^19, past the short
    // form.
    EXPECT_EQ(Decimal::parse("99999999999999999.995")->rescaled(2).toString(), "100000000000000000.00");
    EXPECT_EQ(Decimal::parse("12345678901234567890.5")->rescaled(0).toString(), "12345678901234567891");
    // The magnitude of INT64_MIN is 2^63, one more than a signed 64-bit integer holds, so it
    // cannot simply be negated in that type.
    EXPECT_EQ(Decimal::fromInteger(INT64_MIN).toString(), "-9223372036854775808");
    EXPECT_EQ(Decimal::fromInteger(INT64_MIN).toInt64(), INT64_MIN);
    EXPECT_FALSE(Decimal::parse("1.5")->toInt64());
    EXPECT_EQ(Decimal::parse("-0.000")->toString(), "0.000");
    // Precision counts the zero before the point: two decimals plus one integer digit.
    EXPECT_EQ(Decimal::parse("0.05")->precision(), 3);
    EXPECT_EQ(Decimal::parse("1234.5")->toDouble(), 1234.5);
    EXPECT_EQ(Decimal::parse("0.1")->toDouble(), 0.1);
    EXPECT_EQ(Decimal::parse("12345678901234567890.5")->toDouble(), 12345678901234567890.5);
}

// A reader refills one Decimal per field: assign must give what parse gives, whatever the
// decimal held before (short or long), and leave it alone when the text is refused.
TEST(Decimal, AssignInPlaceMatchesParse) {
    const char* texts[] = {"0", "-0", "+5", "007", "-0.50", ".5", "5.", "-.5",
                           "123456789012345678",     // 18 digits: the in-place form
                           "-1234567890123456789",   // 19
                           "12345678901234567890",   // 20
                           "000000000000000000001",  // leading zeros do not count
                           "0.000000000000000001", "99999999999999999.99", "9999999999999999999.5"};
    const char* refused[] = {"", "-", ".", "+.", "1.2.3", "1e5", " 1", "1 ", "--1", "12,5"};
    // A zero, a short negative with a scale and a long value: a sign, scale or digit left over
    // from any of them would show in the result.
    for (const char* before : {"0", "-3.25", "123456789012345678901.5"}) {
        for (const char* text : texts) {
            Decimal d = *Decimal::parse(before);
            ASSERT_TRUE(d.assign(text)) << text;
            const Decimal expected = *Decimal::parse(text);
            EXPECT_EQ(d.toString(), expected.toString()) << before << " <- " << text;
            // Checked apart from compare(), which ignores trailing zeros.
            EXPECT_EQ(d.scale(), expected.scale()) << text;
            EXPECT_EQ(d.isNegative(), expected.isNegative()) << text;
            EXPECT_EQ(compare(d, expected), 0) << text;
        }
        for (const char* text : refused) {
            Decimal d = *Decimal::parse(before);
            EXPECT_FALSE(d.assign(text)) << text;
            EXPECT_EQ(d.toString(), Decimal::parse(before)->toString()) << text;
        }
    }
}

TEST(Decimal, SetScaledAndTheSmallMagnitude) {
    Decimal d = *Decimal::parse("123456789012345678901.5");
    // Arguments are sign, unscaled magnitude and scale. Starting from a long value also shows that
    // its old digits are dropped.
    d.setScaled(true, 0, 2);
    EXPECT_EQ(d.toString(), "0.00");  // no negative zero
    EXPECT_FALSE(d.isNegative());
    d.setScaled(true, 12345, 3);
    EXPECT_EQ(d.toString(), "-12.345");
    std::uint64_t magnitude = 0;
    EXPECT_TRUE(d.smallMagnitude(magnitude));
    EXPECT_EQ(magnitude, 12345u);
    // 10^19 would still fit an unsigned 64-bit integer, whose maximum is about 1.8 * 10^19, so the
    // short form ends before the type does.
    d.setScaled(false, 10'000'000'000'000'000'000ULL, 1);  // 10^19: past the 64-bit form
    EXPECT_EQ(d.toString(), "1000000000000000000.0");
    EXPECT_FALSE(d.smallMagnitude(magnitude));
    EXPECT_EQ(compare(d, *Decimal::parse("1000000000000000000")), 0);
}

TEST(Value, SettersChangeTheKindOrWriteInPlace) {
    Value v = Value::string("abc");
    v.setInteger(-4);
    EXPECT_EQ(v, Value::integer(-4));
    v.setInteger(9);
    EXPECT_EQ(v, Value::integer(9));
    // The call itself changes v from an integer to a string, and writes through the returned
    // reference land in v.
    EXPECT_EQ(v.stringSlot(), "");  // a fresh, empty text
    v.stringSlot() = "long enough to live on the heap, not in the string";
    v.stringSlot().assign("xy");
    EXPECT_EQ(v, Value::string("xy"));
    v.setBoolean(true);
    EXPECT_EQ(v, Value::boolean(true));
    v.setDate({2024, 2, 29});
    EXPECT_EQ(v, Value::date({2024, 2, 29}));
    v.setFloat(0.5);
    EXPECT_EQ(v, Value::real(0.5));
    // As with the string slot, asking for the decimal slot of another kind switches v to a zero
    // decimal ready to be filled.
    EXPECT_TRUE(v.decimalSlot().isZero());
    v.decimalSlot().setScaled(false, 125, 2);
    EXPECT_EQ(v, Value::decimal(*Decimal::parse("1.25")));
    v.setNull();
    EXPECT_TRUE(v.isNull());
}

TEST(Date, ValidityAcrossMonthsAndLeapYears) {
    struct Case {
        Date date;
        bool valid;
    } cases[] = {{{2024, 2, 29}, true},  {{2023, 2, 29}, false}, {{2000, 2, 29}, true},  {{1900, 2, 29}, false},
                 {{2023, 2, 28}, true},  {{2023, 4, 31}, false}, {{2023, 12, 31}, true}, {{2023, 13, 1}, false},
                 {{2023, 0, 1}, false},  {{2023, 1, 0}, false},  {{1, 1, 1}, true},      {{0, 12, 31}, false},
                 {{9999, 12, 31}, true}, {{10000, 1, 1}, false}, {{-4, 2, 29}, false}};
    // Years run from 1 to 9999, so year 0, negative years and 10000 are invalid even when month
    // and day are fine.
    for (const auto& c : cases)
        EXPECT_EQ(c.date.isValid(), c.valid) << c.date.year << "-" << int(c.date.month) << "-" << int(c.date.day);
}

// The exponent moves the point in the digits: 0.0012e2 has scale 4 - 2 = 2 and gives 0.12. Zeros
// written without an exponent stay, as in "-0.50", while "1.0e-05" drops its spare one. An
// exponent of 2000 is refused, though 300 is accepted below.
TEST(NumberText, ParsesEveryNotationExactly) {
    struct Case {
        const char* text;
        const char* value;  // nullptr: not a number
    } cases[] = {
        {"12", "12"},          {"-0.50", "-0.50"},     {".5", "0.5"},       {"5.", "5"},
        {" +7 ", "7"},         {"1e14", "100000000000000"}, {"1E-5", "0.00001"}, {"1.0e-05", "0.00001"},
        {"-1.5E+3", "-1500"},  {"0.0012e2", "0.12"},   {"0.00", "0.00"},    {"-0e5", "0"},
        {"1e", nullptr},       {"e5", nullptr},        {"abc", nullptr},    {"1.2.3", nullptr},
        {"", nullptr},         {"1e2000", nullptr},    {"--1", nullptr},
    };
    for (const auto& c : cases) {
        auto d = db::ParseNumberText(c.text);
        if (!c.value) {
            EXPECT_FALSE(d) << c.text;
            continue;
        }
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->toString(), c.value) << c.text;
    }
    // An exponent keeps every digit it implies.
    auto big = db::ParseNumberText("1.5E+300");
    ASSERT_TRUE(big);
    // 1.5E+300 is 15 * 10^299, hence 299 zeros after the two digits.
    EXPECT_EQ(big->toString(), "15" + std::string(299, '0'));
}

TEST(NumberText, ComparesNumbersExactlyAndBeforeOtherText) {
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {
        {"5", "5.00", 0},       {"990", "990.0001", -1},        {"-5", "-0.75", -1},
        {"1e3", "999.9999", 1}, {"0.1", "0.10000000000000001", -1}, {"-0", "0.0", 0},
        {"1.5e+300", "922337203685477.5807", 1}, {"-922337203685477.5807", "-922337203685477.5806", -1},
        {"12", "abc", -1},      {"abc", "abd", -1},             {"abc", "abc", 0},
    };
    // Swapping the operands must flip the sign. The pair 0.1 and 0.10000000000000001 reads as the
    // same double, so it passes only if digits are compared.
    for (const auto& c : cases) {
        EXPECT_EQ(db::CompareNumberTexts(c.a, c.b), c.order) << c.a << " " << c.b;
        EXPECT_EQ(db::CompareNumberTexts(c.b, c.a), -c.order) << c.b << " " << c.a;
    }
}

TEST(Decimal, AddsAndSubtractsExactlyAtAnySize) {
    struct Case {
        const char *a, *b, *sum, *difference;
    } cases[] = {
        {"0.10", "0.2", "0.30", "-0.10"},
        {"-5", "5.00", "0.00", "-10.00"},
        {"9999999999999999999", "1", "10000000000000000000", "9999999999999999998"},
        {"922337203685477.5807", "-922337203685477.5807", "0.0000", "1844674407370955.1614"},
        {"1", "0.0000000000000000000000001", "1.0000000000000000000000001", "0.9999999999999999999999999"},
        {"-123456789012345678901234567890.5", "-0.5", "-123456789012345678901234567891.0", "-123456789012345678901234567890.0"},
    };
    // Results take the larger scale of the two operands, and a zero result has no sign: -5 + 5.00
    // gives 0.00. Doubling 922337203685477.5807 gives the unscaled value 2^64 - 2, beyond a signed
    // 64-bit integer.
    for (const auto& c : cases) {
        Decimal a = *db::ParseNumberText(c.a), b = *db::ParseNumberText(c.b);
        EXPECT_EQ((a + b).toString(), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ((a - b).toString(), c.difference) << c.a << " - " << c.b;
    }
}
