/*
 * Serves SQL over a directory of table files from an in-memory SQLite database. A statement's
 * table names are rewritten to file names, attach opens each such file as a TableHandle in tables_
 * and declares it as a virtual table in the temp schema, and SQLite then runs the rewritten text;
 * CREATE TABLE and DROP TABLE go straight to the files. File changes are journaled: beginWrite
 * starts the journal, and commitWrites or rollbackWrites ends it alongside SQLite's own
 * transaction. Held writes are released before the journal commits, rolls back or closes a level,
 * so that it sees their bytes. A handle marked gone is not used again: the next attach or
 * forgetVanished replaces or drops it.
 */
#include "db/drivers/local/local_connection.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <optional>

#include "db/core/errors.h"
#include "db/core/unit_of_work.h"
#include "db/drivers/local/direct_scan.h"
#include "db/drivers/local/format_errors.h"
#include "db/drivers/local/journal_records.h"
#include "db/drivers/local/keyed_write.h"
#include "db/drivers/local/name_pass.h"
#include "db/drivers/local/table_ddl.h"
#include "db/drivers/local/table_vtab.h"
#include "db/drivers/local/value_coercion.h"
#include "db/sql/lexer.h"
#include "db/sql/splitter.h"
#include "types/scope_guard.h"
#include "formats/common/format_error.h"
#include "formats/field_names.h"
#include "formats/table_files.h"

namespace db::local {

namespace {

// SQLITE_OPEN_NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use it
// at the same time.
sqlite::Handle openHost() {
    sqlite::ConfigureSqliteOnce();
    sqlite3* raw = nullptr;
    if (sqlite3_open_v2(":memory:", &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be closed;
        // closing null does nothing.
        sqlite3_close(raw);
        throw EDatabaseError("Cannot start the local SQL host");
    }
    return sqlite::Handle(raw);
}

// The inode tells apart a file that was replaced by another of the same size and time, as a
// program that writes a copy and renames it over the old one does.
bool sameStamp(const struct stat& a, const struct stat& b) {
    return a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ino == b.st_ino;
}

// Order counts: the virtual table declares its columns by position, so the same fields in another
// order are another shape.
bool sameFields(const std::vector<TFieldDef>& a, const std::vector<TFieldDef>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].Name != b[i].Name || a[i].DataType != b[i].DataType || a[i].Size != b[i].Size) return false;
    return true;
}

// A serial for a table file opened anew (TableHandle::serial).
std::uint64_t nextSerial() {
    // Counts from 1 for the whole process, not per connection. A handle whose file is opened again
    // gets a new number, which tells the two openings apart.
    static std::uint64_t last = 0;
    return ++last;
}

// Whether a statement reads one table whole and as it is: SELECT * FROM table.
bool readsWholeTable(const NamePassResult& pass) {
    // Exactly four tokens may remain once a closing semicolon is dropped: SELECT, *, FROM and the
    // name. An alias, a WHERE or a schema prefix adds tokens, and the statement then keeps its
    // plain SQLite cursor.
    if (pass.tables.size() != 1) return false;
    auto t = sql::SignificantTokens(pass.sql, sql::kSqlite);
    if (!t.empty() && t.back().isPunct(';')) t.pop_back();
    return t.size() == 4 && t[0].isKeyword("SELECT") && t[1].isPunct('*') && t[2].isKeyword("FROM") &&
           (t[3].kind == sql::TokenKind::Word || t[3].kind == sql::TokenKind::QuotedIdentifier) &&
           sql::IdentifierText(t[3]) == pass.tables.front();
}

// Upper-cased, so that "rollback" compares equal to "ROLLBACK"; empty when the statement has no
// tokens.
std::string firstKeyword(const std::string& statement) {
    auto t = sql::SignificantTokens(statement, sql::kSqlite);
    return t.empty() ? std::string() : AsciiUpper(std::string(t[0].text));
}

// "orders.dbf" gives "ORDERS" and "a.b.dbf" gives "A.B"; a name without a dot is kept whole.
std::string baseNameUpper(const std::string& fileName) { return AsciiUpper(fileName.substr(0, fileName.find_last_of('.'))); }

// Statements on a directory of table files reach its files only: ATTACH, and VACUUM INTO, which
// attaches the file it writes, would create or change a file anywhere.
int refuseOtherFiles(void* refused, int action, const char* file, const char*, const char*, const char*) {
    // SQLite asks while it prepares a statement, and a denial makes the preparation fail with a
    // general error. The file name is left in `refused` so that runOne can say what was refused;
    // SQLite passes null when the name is an expression and not a literal.
    if (action != SQLITE_ATTACH) return SQLITE_OK;
    *static_cast<std::optional<std::string>*>(refused) = file ? file : "";
    return SQLITE_DENY;
}

}  // namespace

