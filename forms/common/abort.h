// The silent abort: a handler throws EAbort to stop what it is doing without any message. The
// guard that runs every handler drops it; the data layer never sees it.
#pragma once

#include <exception>

namespace forms {

class EAbort : public std::exception {
public:
    const char* what() const noexcept override { return "Operation aborted"; }
};

[[noreturn]] inline void Abort() { throw EAbort(); }

}  // namespace forms
