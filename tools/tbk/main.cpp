#include <iostream>
#include <string>
#include <vector>

#include "db/drivers/register.h"
#include "tools/tbk/commands.h"

int main(int argc, char** argv) {
    db::RegisterStandardDrivers();
    std::vector<std::string> args(argv + 1, argv + argc);
    int status = tbk::Run(args, std::cout, std::cerr);
    std::cout.flush();
    return status;
}