LocalConnection::LocalConnection(std::string directory, DirectoryKind kind, TableCodePages codePages)
    : SqliteConnection(openHost()), directory_(directory, kind), codePages_(std::move(codePages)), journal_(directory) {
    // The module and the authorizer are given addresses of and in this object, so it must stay
    // where it is for as long as the handle is open.
    RegisterTableModule(handle(), this);
    setAuthorizer(refuseOtherFiles, &refusedFile_);
    // A transaction that a killed process left half done is undone before anything reads.
    journal_.recover();
    removeStaleStages();
}

// Members are destroyed after this body and before the base class, so closing here keeps tables_
// and journal_ alive for those callbacks.
LocalConnection::~LocalConnection() {
    // SQLite calls back into this object while it closes (an open transaction rolls back).
    closeHandle();
}

// ---- tables of the directory ----

std::vector<std::string> LocalConnection::tableNames(const TableNameOptions& options) {
    // The pattern is matched against the full file name even when the extension is then cut off.
    // Without extensions, "a.dbf" and "a.db" would both be listed as "a".
    std::vector<std::string> names;
    for (const auto& file : directory_.tableFiles()) {
        if (!MatchesPattern(file, options.pattern)) continue;
        names.push_back(options.extensions ? file : file.substr(0, file.find_last_of('.')));
    }
    return names;
}

// A name that resolves to no file is quoted as it was given; the error is left to the statement
// that uses it.
std::string LocalConnection::tableReference(const std::string& table) const {
    auto file = directory_.resolve(table);
    return sql::QuoteIdentifier(file ? *file : table);
}

// Looks up the exact file name, as directory_.resolve answers it; null when it is not attached.
// The handle belongs to tables_, so the pointer lasts only until detach or forgetVanished removes
// the entry, and it may be marked gone.
TableHandle* LocalConnection::table(const std::string& name) {
    auto it = tables_.find(name);
    return it == tables_.end() ? nullptr : it->second.get();
}

// With "orders.dbt" waiting to be given back, "ORDERS.dbf" is refused too: base names are compared
// without case or extension.
void LocalConnection::refuseIfNeedingAttention(const std::string& fileName) const {
    // A table is its file and its companions (memo, index, schema), which share its base name.
    for (const auto& [file, why] : journal_.needingAttention())
        if (baseNameUpper(file) == baseNameUpper(fileName)) throw EDatabaseError(fileName + " cannot be opened: " + why);
}

// Makes sure the file has a current handle and a declaration that matches it. A usable handle is
// kept, after a check for changes by other programs; otherwise the file is opened anew. Expects a
// resolved file name.
void LocalConnection::attach(const std::string& fileName) {
    refuseIfNeedingAttention(fileName);
    if (TableHandle* h = table(fileName); h && !h->gone) {
        // May mark the handle gone without throwing, when the file has disappeared; the code below
        // then replaces the handle.
        refreshIfChanged(*h);
        if (!h->gone) return;
    }
    // The old declaration must go with the old handle: it may describe other fields, and the
    // schema check below would find it and keep it.
    if (table(fileName)) detach(fileName);
    auto h = std::make_unique<TableHandle>();
    h->name = fileName;
    h->path = directory_.filePath(fileName);
    h->file = asDatabaseError([&] { return formats::openTable(h->path, codePages_.openOptions(fileName)); });
    h->serial = nextSerial();
    ::stat(h->path.c_str(), &h->stamp);
    // Entered before the table is declared, because the declaration finds its handle here by name.
    // If anything after this throws, the guard takes the entry out, so no handle stays without a
    // declaration.
    tables_[fileName] = std::move(h);
    ScopeFail notAttached([&] { tables_.erase(fileName); });
    // A rollback of a DROP TABLE brings the table's declaration back: it finds the new handle by name.
    sqlite::Statement declared =
        sqlite::Prepare(handle(), "SELECT 1 FROM temp.sqlite_schema WHERE type = 'table' AND name = " + sql::QuoteString(fileName));
    if (sqlite3_step(declared.get()) == SQLITE_ROW) return;
    sqlite::Exec(handle(), "CREATE VIRTUAL TABLE temp." + sql::QuoteIdentifier(fileName) + " USING tabulark_table(" +
                               sql::QuoteString(fileName) + ")");
}

