// The "tabulark_table" module, laid out after SQLite's own ext/misc/csv.c: every slot of the
// module is a static function below, errors leave through one helper, and register is the one
// entry point.
#include "db/drivers/local/table_vtab.h"

#include <cstring>
#include <exception>

#include "db/drivers/local/decimal_sql.h"
#include "db/drivers/local/scan_filter.h"
#include "db/drivers/local/select_value.h"
#include "db/drivers/local/value_coercion.h"
#include "db/sql/lexer.h"
#include "db/sqlhost/sqlite_handle.h"
#include "db/sqlhost/sqlite_types.h"
#include "types/number_text.h"
#include "formats/common/format_error.h"

namespace db::local {

namespace {

// One table: SQLite's base, the host that owns the open file, and the file's SQL name.
struct TableVtab {
    sqlite3_vtab base;  // must stay first: SQLite hands this struct back as sqlite3_vtab*
    LocalHost* host;    // the connection that holds the file open
    std::string name;   // the table file's name, the key of its TableHandle
};

// One scan over a table.
struct TableCursor {
    sqlite3_vtab_cursor base;                        // must stay first
    std::unique_ptr<formats::RecordReader> reader;  // the sequential reader of a full scan
    Row row;                                        // the current record's values
    formats::RecordId id = 0;                       // the current record's id, the rowid
    bool eof = true;
    bool single = false;                            // a lookup by rowid: one record at most
    std::vector<ScanFilter> filters;                // conditions the scan checks itself
    bool refetch = false;                           // fields beyond the filters' are wanted
    std::vector<bool> rest;                         // those fields
    TableHandle* table = nullptr;                   // the file the scan reads
};

TableVtab* vtabOf(sqlite3_vtab* v) { return reinterpret_cast<TableVtab*>(v); }
TableCursor* cursorOf(sqlite3_vtab_cursor* c) { return reinterpret_cast<TableCursor*>(c); }

// The one error path: the message goes to SQLite, which makes it the statement's error.
int fail(sqlite3_vtab* v, const std::string& message) {
    sqlite3_free(v->zErrMsg);
    v->zErrMsg = sqlite3_mprintf("%s", message.c_str());
    return SQLITE_ERROR;
}

TableHandle* handleOf(TableVtab* t) {
    TableHandle* h = t->host->table(t->name);
    if (!h || h->gone || !h->file) throw formats::FormatError(t->name, "the table file is no longer there");
    return h;
}

// Runs a slot's body, turning every exception into the slot's error.
template <class F>
int guarded(sqlite3_vtab* v, F body) {
    try {
        return body();
    } catch (const std::exception& e) {
        return fail(v, e.what());
    } catch (...) {
        return fail(v, "unexpected failure in the table module");
    }
}

// xCreate and xConnect: argv[3] is the table's name as a string literal.
int xConnect(sqlite3* db, void* aux, int argc, const char* const* argv, sqlite3_vtab** out, char** err) {
    auto* host = static_cast<LocalHost*>(aux);
    if (argc < 4) {
        *err = sqlite3_mprintf("tabulark_table needs the table's name");
        return SQLITE_ERROR;
    }
    std::string literal = argv[3];
    auto tokens = sql::SignificantTokens(literal, sql::kSqlite);
    std::string name = literal;
    if (tokens.size() == 1 && tokens[0].kind == sql::TokenKind::String) {
        name.clear();
        for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
            name += literal[i];
            if (literal[i] == '\'' && literal[i + 1] == '\'') ++i;
        }
    }
    TableHandle* h = host->table(name);
    if (!h || !h->file) {
        *err = sqlite3_mprintf("no table file %s", name.c_str());
        return SQLITE_ERROR;
    }
    std::string schema = "CREATE TABLE x(" + DeclareColumns(h->file->fields()) + ")";
    int rc = sqlite3_declare_vtab(db, schema.c_str());
    if (rc != SQLITE_OK) {
        *err = sqlite3_mprintf("cannot declare %s: %s", name.c_str(), sqlite3_errmsg(db));
        return rc;
    }
    sqlite3_vtab_config(db, SQLITE_VTAB_CONSTRAINT_SUPPORT, 1);
    auto* t = new TableVtab{};
    t->host = host;
    t->name = name;
    *out = &t->base;
    return SQLITE_OK;
}

// xDisconnect and xDestroy: the file stays; dropping a table's file is the host's job.
int xDisconnect(sqlite3_vtab* v) {
    delete vtabOf(v);
    return SQLITE_OK;
}

// Fields of decimal numbers (Float, Currency, BCD) reach SQL as their exact text, in columns of
// text affinity with the DECIMAL collation: comparisons, ORDER BY, GROUP BY, min() and max()
// then order them as numbers, arithmetic reads the text as a number, and no digit is lost on
// the way through SQL.
bool isDecimalColumn(TFieldType type) { return IsDecimalColumn(type); }

// xBestIndex: a rowid equality reads one record; everything else is a full scan, told which
// columns it must decode.
int xBestIndex(sqlite3_vtab* v, sqlite3_index_info* info) {
    TableVtab* t = vtabOf(v);
    TableHandle* h = t->host->table(t->name);
    double rows = h && h->file ? static_cast<double>(h->file->estimatedRecordCount()) : 1e6;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (c.usable && c.iColumn == -1 && c.op == SQLITE_INDEX_CONSTRAINT_EQ) {
            info->aConstraintUsage[i].argvIndex = 1;
            info->aConstraintUsage[i].omit = 1;
            info->idxNum = 1;
            info->estimatedCost = 1;
            info->estimatedRows = 1;
            info->idxFlags = SQLITE_INDEX_SCAN_UNIQUE;
            return SQLITE_OK;
        }
    }
    // Comparisons of a field with a value, in the default collation, are checked by the scan
    // too (not omitted: SQLite checks them again). idxStr: "colUsed;column:op,column:op".
    std::string filters;
    int argv = 0;
    for (int i = 0; i < info->nConstraint; ++i) {
        const auto& c = info->aConstraint[i];
        if (!c.usable || c.iColumn < 0) continue;
        char op;
        switch (c.op) {
            case SQLITE_INDEX_CONSTRAINT_EQ: op = '='; break;
            case SQLITE_INDEX_CONSTRAINT_GT: op = '>'; break;
            case SQLITE_INDEX_CONSTRAINT_GE: op = 'g'; break;
            case SQLITE_INDEX_CONSTRAINT_LT: op = '<'; break;
            case SQLITE_INDEX_CONSTRAINT_LE: op = 'l'; break;
            default: continue;
        }
        // The scan's check orders as the column's own collation does (DECIMAL for the number fields).
        const char* collation = sqlite3_vtab_collation(info, i);
        const char* own = h && h->file && static_cast<std::size_t>(c.iColumn) < h->file->fields().size() &&
                                  isDecimalColumn(h->file->fields()[static_cast<std::size_t>(c.iColumn)].DataType)
                              ? "DECIMAL"
                              : "BINARY";
        if (collation && sqlite3_stricmp(collation, own) != 0) continue;
        info->aConstraintUsage[i].argvIndex = ++argv;
        filters += (filters.empty() ? "" : ",") + std::to_string(c.iColumn) + ":" + op;
    }
    info->idxNum = 0;
    info->idxStr = sqlite3_mprintf("%llu;%s", static_cast<unsigned long long>(info->colUsed), filters.c_str());
    info->needToFreeIdxStr = 1;
    info->estimatedCost = rows + 10;
    info->estimatedRows = static_cast<sqlite3_int64>(rows);
    return SQLITE_OK;
}

