/*
 * Builds a small set of tables in a temporary directory and runs SQL on them for the tests. The
 * constructor has a Python script write the data, then points a session at an alias file. The
 * query helpers share that session, so what one statement changes the next ones see. The two free
 * functions look at the files without going through the session, which lets a test check the bytes
 * on disk apart from the SQL answers.
 */
#include "tests/db/local/local_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "db/core/errors.h"
#include "db/drivers/register.h"
#include "tests/support/process.h"

namespace testsupport {

namespace {

// customer.dbf (dBASE III with memo) and orders.dbf, written by python3-dbf.
const char* kMakeTables = R"PY(
import dbf, sys, datetime, decimal
d = sys.argv[1]
t = dbf.Table(d + '/customer.dbf', 'ID N(6,0); NAME C(20); CITY C(15); AMOUNT N(10,2); BORN D; NOTES M',
              dbf_type='db3', codepage='cp1252')
t.open(dbf.READ_WRITE)
rows = [(1, 'Ana', 'Lisboa', decimal.Decimal('1520.75'), datetime.date(1971, 4, 12), 'likes mornings'),
        (2, 'Bernd', 'Koeln', decimal.Decimal('310.00'), datetime.date(1985, 11, 3), ''),
        (3, 'Chloe', 'Lyon', decimal.Decimal('-45.20'), datetime.date(1990, 1, 28), 'new'),
        (4, 'Diego', 'Lisboa', decimal.Decimal('9800.00'), datetime.date(1964, 7, 19), '')]
for r in rows:
    t.append(dict(zip(['id', 'name', 'city', 'amount', 'born', 'notes'], r)))
t.close()
o = dbf.Table(d + '/orders.dbf', 'ORDERNO N(6,0); CUSTID N(6,0); TOTAL N(10,2)', dbf_type='db3')
o.open(dbf.READ_WRITE)
for r in [(100, 1, decimal.Decimal('10.50')), (101, 1, decimal.Decimal('4.00')), (102, 3, decimal.Decimal('99.99'))]:
    o.append(dict(zip(['orderno', 'custid', 'total'], r)))
o.close()
open(d + '/notes.txt', 'w').write('when,what\n2024-01-01,"new year, new notes"\n2024-02-01,second\n')
)PY";

std::string cell(const db::Value& v) { return v.isNull() ? "NULL" : v.AsString(); }

}  // namespace

LocalFixture::LocalFixture() {
    db::RegisterStandardDrivers();
    std::filesystem::create_directories(dataDir());
    // The directory must exist by now, because the script creates its files inside it. A failed
    // script is recorded as a test failure, but construction goes on.
    ProcessResult r = runPython(kMakeTables, {dataDir()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The alias file lies beside the data directory, not in it, so snapshots of the data leave it
    // out.
    writeFile(dir_.file("aliases.ini"), "[FILES]\nDRIVER=STANDARD\nPATH=data\n[TEXTS]\nDRIVER=ASCIIDRV\nPATH=data\n");
    session_ = std::make_unique<db::TSession>();
    session_->SetConfigPath(dir_.file("aliases.ini"));
}

// The caller owns the open query, but it is given a plain pointer to the fixture's session, so let
// it go before the fixture.
std::unique_ptr<db::TQuery> LocalFixture::open(const std::string& sql, bool live, const std::string& database) {
    auto q = std::make_unique<db::TQuery>();
    q->SetSession(session_.get());
    q->SetDatabaseName(database);
    q->SQL().Add(sql);
    q->RequestLive = live;
    q->Open();
    return q;
}

std::string LocalFixture::query(const std::string& sql, const std::string& database) {
    auto q = open(sql, false, database);
    std::string out;
    // RowAt answers null past the last row, which ends the loop; an empty result therefore gives
    // "". A row of 1 and Ana becomes "1|Ana" and a newline.
    for (std::int64_t i = 0; const db::Row* row = q->RowAt(i); ++i) {
        for (std::size_t c = 0; c < row->size(); ++c) out += (c ? "|" : "") + cell((*row)[c]);
        out += "\n";
    }
    return out;
}

void LocalFixture::exec(const std::string& sql, const std::string& database) {
    db::TQuery q;
    q.SetSession(session_.get());
    q.SetDatabaseName(database);
    q.SQL().Add(sql);
    q.ExecSQL();
}

std::string DbfRead(const std::string& path) {
    ProcessResult r = runPython(
        "import dbfread, sys\n"
        "for rec in dbfread.DBF(sys.argv[1], encoding='cp1252', char_decode_errors='strict'):\n"
        "    print('|'.join('NULL' if v is None else str(v) for v in rec.values()))\n",
        {path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// Subdirectories are skipped, and timestamps play no part.
std::string DirectorySnapshot(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    // Directory iteration has no promised order, so sorting keeps equal directories equal as text.
    std::sort(names.begin(), names.end());
    std::string out;
    // Names, sizes and a hash of the bytes: short enough to read when two snapshots differ.
    for (const auto& n : names) {
        std::string bytes = readFile(dir + "/" + n);
        unsigned long long h = 1469598103934665603ULL;
        // Reading bytes as unsigned avoids sign extension from 0x80 up; the product wraps modulo
        // 2^64.
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
        out += n + " " + std::to_string(bytes.size()) + " " + std::to_string(h) + "\n";
    }
    return out;
}

}  // namespace testsupport
