/*
 * Starts a child process with its three standard streams on pipes, feeds it the input, gathers
 * both outputs as they arrive and then reaps it for its exit code or signal. The other helpers
 * build on that one path: Python snippets go through the interpreter, and the yes-or-no helpers
 * reduce the result to an exit code or a printed word. A program that cannot be started gives exit
 * code 127, while a failed pipe or fork throws.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

ProcessResult run(const std::vector<std::string>& argv, const std::string& input) {
    int inPipe[2], outPipe[2], errPipe[2];
    // Close-on-exec drops the child's spare pipe ends; if it kept the write end of its own input
    // pipe, it would never read end of file.
    if (pipe2(inPipe, O_CLOEXEC) || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC))
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    // A child that closes its input early would otherwise kill the test program; ignored, the
    // signal turns into a failed write, which closes the pipe below.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    // The child sees end of file at once, and poll skips an entry whose descriptor is -1.
    if (input.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }
    ProcessResult result;
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {inPipe[1], POLLOUT, 0}};
    // Counts the two output pipes only; the input pipe is tracked by its own descriptor.
    int open = 2;
    while (open > 0 || fds[2].fd >= 0) {
        if (poll(fds, 3, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
                char buf[65536];
                ssize_t n = read(fds[i].fd, buf, sizeof buf);
                if (n <= 0) {
                    close(fds[i].fd);
                    fds[i].fd = -1;
                    --open;
                } else {
                    (i == 0 ? result.out : result.err).append(buf, static_cast<std::size_t>(n));
                }
            }
        }
        if (fds[2].fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(fds[2].fd, input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<std::size_t>(n);
            if (n <= 0 || written == input.size()) {
                close(fds[2].fd);
                fds[2].fd = -1;
            }
        }
    }
    // Waiting comes after the reading, since a child blocked on a full output pipe would never
    // exit.
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

ProcessResult runPython(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {TABULARK_PYTHON, "-c", script};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv);
}

bool havePythonModule(const std::string& module) {
    return runPython("import " + module).exitCode == 0;
}

bool LockedForAnotherProcess(const std::string& path) {
    ProcessResult r = runPython(
        "import fcntl, sys\n"
        "f = open(sys.argv[1], 'r+b')\n"
        "try:\n"
        "    fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
        "    print('free')\n"
        "except OSError:\n"
        "    print('locked')\n",
        {path});
    // A probe that could not open the file must not pass for "free" or "locked".
    if (r.exitCode != 0) throw std::runtime_error("the lock probe failed: " + r.err);
    return r.out == "locked\n";
}

bool haveProgram(const std::string& name) {
    return run({"sh", "-c", "command -v " + name}).exitCode == 0;
}

// The table is closed first, so both records are on disk before bytes 4 to 7, the little-endian
// record count, are overwritten with 1.
ProcessResult writeDbfCountingOneOfTwo(const std::string& path) {
    return runPython(
        "import dbf, sys\n"
        "t = dbf.Table(sys.argv[1], 'NAME C(5)', dbf_type='db3')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append({'name': 'a'}); t.append({'name': 'b'})\n"
        "t.close()\n"
        "data = bytearray(open(sys.argv[1], 'rb').read())\n"
        "data[4:8] = (1).to_bytes(4, 'little')\n"
        "open(sys.argv[1], 'wb').write(data)\n",
        {path});
}

}  // namespace testsupport
