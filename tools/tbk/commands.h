// tbk's commands. Each writes its answer to `out` and throws on failure.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tbk {

// Runs the command line (without the program name); answers the exit status. Errors are
// written to `err` as one line.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tbk
