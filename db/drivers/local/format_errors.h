// Errors of the formats layer reach the local driver's callers as database errors with the same
// message: a value that a field cannot hold refuses its row, a key violation is a constraint, a
// failed call of the file system carries its errno, a pass over a file that was stopped is
// cancelled.
#pragma once

#include "db/core/errors.h"
#include "db/drivers/local/value_coercion.h"
#include "formats/common/format_error.h"
#include "formats/common/scan_progress.h"

namespace db::local {

template <class F>
auto asDatabaseError(F f) -> decltype(f()) {
    try {
        return f();
    } catch (const formats::ValueError& e) {
        throw EDatabaseError(e.what(), ErrorKind::BadValue);
    } catch (const formats::KeyViolation& e) {
        throw EDatabaseError(e.what(), ErrorKind::Constraint);
    } catch (const formats::ScanCancelled& e) {
        throw EDatabaseError(e.what(), ErrorKind::Cancelled);
    } catch (const formats::FormatError& e) {
        if (e.systemError() != 0) throw EDatabaseError(e.what(), ErrorKind::FileSystem, ErrnoName(e.systemError()));
        throw EDatabaseError(e.what());
    } catch (const CoercionError& e) {
        throw EDatabaseError(e.what(), ErrorKind::BadValue);
    }
}

}  // namespace db::local
