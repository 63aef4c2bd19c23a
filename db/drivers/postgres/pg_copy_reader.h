// The rows of a query read once from the first to the last by COPY (query) TO STDOUT: the server
// sends them without being asked for each run, and at far less cost to it than FETCHes from a
// cursor. The COPY's text is what a cursor's text results hold (the same output of each type),
// so each value is read by the same ReadText.
//
// The COPY holds the connection until its last row (Session::holdFor). Anything else that needs
// the connection before then makes the reader set the rest of the rows aside in a temporary file
// (memory stays flat), from which it goes on where it was. It runs in a unit of the transaction
// that reads through: a COPY stopped before its end (stop(), the reader's end) is cancelled and
// leaves that transaction as it was.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/core/row_spool.h"
#include "db/drivers/postgres/pg_session.h"
#include "types/field_type.h"

namespace db::postgres {

class CopyReader {
public:
    // Starts the COPY of the rows of `sql`, whose columns are of `types`; rows are made of the
    // first fields.size() columns. Null when the server refuses it: the caller reads otherwise.
    static std::unique_ptr<CopyReader> Start(std::shared_ptr<Session> session, const std::string& sql,
                                             const std::vector<Oid>& types, const std::vector<TFieldDef>& fields);
    ~CopyReader();
    CopyReader(const CopyReader&) = delete;
    CopyReader& operator=(const CopyReader&) = delete;

    // Appends up to `count` rows; fewer only at the end. A failure of the query throws.
    std::size_t read(std::size_t count, std::vector<Row>& rows);
    // Ends a COPY under way early, giving the connection back; the reader is of no more use.
    void stop();
    bool stopped() const { return stopped_; }

private:
    CopyReader(std::shared_ptr<Session> session, const std::vector<Oid>& types, const std::vector<TFieldDef>& fields);
    bool next(Row& row);
    // PQgetCopyData's answer, waiting for it.
    int receive(char** line);
    // The next row from the server; false at the COPY's end, which is then checked and closed.
    bool fromServer(Row& row);
    Row decode(std::string_view line) const;
    // Another command needs the connection: the rest of the rows go aside into spool_, unless
    // the read through is over.
    void released();
    // Cancels the COPY under way.
    void cancel();
    // The COPY ended (all sent, failed or cancelled): its outcome, with the unit ended by it.
    void finish(bool cancelled);

    std::shared_ptr<Session> session_;
    std::vector<Oid> types_;
    std::vector<TFieldDef> fields_;
    bool copying_ = false;  // the server is sending
    bool stopped_ = false;
    bool cancelSent_ = false;  // at the word of the statement's progress hook
    std::optional<RowSpool> spool_;         // the rest, once set aside
    std::optional<EDatabaseError> failed_;  // what ended the rows set aside, for the read after them
};

}  // namespace db::postgres
