// Calendar values of the proleptic Gregorian calendar, with the day-number conversions that the
// file formats store (Julian day numbers, days since 1 Jan 0001).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace db {

struct Date {
    std::int32_t year = 1;
    std::uint8_t month = 1;
    std::uint8_t day = 1;

    // Inline: readers check every date they decode.
    bool isValid() const {
        static constexpr std::uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
        if (day <= kDays[month - 1]) return true;
        return month == 2 && day == 29 && (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0));
    }
    // Julian day number (noon-based, integral): 2440588 is 1970-01-01.
    std::int64_t toJulianDay() const;
    static Date fromJulianDay(std::int64_t jdn);
    // YYYY-MM-DD; parse also accepts that form only.
    std::string toString() const;
    // toString()'s text written into `out`, for a year of four digits (0-9999); false for
    // another year. For the hot paths that format a date per row.
    bool toChars(char (&out)[10]) const;
    static std::optional<Date> parse(std::string_view text);
    friend auto operator<=>(const Date&, const Date&) = default;
};

struct Time {
    std::int64_t micros = 0;  // since midnight, 0 .. 86'399'999'999

    int hour() const { return static_cast<int>(micros / 3'600'000'000LL); }
    int minute() const { return static_cast<int>(micros / 60'000'000LL % 60); }
    int second() const { return static_cast<int>(micros / 1'000'000LL % 60); }
    int microsecond() const { return static_cast<int>(micros % 1'000'000LL); }
    static Time fromParts(int h, int m, int s, int us = 0);
    // HH:MM:SS, with a fraction only when it is not zero (trailing zeros dropped).
    std::string toString() const;
    static std::optional<Time> parse(std::string_view text);
    friend auto operator<=>(const Time&, const Time&) = default;
};

struct Timestamp {
    Date date;
    Time time;

    // YYYY-MM-DD HH:MM:SS[.ffffff]; parse also accepts a 'T' between the two.
    std::string toString() const;
    static std::optional<Timestamp> parse(std::string_view text);
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;
};

}  // namespace db
