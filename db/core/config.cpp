#include "db/core/config.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/core/errors.h"

#ifndef TABULARK_DEFAULT_ALIASES
#define TABULARK_DEFAULT_ALIASES ""
#endif

namespace db {

std::string AsciiUpper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

bool SameTextAscii(const std::string& a, const std::string& b) { return EqualIgnoringAsciiCase(a, b); }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

std::string AliasConfig::param(const std::string& key) const {
    auto it = params.find(AsciiUpper(key));
    return it == params.end() ? std::string() : it->second;
}

namespace {

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

AliasConfiguration AliasConfiguration::parse(const std::string& text, const std::string& path) {
    AliasConfiguration config;
    config.path_ = path;
    std::filesystem::path base = std::filesystem::path(path).parent_path();
    std::istringstream in(text);
    std::string line;
    int lineNo = 0;
    AliasConfig* current = nullptr;
    auto where = [&] { return path + ":" + std::to_string(lineNo); };
    while (std::getline(in, line)) {
        ++lineNo;
        if (lineNo == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        std::string t = trim(line);
        if (t.empty() || t[0] == ';' || t[0] == '#') continue;
        if (t[0] == '[') {
            if (t.back() != ']') throw EDatabaseError(where() + ": a section header must end with ']'");
            std::string name = trim(t.substr(1, t.size() - 2));
            if (name.empty()) throw EDatabaseError(where() + ": an alias needs a name");
            if (config.find(name)) throw EDatabaseError(where() + ": the alias " + name + " is defined twice");
            config.aliases_.push_back(AliasConfig{name, {}, {}, where()});
            current = &config.aliases_.back();
            continue;
        }
        std::size_t eq = t.find('=');
        if (eq == std::string::npos) throw EDatabaseError(where() + ": expected KEY=VALUE or [ALIAS], found \"" + t + "\"");
        if (!current) throw EDatabaseError(where() + ": \"" + t + "\" stands before the first [ALIAS] section");
        std::string key = AsciiUpper(trim(t.substr(0, eq)));
        std::string value = trim(t.substr(eq + 1));
        if (key.empty()) throw EDatabaseError(where() + ": a key is missing before '='");
        if (key == "PATH" && !value.empty()) {
            std::filesystem::path p(value);
            if (p.is_relative()) p = base / p;
            value = p.lexically_normal().string();
            if (value.size() > 1 && value.back() == '/') value.pop_back();
        }
        if (key == "DRIVER") current->driver = value;
        current->params[key] = value;
    }
    for (const auto& alias : config.aliases_)
        if (alias.driver.empty()) throw EDatabaseError(alias.source + ": the alias " + alias.name + " has no DRIVER");
    return config;
}

AliasConfiguration AliasConfiguration::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EDatabaseError("Cannot read the alias configuration " + path);
    std::ostringstream ss;
    ss << in.rdbuf();
    return parse(ss.str(), path);
}

std::string AliasConfiguration::locate() {
    if (const char* env = std::getenv("TABULARK_ALIASES"); env && *env) return env;
    std::filesystem::path home;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) home = xdg;
    else if (const char* h = std::getenv("HOME"); h && *h) home = std::filesystem::path(h) / ".config";
    if (!home.empty()) {
        auto user = home / "tabulark" / "aliases.ini";
        std::error_code ec;
        if (std::filesystem::exists(user, ec)) return user.string();
    }
    return TABULARK_DEFAULT_ALIASES;
}

const AliasConfig* AliasConfiguration::find(const std::string& name) const {
    for (const auto& a : aliases_)
        if (SameTextAscii(a.name, name)) return &a;
    return nullptr;
}

}  // namespace db
