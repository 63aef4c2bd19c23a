#include "db/drivers/postgres/pg_copy_reader.h"

#include <utility>

#include "db/core/statement_progress.h"
#include "db/drivers/postgres/pg_types.h"

namespace db::postgres {

namespace {

struct CopyBufferFree {
    void operator()(char* buffer) const { PQfreemem(buffer); }
};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A field of COPY's text form as the value's own text: its backslash sequences undone.
void unescape(std::string_view field, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c != '\\' || i + 1 == field.size()) {
            out += c;
            continue;
        }
        const char e = field[++i];
        switch (e) {
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'v': out += '\v'; break;
            case 'x': {
                int value = 0, digits = 0;
                for (int d; digits < 2 && i + 1 < field.size() && (d = hexDigit(field[i + 1])) >= 0; ++digits, ++i)
                    value = value * 16 + d;
                if (digits == 0) out += 'x';
                else out += static_cast<char>(value);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    int value = e - '0';
                    for (int digits = 1; digits < 3 && i + 1 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '7'; ++digits)
                        value = value * 8 + (field[++i] - '0');
                    out += static_cast<char>(value);
                } else {
                    out += e;  // the character itself (a backslash, a tab written escaped)
                }
        }
    }
}

}  // namespace

CopyReader::CopyReader(std::shared_ptr<Session> session, const std::vector<Oid>& types, const std::vector<TFieldDef>& fields)
    : session_(std::move(session)), types_(types), fields_(fields) {}

std::unique_ptr<CopyReader> CopyReader::Start(std::shared_ptr<Session> session, const std::string& sql,
                                              const std::vector<Oid>& types, const std::vector<TFieldDef>& fields) {
    std::unique_ptr<CopyReader> reader(new CopyReader(session, types, fields));
    session->beginUnit();
    Result first = session->send("COPY (" + sql + "\n) TO STDOUT");
    if (!first || PQresultStatus(first.get()) != PGRES_COPY_OUT) {
        session->endUnit(true);
        // A wait cancelled by the user ends the read; the query is not run again.
        const char* state = first ? PQresultErrorField(first.get(), PG_DIAG_SQLSTATE) : nullptr;
        if (state && std::string_view(state) == "57014") session->check(first.get());
        return nullptr;
    }
    reader->copying_ = true;
    session->holdFor([raw = reader.get()] { raw->released(); });
    return reader;
}

CopyReader::~CopyReader() {
    try {
        stop();
    } catch (...) {
        // The connection may be gone; nothing is left to give back then.
    }
}

std::size_t CopyReader::read(std::size_t count, std::vector<Row>& rows) {
    // A read that fails adds no rows.
    const std::size_t before = rows.size();
    std::size_t n = 0;
    try {
        for (Row row; n < count && next(row); ++n) rows.push_back(std::move(row));
    } catch (...) {
        rows.resize(before);
        throw;
    }
    return n;
}

bool CopyReader::next(Row& row) {
    if (stopped_) throw EDatabaseError("The copy of the rows was stopped before their end");
    if (spool_ && spool_->read(row)) return true;
    spool_.reset();
    if (failed_) {
        const EDatabaseError failure = *failed_;
        failed_.reset();
        throw failure;
    }
    return copying_ && fromServer(row);
}

int CopyReader::receive(char** line) {
    PGconn* conn = session_->heldConn();
    if (!StatementProgressWatched()) return PQgetCopyData(conn, line, 0);
    // Reports while the server works before a row comes (a big sort first), so that a long
    // wait can be cancelled: the server then ends the COPY with an error of its own.
    for (;;) {
        const int length = PQgetCopyData(conn, line, 1);
        if (length != 0) return length;
        if (!session_->awaitInput(cancelSent_)) return PQgetCopyData(conn, line, 0);
    }
}

bool CopyReader::fromServer(Row& row) {
    char* received = nullptr;
    const int length = receive(&received);
    if (length <= 0) {
        finish(false);
        return false;
    }
    const std::unique_ptr<char, CopyBufferFree> buffer(received);
    std::string_view line(received, static_cast<std::size_t>(length));
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    row = decode(line);
    return true;
}

Row CopyReader::decode(std::string_view line) const {
    Row row;
    row.reserve(fields_.size());
    std::string text;
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        if (at > line.size()) throw EDatabaseError("The server's copy of the rows has fewer columns than the query");
        const std::size_t tab = line.find('\t', at);
        const std::string_view field = line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at);
        at = tab == std::string_view::npos ? line.size() + 1 : tab + 1;
        if (field == "\\N") {
            row.emplace_back();
        } else if (field.find('\\') == std::string_view::npos) {
            row.push_back(ReadText(field, types_[i], fields_[i]));
        } else {
            unescape(field, text);
            row.push_back(ReadText(text, types_[i], fields_[i]));
        }
    }
    return row;
}

void CopyReader::released() {
    // After the read through, nobody reads on: the rest is not wanted.
    if (!session_->readThroughOn()) {
        stop();
        return;
    }
    spool_.emplace();
    try {
        for (Row row; copying_ && fromServer(row);) spool_->write(row);
    } catch (const EDatabaseError& e) {
        // The rows before a failure of the query are read first; a spool that failed is not.
        failed_ = e;
        if (copying_) {
            spool_.reset();
            cancel();
        }
    }
}

void CopyReader::stop() {
    stopped_ = true;
    spool_.reset();
    cancel();
}

void CopyReader::cancel() {
    if (!copying_) return;
    PGconn* conn = session_->heldConn();
    session_->sendCancel();
    char* received = nullptr;
    while (PQgetCopyData(conn, &received, 0) > 0) {
        PQfreemem(received);
        received = nullptr;
    }
    finish(true);
}

void CopyReader::finish(bool cancelled) {
    copying_ = false;
    session_->letGo();
    PGconn* conn = session_->heldConn();
    Result last;
    while (PGresult* next = PQgetResult(conn)) {
        Result r(next);
        // A COPY still under way (the connection went wrong mid-row) answers so again and again.
        const bool stuck = PQresultStatus(r.get()) == PGRES_COPY_OUT;
        if (!last || PQresultStatus(last.get()) == PGRES_COMMAND_OK) last = std::move(r);
        if (stuck) break;
    }
    session_->noteTransaction();
    const bool ok = last && PQresultStatus(last.get()) == PGRES_COMMAND_OK;
    session_->endUnit(!ok);
    if (!ok && !cancelled) session_->check(last.get());
}

}  // namespace db::postgres
