// The data layer's failures. EDatabaseError carries the engine's own message, what kind of
// failure it is, and the engine's code where it gives one (an SQLSTATE, SQLite's extended result
// code, an errno), so that callers decide by the kind and never by the text. Every driver raises
// this one type. ENoResultSet says that a statement ran and produced no result set, which
// callers may treat as success.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace db {

enum class ErrorKind : std::uint8_t {
    Other,           // anything below: a statement that is wrong, a missing table or field, a lock
    Constraint,      // a refused row: a key, unique, foreign key, not-null or check constraint
    BadValue,        // a refused row: a value the field cannot hold (type, conversion, range, length)
    ConnectionLost,  // the connection or the server is gone
    FileSystem,      // the file system refused: disk full, permission, an I/O error
    Cancelled,       // the work was cancelled
};

// "constraint", "value", "connection", "file system", "cancelled", "other".
const char* ErrorKindName(ErrorKind kind);

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message, ErrorKind kind = ErrorKind::Other, std::string code = {})
        : std::runtime_error(message), kind_(kind), code_(std::move(code)) {}

    ErrorKind Kind() const { return kind_; }
    // The engine's code: an SQLSTATE ("23505"), SQLite's extended result code ("2067"), an errno
    // name ("ENOSPC"); empty when the engine gave none.
    const std::string& Code() const { return code_; }
    // A row the destination would not take; the rest of the work may go on without it.
    bool RefusedRow() const { return kind_ == ErrorKind::Constraint || kind_ == ErrorKind::BadValue; }

private:
    ErrorKind kind_;
    std::string code_;
};

class ENoResultSet : public EDatabaseError {
public:
    ENoResultSet() : EDatabaseError("The statement ran and returned no result set.") {}
};

// The kind of an SQLSTATE (PostgreSQL, ODBC): class 22 a bad value, 23 a constraint, 08 and the
// server's shutdowns a lost connection, 57014 and HY008 cancelled, 53100 and 58030 the file system.
ErrorKind KindOfSqlState(const std::string& sqlState);

// The symbolic name of an errno ("ENOSPC"), for an error's code; its number when it has none.
std::string ErrnoName(int error);

// The failure of a system call, told by errno: "what: <errno's text>", of the file-system kind
// with errno's name as its code. Read errno before anything else can change it.
EDatabaseError SystemError(const std::string& what, int error);

}  // namespace db