// xOpen: a cursor at no record.
int xOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out) {
    auto* c = new TableCursor{};
    *out = &c->base;
    return SQLITE_OK;
}

// xClose
int xClose(sqlite3_vtab_cursor* cur) {
    delete cursorOf(cur);
    return SQLITE_OK;
}

// The value a condition compares with, as SQL has it: never rounded to the field's scale; text
// that is a number counts as one for a numeric field, as SQLite's numeric affinity makes it.
Value constantOf(sqlite3_value* v, const TFieldDef& field) {
    switch (sqlite3_value_type(v)) {
        case SQLITE_INTEGER: return Value::integer(sqlite3_value_int64(v));
        case SQLITE_FLOAT: return Value::real(sqlite3_value_double(v));
        case SQLITE_NULL: return Value();
        case SQLITE_BLOB: return Value::blob(std::string(static_cast<const char*>(sqlite3_value_blob(v)),
                                                         static_cast<std::size_t>(sqlite3_value_bytes(v))));
        default: break;
    }
    std::string text(reinterpret_cast<const char*>(sqlite3_value_text(v)), static_cast<std::size_t>(sqlite3_value_bytes(v)));
    switch (field.DataType) {
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftBoolean:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
            if (auto d = ParseNumberText(text)) return Value::decimal(*d);
            break;
        default: break;
    }
    return Value::string(std::move(text));
}

