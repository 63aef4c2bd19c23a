/*
 * Reads alias definitions from INI text into a list that keeps file order and is searched without
 * regard to ASCII letter case. locate() picks a path, load() reads that file whole and hands the
 * text to parse(), which fills one section at a time. A section's keys are checked only when the
 * section ends, because its DRIVER line may stand below the keys it governs. The first error
 * throws EDatabaseError, so a caller gets a complete configuration or none.
 */
#include "db/core/config.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/core/errors.h"

#ifndef TABULARK_DEFAULT_ALIASES
#define TABULARK_DEFAULT_ALIASES ""
#endif

namespace db {

// Bytes outside a-z pass through unchanged, so UTF-8 text survives and the result does not depend
// on the process locale, as toupper() would.
std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool SameTextAscii(const std::string& a, const std::string& b) { return EqualIgnoringAsciiCase(a, b); }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    // The size test must come first: std::equal takes no end for b and would read past a shorter
    // one.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

std::string AliasConfig::param(const std::string& key) const {
    // parse() stores keys upper-cased, so the key is folded before the lookup. A missing key and a
    // key with an empty value give the same answer.
    auto it = params.find(AsciiUpper(key));
    return it == params.end() ? std::string() : it->second;
}

namespace {

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    // Blank text has no first character to keep, and substr() would throw if given npos as its
    // start.
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    // e is the index of the last character kept, hence the + 1: " ab " has b = 1 and e = 2, which
    // gives length 2.
    return s.substr(b, e - b + 1);
}

// Text from the file as a message quotes it: cut, so that a huge value does not flood the message.
std::string cutForMessage(const std::string& text) {
    constexpr std::size_t kLimit = 60;
    // Exactly 60 bytes are kept whole; 61 become the first 60 and three dots.
    return text.size() > kLimit ? text.substr(0, kLimit) + "..." : text;
}

// Both the check and the message in takesKey() read this list, so a key added here is accepted and
// named at once.
const char* const kPostgresKeys[] = {"HOST",    "PORT",     "DATABASE", "USER",           "SERVICE",          "SSLMODE",
                                     "SSLROOTCERT", "SSLCERT", "SSLKEY", "SSLCRL",         "HOSTADDR",         "CONNECT_TIMEOUT",
                                     "APPLICATION_NAME", "OPTIONS", "PASSFILE", "TARGET_SESSION_ATTRS", "GSSENCMODE", "KRBSRVNAME"};

// The keys a driver takes (README's table), as a message lists them; `key` is upper-cased.
// PASSWORD (and ODBC's PWD) pass, so that the driver refuses them with its own advice.
bool takesKey(const std::string& driver, const std::string& key, std::string& keys) {
    // Returns with keys unset, which is enough because the caller reads keys only after a refusal.
    if (key == "DRIVER") return true;
    if (driver == "SQLITE") {
        keys = "PATH, OPEN MODE";
        return key == "PATH" || key == "OPEN MODE";
    }
    if (driver == "STANDARD" || driver == "ASCIIDRV") {
        keys = "PATH, CODE PAGE, CODE PAGE <table file>";
        // rfind() from position 0 is a prefix test. The prefix is 10 characters long, so a size
        // above 10 means that something follows it.
        return key == "PATH" || key == "CODE PAGE" || (key.rfind("CODE PAGE ", 0) == 0 && key.size() > 10);
    }
    if (driver == "POSTGRESQL") {
        keys.clear();
        for (const char* k : kPostgresKeys) keys += (keys.empty() ? "" : ", ") + std::string(k);
        return key == "PASSWORD" || std::find(std::begin(kPostgresKeys), std::end(kPostgresKeys), key) != std::end(kPostgresKeys);
    }
    // A driver name that matched no branch above is taken as an ODBC driver, so a misspelt
    // built-in name is measured against these keys.
    keys = "ODBC DSN, USER, CONNECTION STRING";
    return key == "ODBC DSN" || key == "USER" || key == "CONNECTION STRING" || key == "PASSWORD" || key == "PWD";
}

// Checks a section's keys once its driver is known; `lines` holds the line of each key.
void checkKeys(const AliasConfig& alias, const std::map<std::string, int>& lines, const std::string& path) {
    const std::string driver = AsciiUpper(alias.driver);
    std::vector<std::pair<int, std::string>> inOrder;
    for (const auto& [key, line] : lines) inOrder.emplace_back(line, key);
    std::sort(inOrder.begin(), inOrder.end());
    for (const auto& [line, key] : inOrder) {
        const std::string where = path + ":" + std::to_string(line) + ": ";
        std::string keys;
        if (!takesKey(driver, key, keys)) {
            // Repeats the driver names that takesKey() branches on; a driver added there must be
            // added here too, or the message calls it an ODBC driver.
            const bool odbc = driver != "SQLITE" && driver != "STANDARD" && driver != "ASCIIDRV" && driver != "POSTGRESQL";
            throw EDatabaseError(where + "the alias " + cutForMessage(alias.name) + " has the key " + cutForMessage(key) + ", which " +
                                 (odbc ? "the alias of an ODBC driver (" + cutForMessage(alias.driver) + ")" : "the driver " + driver) +
                                 " does not take; its keys are " + keys);
        }
        // Only SQLITE gets this far with OPEN MODE. Leaving the key out is allowed, but giving it
        // an empty value is refused.
        if (key == "OPEN MODE") {
            const std::string mode = AsciiUpper(alias.param(key));
            if (mode != "READ ONLY" && mode != "READ/WRITE")
                throw EDatabaseError(where + "OPEN MODE=" + cutForMessage(alias.param(key)) +
                                     " is not an open mode; it is READ ONLY or READ/WRITE");
        }
    }
}

}  // namespace

