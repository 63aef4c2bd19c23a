// The alias configuration: an INI file whose sections are alias names, in file order, with
// case-insensitive keys (DRIVER, PATH, HOST, PORT, DATABASE, USER, ODBC DSN ...).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db {

struct AliasConfig {
    std::string name;
    std::string driver;                         // as written, letter case kept
    std::map<std::string, std::string> params;  // keys upper-cased; PATH made absolute
    std::string source;                         // "file:line" of the section, for error messages

    // The value of a key (any letter case), or empty.
    std::string param(const std::string& key) const;
};

class AliasConfiguration {
public:
    // Reads the configuration file; throws EDatabaseError naming the file and line of what is
    // malformed, or the file when it cannot be read.
    static AliasConfiguration load(const std::string& path);
    static AliasConfiguration parse(const std::string& text, const std::string& path);

    // Where the configuration is read from: $TABULARK_ALIASES, else
    // $XDG_CONFIG_HOME/tabulark/aliases.ini (~/.config/... when unset) if it exists, else the
    // default configuration of the build if it exists, else nothing (no aliases).
    static std::string locate();

    const std::vector<AliasConfig>& aliases() const { return aliases_; }
    // Alias names compare without regard to letter case.
    const AliasConfig* find(const std::string& name) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<AliasConfig> aliases_;
};

// Letter case folding of ASCII a-z only, for names that compare without regard to case.
std::string AsciiUpper(std::string text);
bool SameTextAscii(const std::string& a, const std::string& b);
bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace db
