// Runs another program (an independent reader or writer, or one of ours) and captures its output.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
    int exitCode = -1;       // -1 when it did not exit normally
    int signal = 0;          // the signal that ended it, if any
    std::string out;
    std::string err;
};

// argv[0] is looked up in PATH. `input` is written to its standard input.
ProcessResult run(const std::vector<std::string>& argv, const std::string& input = {});
// Runs a Python script with Debian's interpreter, with `args` as sys.argv[1:].
ProcessResult runPython(const std::string& script, const std::vector<std::string>& args = {});
// A dBASE table of two records written by python3-dbf whose header then counts one, so that a
// reader hides the second and warns of it.
ProcessResult writeDbfCountingOneOfTwo(const std::string& path);
bool havePythonModule(const std::string& module);
// Whether another process finds the file locked: it asks for an exclusive fcntl lock without
// waiting (a process never sees its own locks as taken).
bool LockedForAnotherProcess(const std::string& path);
bool haveProgram(const std::string& name);

}  // namespace testsupport
