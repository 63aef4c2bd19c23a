#include "db/core/errors.h"

#include <cstring>

namespace db {

const char* ErrorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Constraint: return "constraint";
        case ErrorKind::BadValue: return "value";
        case ErrorKind::ConnectionLost: return "connection";
        case ErrorKind::FileSystem: return "file system";
        case ErrorKind::Cancelled: return "cancelled";
        case ErrorKind::Other: break;
    }
    return "other";
}

ErrorKind KindOfSqlState(const std::string& sqlState) {
    if (sqlState.size() != 5) return ErrorKind::Other;
    const std::string cls = sqlState.substr(0, 2);
    if (cls == "22") return ErrorKind::BadValue;
    if (cls == "23") return ErrorKind::Constraint;
    if (cls == "08") return ErrorKind::ConnectionLost;
    // admin_shutdown, crash_shutdown, cannot_connect_now: the server ends the session.
    if (sqlState == "57P01" || sqlState == "57P02" || sqlState == "57P03") return ErrorKind::ConnectionLost;
    if (sqlState == "57014" || sqlState == "HY008" || sqlState == "S1008") return ErrorKind::Cancelled;
    if (sqlState == "53100" || sqlState == "58030") return ErrorKind::FileSystem;
    return ErrorKind::Other;
}

std::string ErrnoName(int error) {
    const char* name = ::strerrorname_np(error);
    return name ? name : std::to_string(error);
}

EDatabaseError SystemError(const std::string& what, int error) {
    return EDatabaseError(what + ": " + std::strerror(error), ErrorKind::FileSystem, ErrnoName(error));
}

}  // namespace db
