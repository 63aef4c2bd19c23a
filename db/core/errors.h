// The data layer's failures. EDatabaseError carries the engine's own message; ENoResultSet says
// that a statement ran and produced no result set, which callers may treat as success.
#pragma once

#include <stdexcept>
#include <string>

namespace db {

class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& message) : std::runtime_error(message) {}
};

class ENoResultSet : public EDatabaseError {
public:
    ENoResultSet() : EDatabaseError("The statement ran and returned no result set.") {}
};

}  // namespace db
