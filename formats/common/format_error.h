// Failures of the table file layer. Every message names the file it concerns.
#pragma once

#include <stdexcept>
#include <string>

namespace formats {

class FormatError : public std::runtime_error {
public:
    // `systemError` is the errno of a failed call of the file system, 0 for anything else.
    FormatError(const std::string& path, const std::string& what, int systemError = 0)
        : std::runtime_error(path.empty() ? what : path + ": " + what), path_(path), systemError_(systemError) {}
    const std::string& path() const { return path_; }
    int systemError() const { return systemError_; }

private:
    std::string path_;
    int systemError_;
};

// A write refused because the table may only be read (an index we do not maintain, a read-only file).
class ReadOnlyError : public FormatError {
public:
    using FormatError::FormatError;
};

// A record refused because one of its values does not fit its field (too wide, out of range, of a
// kind the field cannot hold); the table is as it was and other records may still go in.
class ValueError : public FormatError {
public:
    using FormatError::FormatError;
};

// A record refused because a keyed table already holds a record with its key.
class KeyViolation : public FormatError {
public:
    using FormatError::FormatError;
};

}  // namespace formats
