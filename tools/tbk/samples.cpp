/*
 * Builds the demonstration data in one directory: an SQLite shop database, a "demo" directory of
 * table files, and an aliases.ini that names both. WriteSamples sets the order, and the
 * directories must exist before the database is created. One generator feeds customers, products
 * and orders in turn, so an added or removed draw shifts the values that follow it.
 */
#include "tools/tbk/samples.h"

#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "types/scope_guard.h"
#include "tools/tbk/sample_tables.h"

namespace tbk {

namespace {

// A small linear congruential generator: the same data on every machine.
struct Random {
    unsigned long long state = 20261217;
    unsigned next(unsigned bound) {
        // Unsigned arithmetic wraps on overflow, which is what the generator relies on.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Uses the upper bits, because the low bits of such a generator repeat after short
        // periods. The result runs from 0 to bound - 1, and bound must not be 0.
        return static_cast<unsigned>((state >> 33) % bound);
    }
};

// The name lists hold 16 entries and the cities and products 8. The draws and the loop below use
// these numbers literally, so a list and its number must change together.
const char* kFirst[] = {"Ana", "Bruno", "Carla", "Diego", "Elisa", "Fabio", "Gina", "Hugo", "Iris", "Joao",
                        "Karin", "Luis", "Marta", "Nuno", "Olga", "Paulo"};
const char* kLast[] = {"Almeida", "Barros", "Costa", "Dias", "Esteves", "Ferreira", "Gomes", "Henriques",
                       "Lopes", "Martins", "Nunes", "Pereira", "Ramos", "Silva", "Teixeira", "Vieira"};
const char* kCities[] = {"Lisboa", "Porto", "Coimbra", "Braga", "Faro", "Évora", "Aveiro", "Viseu"};
const char* kProducts[] = {"Keyboard", "Mouse", "Monitor", "Cable", "Dock", "Headset", "Webcam", "Lamp"};

void exec(sqlite3* db, const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed.
        std::string message = err ? err : "unknown error";
        sqlite3_free(err);
        throw std::runtime_error("writing the sample database: " + message);
    }
}

void writeShop(const std::string& path, long rows) {
    // The CREATE statements below would fail on the tables of an earlier run. A file that does not
    // exist is no error here.
    std::filesystem::remove(path);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // A failed open usually still hands back a handle, which holds the message and has to be
        // closed. It is null when memory ran out.
        std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw std::runtime_error("cannot create " + path + ": " + message);
    }
    // Also closes when exec throws. sqlite3_close refuses while a statement is open, so each one
    // is finalized before the next is prepared.
    const db::ScopeExit closeDatabase([db] { sqlite3_close(db); });
    {
        exec(db, "PRAGMA journal_mode = OFF; PRAGMA synchronous = OFF; BEGIN;"
                 "CREATE TABLE customers (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(40) NOT NULL,"
                 " city VARCHAR(30), amount DECIMAL(10,2), born DATE, active BOOLEAN, notes TEXT);"
                 "CREATE TABLE products (code CHAR(6) PRIMARY KEY, description VARCHAR(40), price DECIMAL(8,2),"
                 " stock SMALLINT, photo BLOB);"
                 "CREATE TABLE orders (id INTEGER PRIMARY KEY, customer_id INTEGER REFERENCES customers(id),"
                 " product CHAR(6), quantity INTEGER, ordered DATETIME, total DOUBLE);"
                 "CREATE TABLE \"order notes\" (id INTEGER PRIMARY KEY, order_id INTEGER, note VARCHAR(80));"
                 "CREATE VIEW big_customers AS SELECT id, name, city, amount FROM customers WHERE amount > 500;");
        Random random;
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO customers (name, city, amount, born, active, notes) VALUES (?,?,?,?,?,?)",
                           -1, &insert, nullptr);
        for (long i = 0; i < rows; ++i) {
            std::string name = std::string(kFirst[random.next(16)]) + " " + kLast[random.next(16)];
            char amount[32], born[16];
            std::snprintf(amount, sizeof amount, "%u.%02u", random.next(2000), random.next(100));
            // The day stops at 28, so it exists in every month, and the years run from 1940 to
            // 1999.
            std::snprintf(born, sizeof born, "%04u-%02u-%02u", 1940 + random.next(60), 1 + random.next(12),
                          1 + random.next(28));
            sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
            // Rows 5, 22, 39 and so on have no city, and no city is drawn for them. Names are
            // bound as SQLITE_TRANSIENT because their buffer changes with each row; the city texts
            // last as long as the program, so SQLITE_STATIC is enough.
            if (i % 17 == 5) sqlite3_bind_null(insert, 2);
            else sqlite3_bind_text(insert, 2, kCities[random.next(8)], -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, amount, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, born, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 5, random.next(4) != 0);
            if (i % 5 == 0) sqlite3_bind_text(insert, 6, "Prefers e-mail.\r\nCall after 18:00.", -1, SQLITE_STATIC);
            else sqlite3_bind_null(insert, 6);
            sqlite3_step(insert);
            // A reset keeps the bound values, which is why a missing city or note is bound as NULL
            // explicitly.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_prepare_v2(db, "INSERT INTO products VALUES (?,?,?,?,?)", -1, &insert, nullptr);
        for (int i = 0; i < 8; ++i) {
            char code[8], price[16];
            std::snprintf(code, sizeof code, "P%04d", i + 1);
            // For i = 3 the code is "P0004" and the price "41.11": 5 + 36 = 41, and 111 % 100 =
            // 11.
            std::snprintf(price, sizeof price, "%d.%02d", 5 + i * 12, (i * 37) % 100);
            unsigned char photo[4] = {0x89, 'P', 'N', static_cast<unsigned char>(i)};
            sqlite3_bind_text(insert, 1, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, kProducts[i], -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, price, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 4, static_cast<int>(random.next(500)));
            sqlite3_bind_blob(insert, 5, photo, 4, SQLITE_TRANSIENT);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_prepare_v2(db, "INSERT INTO orders (customer_id, product, quantity, ordered, total) VALUES (?,?,?,?,?)",
                           -1, &insert, nullptr);
        for (long i = 0; i < rows * 2; ++i) {
            char code[8], when[24];
            // Draws P0001 to P0008, the codes given to the products above.
            std::snprintf(code, sizeof code, "P%04u", 1 + random.next(8));
            std::snprintf(when, sizeof when, "2026-%02u-%02u %02u:%02u:00", 1 + random.next(12), 1 + random.next(28),
                          8 + random.next(10), random.next(60));
            unsigned quantity = 1 + random.next(9);
            // Customer ids were assigned from 1 upwards in a new table, so this draw refers to an
            // existing customer. The fallback to 1 keeps the bound from being 0.
            sqlite3_bind_int64(insert, 1, 1 + random.next(static_cast<unsigned>(rows > 0 ? rows : 1)));
            sqlite3_bind_text(insert, 2, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(insert, 3, static_cast<int>(quantity));
            sqlite3_bind_text(insert, 4, when, -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(insert, 5, quantity * 9.5);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // Orders 1 and 2 exist even with a single customer, since two orders are written per
        // customer.
        exec(db, "INSERT INTO \"order notes\" (order_id, note) VALUES (1, 'Gift wrap'), (2, 'Leave at the door');"
                 "COMMIT;");
    }
}

// DEMO and TEXTS name the same directory but read it through different drivers.
void writeAliases(const std::string& dir) {
    std::ofstream out(dir + "/aliases.ini", std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + dir + "/aliases.ini");
    out << "; The demonstration aliases, written by tbk samples. Relative paths are relative to this file.\n"
           "[DEMO]\nDRIVER=STANDARD\nPATH=demo\n\n"
           "[SHOP]\nDRIVER=SQLITE\nPATH=shop.sqlite\n\n"
           "[TEXTS]\nDRIVER=ASCIIDRV\nPATH=demo\n";
}

}  // namespace

void WriteSamples(const std::string& dir, long rows) {
    // The table files are written anew: an earlier run's files would refuse to be created again.
    std::filesystem::remove_all(dir + "/demo");
    // Creates `dir` as well if it is missing, and the database and aliases.ini are written there
    // next.
    std::filesystem::create_directories(dir + "/demo");
    writeShop(dir + "/shop.sqlite", rows);
    WriteSampleTables(dir + "/demo");
    writeAliases(dir);
}

}  // namespace tbk
