// tbk's command line: --help and --version as GNU programs answer them, everything else to the
// commands.
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "db/drivers/register.h"
#include "packaging/version.h"
#include "tools/tbk/commands.h"

namespace {

// The commands' synopses, as the commands print them after a wrong command line.
std::string commandSynopses() {
    std::ostringstream synopses, ignored;
    tbk::Run({"--help"}, synopses, ignored);
    std::string text = synopses.str();
    if (text.rfind("usage:\n", 0) == 0) text.erase(0, 7);
    return text;
}

void printHelp() {
    std::cout << "Usage: tbk COMMAND [ARGUMENT]...\n"
                 "  or:  tbk --help | --version\n"
                 "List, query and move the tables of Tabulark's databases. DB is an alias name or\n"
                 "the path of a directory of table files.\n"
                 "\n"
                 "Commands:\n"
              << commandSynopses()
              << "\n"
                 "Options:\n"
                 "  -h, --help     display this help and exit\n"
                 "      --version  output version information and exit\n"
                 "\n"
                 "Exit status: 0 when the command succeeded, 1 on a failure or a wrong command\n"
                 "line, 2 when move refused records.\n"
                 "\n"
                 "The aliases come from $TABULARK_ALIASES, else\n"
                 "$XDG_CONFIG_HOME/tabulark/aliases.ini (~/.config/tabulark/aliases.ini).\n"
                 "Full documentation: man tbk\n";
}

// --help and --version are asked for anywhere before a "--"; -h and help as the command.
bool asks(const std::vector<std::string>& args, const std::string& option) {
    for (const auto& a : args) {
        if (a == "--") return false;
        if (a == option) return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (asks(args, "--help") || (!args.empty() && (args[0] == "-h" || args[0] == "help"))) {
        printHelp();
        return 0;
    }
    if (asks(args, "--version")) {
        std::cout << "tbk (Tabulark) " TABULARK_VERSION "\n";
        return 0;
    }
    db::RegisterStandardDrivers();
    int status = tbk::Run(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
