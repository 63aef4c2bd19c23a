// The names of the files that travel with a Paradox table.
#pragma once

#include <string>
#include <vector>

namespace formats::paradox {

std::string fileName(const std::string& path);
// The file name without its extension: the table's own name.
std::string stem(const std::string& path);
// `path` with its extension replaced, in the same letter case as the table's own extension.
std::string companionPath(const std::string& path, const char* lower, const char* upper);
// Secondary index files beside the table: NAME.Xnn / NAME.Ynn (nn hexadecimal), NAME.XGn / NAME.YGn.
std::vector<std::string> secondaryIndexFiles(const std::string& path);

}  // namespace formats::paradox