// The next record of the scan that may pass its conditions, with every wanted field decoded.
int advance(TableCursor* c) {
    for (;;) {
        if (!c->reader->next(c->row, c->id)) {
            c->eof = true;
            return SQLITE_OK;
        }
        bool pass = true;
        for (const auto& f : c->filters)
            if (!(pass = MayMatch(c->row[static_cast<std::size_t>(f.column)], f))) break;
        if (!pass) continue;
        if (c->refetch && !c->reader->decodeMore(c->rest, c->row) && !c->table->file->readRecord(c->id, c->row))
            continue;
        c->eof = false;
        return SQLITE_OK;
    }
}

// xNext: the next live record of the scan.
int xNext(sqlite3_vtab_cursor* cur) {
    TableCursor* c = cursorOf(cur);
    return guarded(cur->pVtab, [&] {
        if (c->single || !c->reader) {
            c->eof = true;
            return SQLITE_OK;
        }
        return advance(c);
    });
}

// xFilter: starts a scan, or looks one record up by its rowid.
int xFilter(sqlite3_vtab_cursor* cur, int idxNum, const char* idxStr, int argc, sqlite3_value** argv) {
    TableCursor* c = cursorOf(cur);
    TableVtab* t = vtabOf(cur->pVtab);
    return guarded(cur->pVtab, [&] {
        TableHandle* h = handleOf(t);
        t->host->refreshIfChanged(*h);
        c->reader.reset();
        c->table = h;
        c->single = idxNum == 1;
        if (c->single) {
            c->eof = true;
            if (argc == 1 && sqlite3_value_type(argv[0]) == SQLITE_INTEGER) {
                sqlite3_int64 id = sqlite3_value_int64(argv[0]);
                if (id > 0 && h->file->readRecord(static_cast<formats::RecordId>(id), c->row)) {
                    c->id = static_cast<formats::RecordId>(id);
                    c->eof = false;
                }
            }
            return SQLITE_OK;
        }
        char* rest = nullptr;
        unsigned long long used = idxStr ? std::strtoull(idxStr, &rest, 10) : ~0ULL;
        const auto& fields = h->file->fields();
        std::size_t n = fields.size();
        std::vector<bool> wanted(n);
        for (std::size_t i = 0; i < n; ++i) wanted[i] = i >= 63 ? (used >> 63) & 1 : (used >> i) & 1;
        c->filters.clear();
        for (const char* p = rest && *rest == ';' ? rest + 1 : ""; *p;) {
            ScanFilter f;
            f.column = static_cast<int>(std::strtol(p, const_cast<char**>(&p), 10));
            char op = *++p;
            f.op = op == '=' ? CompareOp::Equal : op == '>' ? CompareOp::Greater : op == 'g' ? CompareOp::GreaterOrEqual
                   : op == '<' ? CompareOp::Less : CompareOp::LessOrEqual;
            ++p;
            if (*p == ',') ++p;
            std::size_t k = c->filters.size();
            if (f.column < 0 || static_cast<std::size_t>(f.column) >= n || static_cast<int>(k) >= argc) break;
            f.constant = constantOf(argv[k], fields[static_cast<std::size_t>(f.column)]);
            c->filters.push_back(std::move(f));
        }
        // With conditions, the scan decodes their fields only, and the rest of a record that passes.
        std::vector<bool> scanned = wanted;
        if (!c->filters.empty()) {
            scanned.assign(n, false);
            for (const auto& f : c->filters) scanned[static_cast<std::size_t>(f.column)] = true;
        }
        c->rest.assign(n, false);
        c->refetch = false;
        for (std::size_t i = 0; i < n; ++i) {
            c->rest[i] = wanted[i] && !scanned[i];
            c->refetch = c->refetch || c->rest[i];
        }
        c->table = h;
        c->reader = h->file->reader(std::move(scanned));
        return advance(c);
    });
}

