#include "db/drivers/local/decimal_sql.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string_view>

#include "db/sqlhost/sqlite_handle.h"
#include "types/number_text.h"
#include "types/value.h"

namespace db::local {

namespace {

int compareDecimalTexts(void*, int n1, const void* a, int n2, const void* b) {
    return CompareNumberTexts(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(n1)),
                              std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(n2)));
}

// The running sum of sum(), total() and avg(). Decimal text is added as the exact decimal it
// writes, so that the one rounding is the result's: SQLite's own sum() adds doubles, and ten
// times 0.10 is then 0.9999999999999999. Otherwise it follows SQLite: a sum of integers only is
// an integer (and fails when it overflows), anything else makes it a double, text that is no
// number counts as its leading number or 0, and NULL is passed over.
struct Sum {
    Decimal exact;
    double special = 0;        // the sum of the infinities and NaNs, which no decimal holds
    bool hasSpecial = false;
    bool approximate = false;  // a double or a non-integer text was added
    std::int64_t count = 0;    // values added, NULLs not counted
};

// SQLite hands over zeroed memory once per group: the flag says when the Sum in it is built.
struct SumSlot {
    bool built;
    alignas(Sum) unsigned char storage[sizeof(Sum)];
};

Sum* sumOf(sqlite3_context* ctx, bool create) {
    void* p = sqlite3_aggregate_context(ctx, create ? static_cast<int>(sizeof(SumSlot)) : 0);
    if (!p) return nullptr;
    auto* slot = static_cast<SumSlot*>(p);
    if (!slot->built) {
        if (!create) return nullptr;
        new (slot->storage) Sum();
        slot->built = true;
    }
    return std::launder(reinterpret_cast<Sum*>(slot->storage));
}

void addDouble(Sum& s, double d, int sign) {
    s.approximate = true;
    if (!std::isfinite(d)) {
        s.hasSpecial = true;
        s.special += sign * d;
        return;
    }
    if (auto exact = ParseNumberText(FormatDouble(d))) s.exact = sign > 0 ? s.exact + *exact : s.exact - *exact;
}

void add(sqlite3_context* ctx, sqlite3_value* v, int sign) {
    if (sqlite3_value_type(v) == SQLITE_NULL) return;
    Sum* s = sumOf(ctx, true);
    if (!s) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    s->count += sign;
    auto addExact = [&](const Decimal& d) { s->exact = sign > 0 ? s->exact + d : s->exact - d; };
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: addExact(Decimal::fromInteger(sqlite3_value_int64(v))); return;
        case SQLITE_FLOAT: addDouble(*s, sqlite3_value_double(v), sign); return;
        case SQLITE_TEXT: {
            std::string_view text(reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<std::size_t>(sqlite3_value_bytes(v)));
            if (auto exact = ParseNumberText(text)) {
                // Digits alone are an integer to SQLite; a point or an exponent makes a double.
                const bool integral = text.find_first_of(".eE") == std::string_view::npos && exact->toInt64();
                if (!integral) s->approximate = true;
                addExact(*exact);
                return;
            }
            addDouble(*s, sqlite3_value_double(v), sign);
            return;
        }
        default: addDouble(*s, sqlite3_value_double(v), sign); return;
    }
}

void step(sqlite3_context* ctx, int, sqlite3_value** argv) { add(ctx, argv[0], 1); }
void inverse(sqlite3_context* ctx, int, sqlite3_value** argv) { add(ctx, argv[0], -1); }

double asDouble(const Sum& s) { return s.hasSpecial ? s.special + s.exact.toDouble() : s.exact.toDouble(); }

void sumValue(sqlite3_context* ctx) {
    Sum* s = sumOf(ctx, false);
    if (!s || s->count <= 0) {
        sqlite3_result_null(ctx);
        return;
    }
    if (s->approximate || s->hasSpecial) {
        sqlite3_result_double(ctx, asDouble(*s));
        return;
    }
    if (auto i = s->exact.toInt64()) sqlite3_result_int64(ctx, *i);
    else sqlite3_result_error(ctx, "integer overflow", -1);
}

void totalValue(sqlite3_context* ctx) {
    Sum* s = sumOf(ctx, false);
    sqlite3_result_double(ctx, s ? asDouble(*s) : 0.0);
}

void avgValue(sqlite3_context* ctx) {
    Sum* s = sumOf(ctx, false);
    if (!s || s->count <= 0) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_double(ctx, asDouble(*s) / static_cast<double>(s->count));
}

// The running sum holds a Decimal, whose digits of a long value live on the heap.
void destroyAndFinal(sqlite3_context* ctx, void (*value)(sqlite3_context*)) {
    value(ctx);
    if (Sum* s = sumOf(ctx, false)) {
        s->~Sum();
        static_cast<SumSlot*>(sqlite3_aggregate_context(ctx, 0))->built = false;
    }
}
void sumFinal(sqlite3_context* ctx) { destroyAndFinal(ctx, sumValue); }
void totalFinal(sqlite3_context* ctx) { destroyAndFinal(ctx, totalValue); }
void avgFinal(sqlite3_context* ctx) { destroyAndFinal(ctx, avgValue); }

}  // namespace

void RegisterDecimalSql(sqlite3* db) {
    // Without them sums would silently go through doubles: a refusal fails the connection.
    const auto check = [db](int rc) {
        if (rc != SQLITE_OK) sqlite::Fail(db);
    };
    check(sqlite3_create_collation_v2(db, "DECIMAL", SQLITE_UTF8, nullptr, compareDecimalTexts, nullptr));
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    check(sqlite3_create_window_function(db, "sum", 1, flags, nullptr, step, sumFinal, sumValue, inverse, nullptr));
    check(sqlite3_create_window_function(db, "total", 1, flags, nullptr, step, totalFinal, totalValue, inverse, nullptr));
    check(sqlite3_create_window_function(db, "avg", 1, flags, nullptr, step, avgFinal, avgValue, inverse, nullptr));
}

}  // namespace db::local