// warningsTaken counts what was already handed out: with 2 of 3 taken, this call answers the
// third, and the next one nothing until another is added.
std::vector<std::string> LocalConnection::takeWarnings() {
    std::vector<std::string> out;
    for (auto& [name, h] : tables_) {
        if (!h->file) continue;
        const auto& warnings = h->file->warnings();
        for (std::size_t i = h->warningsTaken; i < warnings.size(); ++i) out.push_back(warnings[i]);
        h->warningsTaken = warnings.size();
    }
    return out;
}

// IF EXISTS covers a handle whose declaration a rollback has already undone. Pointers that table()
// gave for this name are invalid afterwards.
void LocalConnection::detach(const std::string& fileName) {
    sqlite3_exec(handle(), ("DROP TABLE IF EXISTS temp." + sql::QuoteIdentifier(fileName)).c_str(), nullptr, nullptr,
                 nullptr);
    tables_.erase(fileName);
}

// Brings tables_ back in line with SQLite's schema and with the disk: handles without a
// declaration are dropped, then tables whose handle is gone or whose file cannot be found are
// detached.
void LocalConnection::forgetVanished() {
    // A rollback also undoes the CREATE VIRTUAL TABLE of tables attached inside the transaction.
    std::set<std::string> declared;
    {
        sqlite::Statement s = sqlite::Prepare(handle(), "SELECT name FROM temp.sqlite_schema WHERE type = 'table'");
        while (sqlite3_step(s.get()) == SQLITE_ROW)
            declared.insert(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
    }
    std::erase_if(tables_, [&](const auto& entry) { return !declared.count(entry.first); });
    // Names are collected first because detach erases from tables_, which must not happen while
    // the loop walks it.
    std::vector<std::string> vanished;
    for (const auto& [name, h] : tables_) {
        struct stat st {};
        if (h->gone || ::stat(h->path.c_str(), &st) != 0) vanished.push_back(name);
    }
    for (const auto& name : vanished) detach(name);
}

// Reopens the file when its stamp differs from the remembered one. A missing file only marks the
// handle gone; changed fields mark it gone and throw.
void LocalConnection::refreshIfChanged(TableHandle& table) {
    if (journal_.active()) return;  // our own writes are under way
    struct stat st {};
    if (::stat(table.path.c_str(), &st) != 0) {
        table.gone = true;
        return;
    }
    if (sameStamp(st, table.stamp)) return;
    // Another program changed the file: read it afresh.
    auto fresh = asDatabaseError([&] { return formats::openTable(table.path, codePages_.openOptions(table.name)); });
    // Compared before the move below, which discards the old file object and its fields.
    bool sameShape = sameFields(fresh->fields(), table.file->fields());
    table.file = std::move(fresh);
    table.serial = nextSerial();
    table.stamp = st;
    // The exception stops the current statement; the mark makes the next attach drop the old
    // declaration and declare the new fields, so running the statement again works.
    if (!sameShape) {
        table.gone = true;  // the virtual table declares the old fields: attach it again
        throw EDatabaseError(table.name + ": its fields were changed by another program; run the statement again");
    }
}

// After a rollback the open file objects still hold what they knew of the undone writes, so the
// touched ones are opened afresh. A table created inside the transaction has no file any more and
// is marked gone.
void LocalConnection::reopenTouched() {
    std::set<std::string> touched = journal_.touchedFiles();
    for (auto& [name, h] : tables_) {
        if (!touched.count(h->path)) continue;
        struct stat st {};
        if (::stat(h->path.c_str(), &st) != 0) {
            h->gone = true;
            continue;
        }
        try {
            h->file = formats::openTable(h->path, codePages_.openOptions(name));
            h->serial = nextSerial();
            h->stamp = st;
        } catch (...) {
            // Not thrown, so that the other files are still reopened; the next attach tries this
            // one again and reports its error.
            h->gone = true;
        }
    }
}

// ---- statements ----

ExecResult LocalConnection::execute(const std::string& sql, bool requestLive) {
    // Both steps come before any name is attached: files given back now are usable by this very
    // statement, and stale handles are out of its way.
    retryHeldFiles();
    forgetVanished();
    // Each statement runs with its semicolon and the comments around it; a bare ';' runs too.
    std::vector<std::string> statements;
    // An empty piece counts only if a semicolon ended it: "SELECT 1; " runs one statement, the
    // blank tail being dropped.
    for (const sql::StatementPiece& piece : sql::SplitPieces(sql, sql::kSqlite))
        if (piece.terminated || !piece.empty()) statements.push_back(sql.substr(piece.pieceBegin, piece.pieceEnd - piece.pieceBegin));
    if (statements.empty()) throw EDatabaseError("No SQL statement available.");
    ExecResult result;
    // Only the last statement's result is answered, so only that one may be live; earlier results
    // are replaced as the loop goes on.
    for (std::size_t i = 0; i < statements.size(); ++i)
        result = runOne(statements[i], requestLive && i + 1 == statements.size());
    return result;
}

ExecResult LocalConnection::runOne(const std::string& statement, bool requestLive) {
    // CREATE TABLE and DROP TABLE are caught before SQLite sees them, since they make and remove
    // table files and not tables of the in-memory database.
    if (auto create = ParseCreateTable(statement)) {
        createTableStatement(*create);
        return {};
    }
    if (auto drop = ParseDropTable(statement)) {
        if (!directory_.resolve(drop->table)) {
            if (drop->ifExists) return {};
            throw EDatabaseError("no such table: " + drop->table);
        }
        dropTable(drop->table);
        return {};
    }
    NamePassResult pass = RewriteTableNames(statement, directory_);
    // SQLite needs the virtual tables to exist when it prepares the statement, so every table it
    // names is attached first.
    for (const auto& table : pass.tables) attach(table);
    if (auto counted = countShortcut(pass)) return std::move(*counted);
    // Cleared so that a refusal from an earlier statement is not blamed for an error of this one.
    refusedFile_.reset();
    ExecResult result;
    try {
        result = asDatabaseError([&] { return run(pass.sql, requestLive); });
    } catch (const EDatabaseError& e) {
        if (refusedFile_)
            throw EDatabaseError("A statement on the tables of " + directory_.path() +
                                 " cannot attach or write another database file (ATTACH, VACUUM INTO): \"" +
                                 CutForMessage(*refusedFile_, 60) + "\" was refused");
        // SQLite rolled the statement back: a file it could not give back is said as well.
        if (rollbackFailure_) {
            const std::string failure = *rollbackFailure_;
            rollbackFailure_.reset();
            throw EDatabaseError(std::string(e.what()) + ". " + failure);
        }
        throw;
    }
    // A COMMIT or ROLLBACK typed as SQL ends the journal as well, also when no table was written.
    std::string keyword = firstKeyword(statement);
    // SQLite's transaction is over while the journal is still open. ROLLBACK TO a savepoint does
    // not come here, since it leaves SQLite in its transaction. Anything but ROLLBACK that ended
    // without an error commits.
    if (!inTransaction() && journal_.active()) {
        if (keyword == "ROLLBACK") rollbackWrites();
        else commitWrites();
    }
    // A typed ROLLBACK can succeed in SQLite although a file could not be given back; that failure
    // was kept aside and is raised here.
    throwRollbackFailure();
    if (result.cursor && readsWholeTable(pass))
        result.cursor = std::make_unique<DirectScanCursor>(std::move(result.cursor), *this, pass.tables.front());
    return result;
}

// Recognizes exactly seven tokens: SELECT COUNT ( * ) FROM name. A WHERE or an alias changes the
// number, and the statement runs normally.
std::optional<ExecResult> LocalConnection::countShortcut(const NamePassResult& pass) {
    // "Select Count(*) From table" is answered by the table file, which keeps its count of live
    // records, instead of a scan through SQL.
    auto t = sql::SignificantTokens(pass.sql, sql::kSqlite);
    if (t.size() > 0 && t.back().isPunct(';')) t.pop_back();
    if (t.size() != 7 || pass.tables.size() != 1 || !t[0].isKeyword("SELECT") || !t[1].isKeyword("COUNT") ||
        !t[2].isPunct('(') || !t[3].isPunct('*') || !t[4].isPunct(')') || !t[5].isKeyword("FROM"))
        return std::nullopt;
    TableHandle* h = table(pass.tables.front());
    if (!h || h->gone || sql::IdentifierText(t[6]) != h->name) return std::nullopt;
    std::uint64_t count = asDatabaseError([&] { return h->file->recordCount(); });
    // The column keeps the statement's own spelling. For 42 records, "Select Count(*) From t" runs
    // as SELECT 42 AS "Count(*)", so the caller gets an ordinary cursor.
    std::string column(pass.sql, t[1].begin, t[4].end - t[1].begin);
    return run("SELECT " + std::to_string(count) + " AS " + sql::QuoteIdentifier(column), false);
}

void LocalConnection::retryHeldFiles() {
    // Files a rollback or recovery could not give back are tried again, so that a file made
    // writable meanwhile comes back without reopening the database.
    if (!journal_.needingAttention().empty() && !journal_.active()) journal_.recover();
}

std::unique_ptr<Cursor> LocalConnection::openTable(const std::string& table) {
    retryHeldFiles();
    forgetVanished();
    auto file = directory_.resolve(table);
    if (!file) throw EDatabaseError("Table does not exist: " + table);
    attach(*file);
    return std::make_unique<DirectScanCursor>(run("SELECT * FROM " + sql::QuoteIdentifier(*file), true).cursor, *this, *file);
}

// The base class is asked with the rewritten statement and the file name, the names SQLite knows.
// A table that resolves to no file is read by nothing.
std::optional<bool> LocalConnection::statementReads(const std::string& sql, const std::string& table) {
    const auto file = directory_.resolve(table);
    if (!file) return false;
    forgetVanished();
    const NamePassResult pass = RewriteTableNames(sql, directory_);
    for (const auto& name : pass.tables) attach(name);
    return SqliteConnection::statementReads(pass.sql, *file);
}

bool LocalConnection::tableExists(const std::string& table) { return directory_.resolve(table).has_value(); }

// Runs a change to the files under the journal. Inside a transaction the change joins it, and a
// later COMMIT or ROLLBACK decides; otherwise it is a unit of its own, committed here or given
// back when it fails.
template <class F>
void LocalConnection::journaled(F change) {
    // Worked out before beginWrite, after which the journal is active either way. After a BEGIN
    // with no write yet, the journal is inactive but `own` is still false, so the journal stays
    // open for the COMMIT.
    const bool own = !journal_.active() && !inTransaction();
    const auto giveBack = [&] {
        if (!own) return;
        std::optional<std::string> failed;  // the work's error, when it says what it is
        try {
            // Rethrows the error being handled to read its text, so giveBack may only be called
            // while a catch block is handling the work's failure.
            throw;
        } catch (const std::exception& e) {
            failed = e.what();
        } catch (...) {
        }
        try {
            rollbackWrites();
        } catch (const EDatabaseError& failure) {
            if (!failed) throw;
            // Both are said: what failed, and what could not be given back.
            rollbackFailure_.reset();
            throw EDatabaseError(*failed + ". " + failure.what());
        }
    };
    // The middle step, the unit's commit, is empty on purpose, for the reason given after the
    // unit.
    RunAsUnit(UnitSteps{[this] { beginWrite(); }, [] {}, giveBack}, [&] {
        formats::JournalScope scope(&journal_);
        asDatabaseError([&] {
            change();
            return 0;
        });
    });
    // The journal commits outside the unit: once it has written that the writes committed, a
    // failure must not give the files back.
    if (own) commitWrites();
}

void LocalConnection::createTableStatement(const CreateTableStatement& create) {
    std::string file = directory_.newTableFileName(create.table);
    if (directory_.resolve(file)) {
        if (create.ifNotExists) return;
        throw EDatabaseError("table " + file + " already exists");
    }
    std::vector<TFieldDef> fields = create.fields;
    // No handle is made here: the next statement that names the table attaches it.
    journaled([&] { formats::createTable(directory_.filePath(file), fields, codePages_.createOptions(file)); });
}

void LocalConnection::createTable(const std::string& table, const std::vector<TFieldDef>& fields) {
    CreateTableStatement create;
    create.table = table;
    create.fields = fields;
    createTableStatement(create);
}

std::vector<std::string> LocalConnection::newFieldNames(const std::string& table, const std::vector<std::string>& names) {
    return formats::LegalFieldNames(directory_.newTableFileName(table), names);
}

void LocalConnection::dropTable(const std::string& table) {
    auto file = directory_.resolve(table);
    if (!file) throw EDatabaseError("no such table: " + table);
    refuseIfNeedingAttention(*file);
    // Detached first, so that the open file and its declaration are let go before the files are
    // removed. If the removal fails, the next statement attaches the table again.
    detach(*file);
    journaled([&] { formats::dropTable(directory_.filePath(*file)); });
}

// Spreads each row over all the table's fields. For fields ID, NAME, CITY and names CITY, ID,
// `target` is {2, 0}: the row ("Rome", 7) becomes (7, unset, "Rome") and `assigned` marks the
// first and third. Values beyond the mapped names are ignored, and a short row leaves the rest
// unset.
std::vector<Row> LocalConnection::coerceRows(const formats::TableFile& file, const std::string& fileName,
                                             const std::vector<std::string>& fieldNames, const std::vector<Row>& rows,
                                             std::vector<bool>* assigned) {
    const auto& fields = file.fields();
    if (assigned) assigned->assign(fields.size(), false);
    std::vector<std::size_t> target;
    for (const auto& name : fieldNames) {
        // Case is ignored for ASCII letters; a name that matches no field fails the whole call
        // before a row is converted.
        auto it = std::find_if(fields.begin(), fields.end(), [&](const TFieldDef& f) { return SameTextAscii(f.Name, name); });
        if (it == fields.end()) throw EDatabaseError(fileName + " has no field " + name);
        target.push_back(static_cast<std::size_t>(it - fields.begin()));
        if (assigned) (*assigned)[target.back()] = true;
    }
    std::vector<Row> out;
    out.reserve(rows.size());
    asDatabaseError([&] {
        for (const Row& row : rows) {
            Row& one = out.emplace_back(fields.size());
            for (std::size_t i = 0; i < target.size() && i < row.size(); ++i)
                one[target[i]] = CoerceForField(row[i], fields[target[i]]);
        }
        return 0;
    });
    return out;
}

// The handle in the result points into tables_, so it has to be used before anything detaches the
// table.
LocalConnection::MappedRows LocalConnection::mapRows(const std::string& table, const std::vector<std::string>& fieldNames,
                                                     const std::vector<Row>& rows) {
    auto file = directory_.resolve(table);
    if (!file) throw EDatabaseError("Table does not exist: " + table);
    attach(*file);
    MappedRows mapped;
    mapped.handle = this->table(*file);
    mapped.rows = coerceRows(*mapped.handle->file, *file, fieldNames, rows, &mapped.assigned);
    return mapped;
}

void LocalConnection::appendRows(const std::string& table, const std::vector<std::string>& fieldNames,
                                 const std::vector<Row>& rows) {
    // Rows are converted before the journal begins, so a value that does not fit fails without a
    // change to any file.
    MappedRows mapped = mapRows(table, fieldNames, rows);
    journaled([&] { mapped.handle->file->appendRecords(mapped.rows); });
}

std::vector<std::string> LocalConnection::keyFields(const std::string& table) {
    auto file = directory_.resolve(table);
    if (!file) throw EDatabaseError("Table does not exist: " + table);
    attach(*file);
    const formats::TableFile& t = *this->table(*file)->file;
    std::vector<std::string> key;
    // The key is the table's leading fields, so a field's place in this list is also its place in
    // the table; empty when there is no key.
    for (std::size_t i = 0; i < t.keyFieldCount() && i < t.fields().size(); ++i) key.push_back(t.fields()[i].Name);
    return key;
}

std::int64_t LocalConnection::writeByKey(const std::string& table, KeyedWrite how, const std::vector<std::string>& fieldNames,
                                         const std::vector<Row>& rows) {
    const std::vector<std::string> key = keyFields(table);
    if (key.empty())
        throw EDatabaseError("Table " + table + " has no primary key, by which the records to update or delete are found");
    MappedRows mapped = mapRows(table, fieldNames, rows);
    // Index i serves both lists because the key fields come first. Without this check, a record
    // would be looked up by a value nobody gave.
    for (std::size_t i = 0; i < key.size(); ++i)
        if (!mapped.assigned[i])
            throw EDatabaseError("The field mapping gives no value to " + key[i] + ", a key field of " + table +
                                 ", by which the records to update or delete are found");
    std::int64_t written = 0;
    journaled([&] { written = WriteByKey(*mapped.handle->file, how, mapped.assigned, mapped.rows); });
    return written;
}

// ---- transactions ----

void LocalConnection::startTransaction(TTransIsolation isolation) {
    if (isolation != tiDirtyRead)
        throw EDatabaseError("Transactions on local table files run at the dirty read isolation level only");
    // Done before BEGIN, so that these drops are not part of the transaction and its rollback
    // cannot bring the stale declarations back.
    forgetVanished();
    sqlite::Exec(handle(), "BEGIN");
}

// The journal commits only after SQLite's COMMIT has succeeded. If the journal has already ended
// by then, commitWrites has nothing more to commit.
void LocalConnection::commit() {
    sqlite::Exec(handle(), "COMMIT");
    commitWrites();
}

void LocalConnection::rollback() {
    sqlite::Exec(handle(), "ROLLBACK");
    rollbackWrites();
    throwRollbackFailure();
}

// Cleared before it is thrown, so that one failure is reported once.
void LocalConnection::throwRollbackFailure() {
    if (!rollbackFailure_) return;
    const std::string failure = *rollbackFailure_;
    rollbackFailure_.reset();
    throw EDatabaseError(failure);
}

// May be called before every write: only the first one of a transaction starts the journal.
void LocalConnection::beginWrite() {
    if (!journal_.active()) journal_.begin();
}

// The name is kept, not the pointer, because the handle may be detached or replaced before the
// release.
void LocalConnection::holdWrites(TableHandle& table) {
    table.file->holdWrites();
    held_.insert(table.name);
}

// Every held file is tried even if one fails, and held_ is emptied in any case; the first failure
// is thrown at the end. Tables detached meanwhile are skipped.
void LocalConnection::releaseHeldWrites() {
    // The headers' last bytes are changes like any other: the journal sees them.
    formats::JournalScope scope(&journal_);
    std::exception_ptr failure;
    for (const auto& name : held_) {
        TableHandle* h = table(name);
        if (!h || !h->file) continue;
        try {
            h->file->releaseWrites();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    held_.clear();
    if (failure) std::rethrow_exception(failure);
}

void LocalConnection::commitWrites() {
    // Must come before the journal commits: bytes written later would lie outside the transaction
    // it protects.
    releaseHeldWrites();
    if (!journal_.active()) return;
    journal_.commit();
    // Our own writes are not another program's: remember the files as they are now.
    std::set<std::string> touched = journal_.touchedFiles();
    // With the old stamp, refreshIfChanged would take our own commit for another program's change
    // and reopen the file for nothing.
    for (auto& [name, h] : tables_)
        if (touched.count(h->path)) ::stat(h->path.c_str(), &h->stamp);
}

// The files are reopened whether or not the journal could give everything back, since in both
// cases they may differ from what the open objects remember.
void LocalConnection::rollbackWrites() {
    // Released before the files are given back, so that nothing written after is left over.
    releaseHeldWrites();
    if (!journal_.active()) return;
    try {
        journal_.rollback();
    } catch (const EDatabaseError& e) {
        // SQLite does not pass on what a rollback slot says: kept for the caller of the rollback.
        rollbackFailure_ = e.what();
        reopenTouched();
        throw;
    }
    reopenTouched();
}

void LocalConnection::savepoint(int level) { journal_.savepoint(level); }
void LocalConnection::release(int level) {
    releaseHeldWrites();  // a statement ends; the journal keeps its files locked until the transaction ends
    journal_.release(level);
}

// The held bytes are written first so that the journal undoes them with the rest of the level;
// written afterwards, they would land in files already given back.
void LocalConnection::rollbackTo(int level) {
    releaseHeldWrites();
    journal_.rollbackTo(level);
    reopenTouched();
}

}  // namespace db::local
