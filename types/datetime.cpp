/*
 * Converts dates, times and timestamps to and from fixed-position text, and dates to and from
 * Julian day numbers. Parsing checks both shape and range and returns nullopt on failure, while
 * formatting and day-number conversion take the stored fields as they are. Timestamp adds only the
 * separator and leaves the two halves to Date and Time.
 */
#include "types/datetime.h"

#include <charconv>
#include <cstdio>

namespace db {

namespace {

// Reads exactly `width` digits at `pos`.
bool readDigits(std::string_view s, std::size_t pos, std::size_t width, int& out) {
    // Checked before any character is read, so text that is too short fails instead of being read
    // past its end. On failure `out` may hold a partial number.
    if (pos + width > s.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

}  // namespace

// Civil-from-days and days-from-civil after H. Hinnant's public-domain algorithms.
std::int64_t Date::toJulianDay() const {
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before. For 2024-03-01, y is 2024, era 5, yoe 24, doy 0 and doe 8766, giving 19783
    // days since 1970 and Julian day 2460371.
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    // Division truncates toward zero, so negative years are shifted by 399 first to round down and
    // keep yoe within 0 to 399.
    std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    std::int64_t yoe = y - era * 400;
    std::int64_t mp = (month + 9) % 12;
    // Gives the days before month mp, counted from March: 0, 31, 61 and so on, following the 31
    // and 30 day pattern without a table.
    std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    std::int64_t daysSince1970 = era * 146097 + doe - 719468;
    return daysSince1970 + 2440588;
}

Date Date::fromJulianDay(std::int64_t jdn) {
    std::int64_t z = jdn - 2440588 + 719468;
    // Rounds down for negative day counts too, so doe stays within 0 to 146096.
    std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    std::int64_t doe = z - era * 146097;
    // Takes out the leap days before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999, which gives year 399 rather than 400.
    std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    std::int64_t y = yoe + era * 400;
    std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    std::int64_t mp = (5 * doy + 2) / 153;
    std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    // Months 0 to 9 are March to December; 10 and 11 are January and February, which belong to the
    // next calendar year, hence the added 1 below.
    std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    Date out;
    out.year = static_cast<std::int32_t>(y + (m <= 2 ? 1 : 0));
    out.month = static_cast<std::uint8_t>(m);
    out.day = static_cast<std::uint8_t>(d);
    return out;
}

bool Date::toChars(char (&out)[10]) const {
    // Beyond four digits the fixed ten characters would not hold the year. On false, `out` is left
    // untouched; on true it has no terminating zero.
    if (year < 0 || year > 9999) return false;
    // Formatted by hand: dates are written once per row on every scan.
    out[0] = static_cast<char>('0' + year / 1000);
    out[1] = static_cast<char>('0' + year / 100 % 10);
    out[2] = static_cast<char>('0' + year / 10 % 10);
    out[3] = static_cast<char>('0' + year % 10);
    out[4] = '-';
    out[5] = static_cast<char>('0' + month / 10);
    out[6] = static_cast<char>('0' + month % 10);
    out[7] = '-';
    out[8] = static_cast<char>('0' + day / 10);
    out[9] = static_cast<char>('0' + day % 10);
    return true;
}

std::string Date::toString() const {
    char text[10];
    if (toChars(text)) return std::string(text, sizeof text);
    char buf[24];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
    return buf;
}

std::optional<Date> Date::parse(std::string_view text) {
    int y, m, d;
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    if (!readDigits(text, 0, 4, y) || !readDigits(text, 5, 2, m) || !readDigits(text, 8, 2, d)) return std::nullopt;
    // Two digits give at most 99, so the casts lose nothing. isValid then rejects the rest, such
    // as month 13, 30 February or year 0000.
    Date out{y, static_cast<std::uint8_t>(m), static_cast<std::uint8_t>(d)};
    if (!out.isValid()) return std::nullopt;
    return out;
}

Time Time::fromParts(int h, int m, int s, int us) {
    // Widening the hours first keeps the arithmetic in 64 bits: 09:30 is already 34,200,000,000
    // microseconds. The parts are not range-checked.
    return Time{((static_cast<std::int64_t>(h) * 60 + m) * 60 + s) * 1'000'000LL + us};
}

std::string Time::toString() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", hour(), minute(), second());
    std::string out = buf;
    // A nonzero fraction has a nonzero digit among its six, so the trimming loop stops before the
    // point: 250000 becomes ".25".
    if (int us = microsecond(); us != 0) {
        std::snprintf(buf, sizeof buf, ".%06d", us);
        std::string frac = buf;
        while (frac.back() == '0') frac.pop_back();
        out += frac;
    }
    return out;
}

std::optional<Time> Time::parse(std::string_view text) {
    int h, m, s = 0;
    if (text.size() < 5 || text[2] != ':') return std::nullopt;
    if (!readDigits(text, 0, 2, h) || !readDigits(text, 3, 2, m)) return std::nullopt;
    std::size_t pos = 5;
    if (pos < text.size()) {
        if (text[pos] != ':' || !readDigits(text, pos + 1, 2, s)) return std::nullopt;
        pos += 3;
    }
    int us = 0;
    if (pos < text.size()) {
        if (text[pos] != '.') return std::nullopt;
        // The first fraction digit is worth 100000 microseconds, so ".25" gives 200000 + 50000.
        // After six digits the scale is 0: further digits are still checked but add nothing, which
        // truncates rather than rounds.
        int scale = 100000;
        for (++pos; pos < text.size(); ++pos) {
            char c = text[pos];
            if (c < '0' || c > '9') return std::nullopt;
            us += (c - '0') * scale;
            scale /= 10;
        }
    }
    // Hour 24 and second 60 are both refused, which keeps the result below one full day.
    if (h > 23 || m > 59 || s > 59) return std::nullopt;
    return fromParts(h, m, s, us);
}

std::string Timestamp::toString() const { return date.toString() + " " + time.toString(); }

std::optional<Timestamp> Timestamp::parse(std::string_view text) {
    // A date alone is accepted and means midnight.
    if (text.size() == 10) {
        auto d = Date::parse(text);
        if (!d) return std::nullopt;
        return Timestamp{*d, Time{}};
    }
    // Sixteen characters are a date, a separator and the shortest time, HH:MM.
    if (text.size() < 16 || (text[10] != ' ' && text[10] != 'T')) return std::nullopt;
    auto d = Date::parse(text.substr(0, 10));
    auto t = Time::parse(text.substr(11));
    if (!d || !t) return std::nullopt;
    return Timestamp{*d, *t};
}

}  // namespace db
