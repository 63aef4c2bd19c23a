/*
 * Derives the names of a table's companion files from the table's path. The base name and the
 * directory prefix are split at the last slash, and the extension at the last dot. Only the search
 * for secondary indexes reads the disk; the other functions work on the text alone and do not
 * check that a file exists.
 */
#include "formats/paradox/px_files.h"

#include <dirent.h>
#include <strings.h>

#include <algorithm>
#include <cctype>

namespace formats::paradox {

std::string fileName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stem(const std::string& path) {
    std::string name = fileName(path);
    std::size_t dot = name.find_last_of('.');
    // A leading dot does not start an extension: ".db" stays ".db", while "a.b.db" gives "a.b".
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string companionPath(const std::string& path, const char* lower, const char* upper) {
    std::string name = fileName(path);
    std::size_t dot = name.find_last_of('.');
    std::string dir = path.substr(0, path.size() - name.size());
    if (dot == std::string::npos || dot == 0) return path + "." + lower;
    std::string ext = name.substr(dot + 1);
    // Only an extension wholly in A to Z counts as upper case: "ORDERS.DB" gives "ORDERS.MB", but
    // "orders.Db" gives "orders.mb".
    bool upperCase = std::all_of(ext.begin(), ext.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    return dir + name.substr(0, dot + 1) + (upperCase ? upper : lower);
}

std::vector<std::string> secondaryIndexFiles(const std::string& path) {
    std::string name = fileName(path);
    std::string dirPrefix = path.substr(0, path.size() - name.size());
    // A bare file name means the current directory. The results still use the empty prefix, so
    // they come back without "./".
    std::string dir = dirPrefix.empty() ? "." : dirPrefix;
    std::string base = stem(path);
    std::vector<std::string> found;
    DIR* d = ::opendir(dir.c_str());
    // A directory that cannot be opened gives the same empty list as one without indexes.
    if (!d) return found;
    while (dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        // The length must be the base name, a dot and exactly three characters, which makes the
        // fixed positions read below valid.
        if (entry.size() != base.size() + 4 || entry[base.size()] != '.') continue;
        if (::strncasecmp(entry.c_str(), base.c_str(), base.size()) != 0) continue;
        char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(entry[base.size() + 1])));
        auto c1 = static_cast<unsigned char>(entry[base.size() + 2]);
        auto c2 = static_cast<unsigned char>(entry[base.size() + 3]);
        bool hex = std::isxdigit(c1) && std::isxdigit(c2);
        // G is not a hexadecimal digit, so names such as ORDERS.XG0 need this second test.
        bool graphic = std::toupper(c1) == 'G' && std::isdigit(c2);
        if ((kind == 'X' || kind == 'Y') && (hex || graphic)) found.push_back(dirPrefix + entry);
    }
    ::closedir(d);
    // readdir promises no order, so sorting makes the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace formats::paradox