// xEof
int xEof(sqlite3_vtab_cursor* cur) { return cursorOf(cur)->eof ? 1 : 0; }

// xColumn. In an UPDATE, a column the statement does not set is not read at all: SQLite hands it
// to xUpdate marked unchanged, and the record keeps that field's bytes.
int xColumn(sqlite3_vtab_cursor* cur, sqlite3_context* ctx, int i) {
    TableCursor* c = cursorOf(cur);
    if (sqlite3_vtab_nochange(ctx)) return SQLITE_OK;
    if (i < 0 || static_cast<std::size_t>(i) >= c->row.size()) {
        sqlite3_result_null(ctx);
        return SQLITE_OK;
    }
    const Value& v = c->row[static_cast<std::size_t>(i)];
    const auto& fields = c->table->file->fields();
    bool asText = static_cast<std::size_t>(i) < fields.size() && isDecimalColumn(fields[static_cast<std::size_t>(i)].DataType);
    if (asText && (v.kind() == Value::Kind::Decimal || v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Float)) {
        std::string text = v.AsString();
        sqlite3_result_text64(ctx, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    } else {
        sqlite::ResultValue(ctx, v);
    }
    return SQLITE_OK;
}

// xRowid: the record id.
int xRowid(sqlite3_vtab_cursor* cur, sqlite3_int64* out) {
    *out = static_cast<sqlite3_int64>(cursorOf(cur)->id);
    return SQLITE_OK;
}

// The values of an INSERT or UPDATE made into the kinds the file's fields hold. `changed`, when
// given, is set for the columns an UPDATE changes; the others stay null in the row.
Row rowFromArgs(TableHandle* h, sqlite3_value** argv, std::vector<bool>* changed) {
    const auto& fields = h->file->fields();
    Row row(fields.size());
    if (changed) changed->assign(fields.size(), true);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        sqlite3_value* a = argv[i + 2];
        if (changed && sqlite3_value_nochange(a)) {
            (*changed)[i] = false;
            continue;
        }
        row[i] = CoerceForField(sqlite::ReadValue(a, fields[i]), fields[i]);
    }
    return row;
}

// xUpdate: DELETE (argc 1), INSERT (argv[0] NULL) or UPDATE (argv[0] = argv[1]).
int xUpdate(sqlite3_vtab* v, int argc, sqlite3_value** argv, sqlite3_int64* rowid) {
    TableVtab* t = vtabOf(v);
    return guarded(v, [&] {
        TableHandle* h = handleOf(t);
        // A table attached inside a transaction gets no xBegin from SQLite: the journal starts
        // with the first write whatever the table.
        t->host->beginWrite();
        t->host->holdWrites(*h);
        formats::JournalScope scope(&t->host->journal());
        if (argc == 1) {
            h->file->deleteRecord(static_cast<formats::RecordId>(sqlite3_value_int64(argv[0])));
            return SQLITE_OK;
        }
        if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
            if (sqlite3_value_type(argv[1]) != SQLITE_NULL)
                return fail(v, t->name + ": a record number is given by the table, it cannot be chosen");
            Row row = rowFromArgs(h, argv, nullptr);
            *rowid = static_cast<sqlite3_int64>(h->file->appendRecord(row));
            return SQLITE_OK;
        }
        sqlite3_int64 id = sqlite3_value_int64(argv[0]);
        if (id != sqlite3_value_int64(argv[1])) return fail(v, t->name + ": the record number cannot be changed");
        // Only the fields the statement sets are written; the table's own update says when the
        // record is gone.
        std::vector<bool> changed;
        Row row = rowFromArgs(h, argv, &changed);
        h->file->updateRecord(static_cast<formats::RecordId>(id), row, changed);
        return SQLITE_OK;
    });
}

