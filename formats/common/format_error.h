// Failures of the table file layer. Every message names the file it concerns.
#pragma once

#include <stdexcept>
#include <string>

namespace formats {

class FormatError : public std::runtime_error {
public:
    FormatError(const std::string& path, const std::string& what)
        : std::runtime_error(path.empty() ? what : path + ": " + what), path_(path) {}
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A write refused because the table may only be read (an index we do not maintain, a read-only file).
class ReadOnlyError : public FormatError {
public:
    using FormatError::FormatError;
};

}  // namespace formats