AliasConfiguration AliasConfiguration::parse(const std::string& text, const std::string& path) {
    AliasConfiguration config;
    config.path_ = path;
    std::filesystem::path base = std::filesystem::path(path).parent_path();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    // Points into config.aliases_, where push_back may move the elements, so it is set again after
    // each new section.
    AliasConfig* current = nullptr;
    std::map<std::string, int> keyLines;  // of the current section
    auto where = [&] { return path + ":" + std::to_string(lineNo) + ": "; };
    const auto endSection = [&] {
        // A section without a driver is passed over here, since its keys cannot be judged, and is
        // reported by the loop after the last line.
        if (current && !current->driver.empty()) checkKeys(*current, keyLines, path);
        keyLines.clear();
    };
    while (std::getline(in, line)) {
        ++lineNo;
        // A UTF-8 byte order mark would otherwise hide the '[' or comment sign that opens the
        // first line.
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        std::string t = trim(line);
        // A comment sign counts only at the start of a line; later in the line it belongs to the
        // value.
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            // A lone "[" fails here as well, so the substr() below has at least two characters to
            // work on.
            if (t.back() != ']') throw EDatabaseError(where() + "a section header must end with ']'");
            std::string name = trim(t.substr(1, t.size() - 2));
            if (name.empty()) throw EDatabaseError(where() + "an alias needs a name");
            if (config.find(name)) throw EDatabaseError(where() + "the alias " + cutForMessage(name) + " is defined twice");
            // Must run before push_back, while current still points at the section that is ending.
            endSection();
            config.aliases_.push_back(AliasConfig{name, {}, {}, path + ":" + std::to_string(lineNo)});
            current = &config.aliases_.back();
            continue;
        }
        // The first '=' splits the line, so a value may hold more of them: CONNECTION
        // STRING=A=1;B=2 gives the value A=1;B=2.
        std::size_t eq = t.find('=');
        if (eq == std::string::npos) throw EDatabaseError(where() + "expected KEY=VALUE or [ALIAS], found \"" + cutForMessage(t) + "\"");
        if (!current) throw EDatabaseError(where() + "\"" + cutForMessage(t) + "\" stands before the first [ALIAS] section");
        std::string key = AsciiUpper(trim(t.substr(0, eq)));
        std::string value = trim(t.substr(eq + 1));
        if (key.empty()) throw EDatabaseError(where() + "a key is missing before '='");
        // emplace() leaves an existing entry alone, so at->second is still the line of the first
        // use.
        if (auto [at, added] = keyLines.emplace(key, lineNo); !added)
            throw EDatabaseError(where() + "the alias " + cutForMessage(current->name) + " gives the key " + cutForMessage(key) +
                                 " twice (first at line " + std::to_string(at->second) + ")");
        if (key == "PATH" && !value.empty()) {
            std::filesystem::path p(value);
            // A relative PATH counts from the directory of the configuration file, not from the
            // working directory. In /etc/app/aliases.ini, ../data/ becomes /etc/data/ and then,
            // without its last slash, /etc/data.
            if (p.is_relative()) p = base / p;
            value = p.lexically_normal().string();
            if (value.size() > 1 && value.back() == '/') value.pop_back();
        }
        if (key == "DRIVER") current->driver = value;
        current->params[key] = value;
    }
    // No header follows the last section, so it is checked here.
    endSection();
    for (const auto& alias : config.aliases_)
        if (alias.driver.empty()) throw EDatabaseError(alias.source + ": the alias " + cutForMessage(alias.name) + " has no DRIVER");
    return config;
}

AliasConfiguration AliasConfiguration::load(const std::string& path) {
    std::error_code ec;
    // Opening a directory as a stream can succeed on some platforms and fail only on reading. The
    // error_code form does not throw, so a missing file goes on to the open below.
    if (std::filesystem::is_directory(path, ec))
        throw EDatabaseError("Cannot read the alias configuration " + path + ": it is a directory, not a file");
    // Cleared so that the message cannot quote an error left by an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw EDatabaseError("Cannot read the alias configuration " + path +
                             (errno ? std::string(": ") + std::strerror(errno) : std::string()));
    std::ostringstream ss;
    // An empty file leaves ss empty, and parse() then returns a configuration without aliases.
    ss << in.rdbuf();
    if (in.bad()) throw EDatabaseError("Cannot read the alias configuration " + path);
    return parse(ss.str(), path);
}

std::string AliasConfiguration::locate() {
    // Returned without testing that the file exists, so a wrong setting fails in load() instead of
    // silently falling back to another file.
    if (const char* env = std::getenv("TABULARK_ALIASES"); env && *env) return env;
    std::filesystem::path home;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) home = xdg;
    else if (const char* h = std::getenv("HOME"); h && *h) home = std::filesystem::path(h) / ".config";
    if (!home.empty()) {
        auto user = home / "tabulark" / "aliases.ini";
        std::error_code ec;
        // With the error_code form, a path that cannot be examined counts as absent and the search
        // goes on.
        if (std::filesystem::exists(user, ec)) return user.string();
    }
    // The build's demonstration configuration; an installed copy runs where that build tree is
    // gone, and then starts with no aliases rather than failing on a path of another machine.
    std::error_code ec;
    if (std::filesystem::exists(TABULARK_DEFAULT_ALIASES, ec)) return TABULARK_DEFAULT_ALIASES;
    return {};
}

// The pointer leads into aliases_ and is good only as long as this configuration is. parse() also
// uses this lookup to refuse names that differ only in case.
const AliasConfig* AliasConfiguration::find(const std::string& name) const {
    for (const auto& a : aliases_)
        if (SameTextAscii(a.name, name)) return &a;
    return nullptr;
}

}  // namespace db