// xBegin, xSync, xCommit, xRollback: one journal for every table of the directory.
int xBegin(sqlite3_vtab* v) {
    return guarded(v, [&] {
        vtabOf(v)->host->beginWrite();
        return SQLITE_OK;
    });
}
// xSync: the last moment a commit can still fail, so the held writes are let go here.
int xSync(sqlite3_vtab* v) {
    return guarded(v, [&] {
        vtabOf(v)->host->releaseHeldWrites();
        return SQLITE_OK;
    });
}
int xCommit(sqlite3_vtab* v) {
    return guarded(v, [&] {
        vtabOf(v)->host->commitWrites();
        return SQLITE_OK;
    });
}
int xRollback(sqlite3_vtab* v) {
    return guarded(v, [&] {
        vtabOf(v)->host->rollbackWrites();
        return SQLITE_OK;
    });
}

// xSavepoint, xRelease, xRollbackTo: SQLite's savepoint N is journal level N + 1.
int xSavepoint(sqlite3_vtab* v, int n) {
    return guarded(v, [&] {
        vtabOf(v)->host->savepoint(n + 1);
        return SQLITE_OK;
    });
}
int xRelease(sqlite3_vtab* v, int n) {
    return guarded(v, [&] {
        vtabOf(v)->host->release(n + 1);
        return SQLITE_OK;
    });
}
int xRollbackTo(sqlite3_vtab* v, int n) {
    return guarded(v, [&] {
        vtabOf(v)->host->rollbackTo(n + 1);
        return SQLITE_OK;
    });
}

// xRename: table files are renamed by the host, never through ALTER TABLE.
int xRename(sqlite3_vtab* v, const char*) { return fail(v, "a table file cannot be renamed with ALTER TABLE"); }

sqlite3_module kModule = {
    2,            // iVersion: savepoints
    xConnect,     // xCreate
    xConnect,     // xConnect
    xBestIndex,   // xBestIndex
    xDisconnect,  // xDisconnect
    xDisconnect,  // xDestroy
    xOpen,        // xOpen
    xClose,       // xClose
    xFilter,      // xFilter
    xNext,        // xNext
    xEof,         // xEof
    xColumn,      // xColumn
    xRowid,       // xRowid
    xUpdate,      // xUpdate
    xBegin,       // xBegin
    xSync,        // xSync
    xCommit,      // xCommit
    xRollback,    // xRollback
    nullptr,      // xFindFunction
    xRename,      // xRename
    xSavepoint,   // xSavepoint
    xRelease,     // xRelease
    xRollbackTo,  // xRollbackTo
    nullptr,      // xShadowName
};

// SQLite compares by a column's affinity, which it reads from words in the declared type; the
// field type's own name follows, so that results report it.
const char* affinityWord(TFieldType type) {
    switch (type) {
        case ftString:
        case ftMemo:
        case ftFmtMemo:
        case ftDate:
        case ftTime:
        case ftDateTime: return "TEXT";
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftAutoInc:
        case ftBoolean: return "INTEGER";
        case ftFloat:
        case ftCurrency:
        case ftBCD: return "TEXT";
        default: return "BLOB";
    }
}

std::string typeName(const TFieldDef& f) {
    std::string name = std::string(affinityWord(f.DataType)) + " " + FieldTypeText[f.DataType];
    if (f.DataType == ftBCD) name += "(" + std::to_string(f.Precision) + "," + std::to_string(f.Size) + ")";
    else if (f.Size > 0) name += "(" + std::to_string(f.Size) + ")";
    if (isDecimalColumn(f.DataType)) name += " COLLATE DECIMAL";
    return name;
}

}  // namespace

std::string DeclareColumns(const std::vector<TFieldDef>& fields) {
    std::string out;
    for (const auto& f : fields) out += (out.empty() ? "" : ", ") + sql::QuoteIdentifier(f.Name) + " " + typeName(f);
    return out;
}

void RegisterTableModule(sqlite3* db, LocalHost* host) {
    RegisterDecimalSql(db);
    // Without the module no table file can be read: the connection fails at once, not at its
    // first statement.
    if (sqlite3_create_module_v2(db, "tabulark_table", &kModule, host, nullptr) != SQLITE_OK) sqlite::Fail(db);
}

}  // namespace db::local
