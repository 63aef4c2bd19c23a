/*
 * Turns an alias into an open connection. connect() refuses stored passwords and unusable names,
 * joins the attributes into one connection string, and tries it without a password first; only
 * when the failure looks like a request for one does it prompt, once, and try again. The helpers
 * quote and parse connection strings and look up the driver's library to decide on block fetching.
 * Handles owns the environment and connection handles until the session takes them over, so an
 * error on the way frees them.
 */
#include "db/drivers/odbc/odbc_driver.h"

#include <odbcinst.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "db/core/errors.h"
#include "db/core/password_prompt.h"
#include "db/drivers/odbc/odbc_connection.h"

namespace db::odbc {

namespace {

// A connection string attribute's value, in braces where it holds anything the string's own
// syntax uses ('}' doubled inside them).
std::string attributeValue(const std::string& value) {
    // The test for an empty value must come before front() and back(), which need a character. An
    // empty value is written as {}.
    const bool plain = value.find_first_of(";{}=") == std::string::npos && !value.empty() &&
                       !std::isspace(static_cast<unsigned char>(value.front())) &&
                       !std::isspace(static_cast<unsigned char>(value.back()));
    if (plain) return value;
    // For example a;b} becomes {a;b}}}: the inner brace doubled, then the closing one.
    std::string out = "{";
    for (char c : value) out += c == '}' ? std::string("}}") : std::string(1, c);
    return out + "}";
}

// The attributes of a connection string ("A=1;B={x;y}" has A=1 and B=x;y), names upper-cased.
std::vector<std::pair<std::string, std::string>> attributes(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t eq = text.find('=', i);
        std::size_t semi = text.find(';', i);
        // A piece with no '=' before its ';' is skipped: in "x;A=1" the scan goes on at A.
        if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
            i = semi == std::string::npos ? text.size() : semi + 1;
            continue;
        }
        std::string name = text.substr(i, eq - i);
        // Blanks around the name are dropped. A name of blanks only becomes empty, as the first
        // erase then removes everything.
        name.erase(0, name.find_first_not_of(" \t"));
        name.erase(name.find_last_not_of(" \t") + 1);
        std::string value;
        i = eq + 1;
        // Only a brace directly after the '=' opens a braced value; an unbraced value keeps its
        // blanks.
        if (i < text.size() && text[i] == '{') {
            // A braced value runs to its closing brace; "}}" stands for one brace.
            for (++i; i < text.size(); ++i) {
                if (text[i] != '}') {
                    value += text[i];
                    continue;
                }
                // So {a}}b} gives a}b.
                if (i + 1 < text.size() && text[i + 1] == '}') {
                    value += '}';
                    ++i;
                    continue;
                }
                break;
            }
            // The search starts at the closing brace, so a ';' inside the braces does not end the
            // attribute; text between the brace and the next ';' is dropped. Without a closing
            // brace the value takes the rest of the text.
            semi = text.find(';', i);
        } else {
            semi = text.find(';', i);
            value = text.substr(i, semi == std::string::npos ? std::string::npos : semi - i);
        }
        out.emplace_back(AsciiUpper(name), value);
        i = semi == std::string::npos ? text.size() : semi + 1;
    }
    return out;
}

// Keeps order and duplicates; connect() looks for password attributes with it.
std::vector<std::string> attributeNames(const std::string& text) {
    std::vector<std::string> names;
    for (const auto& attribute : attributes(text)) names.push_back(attribute.first);
    return names;
}

// One value of unixODBC's configuration: `file` is "odbc.ini" (data sources) or "odbcinst.ini"
// (drivers); empty when it is not there.
std::string profileValue(const std::string& section, const char* key, const char* file) {
    char buffer[1024] = {};
    // The default is empty, so a missing entry and an empty one look the same to callers.
    if (SQLGetPrivateProfileString(section.c_str(), key, "", buffer, static_cast<int>(sizeof buffer), file) <= 0) return {};
    return std::string(buffer, ::strnlen(buffer, sizeof buffer));
}

// Rows a block of a psqlODBC cursor.
constexpr int kFetchRows = 2000;

// psqlODBC reads the whole of a result into memory unless it is asked for a cursor that fetches
// it in blocks (its UseDeclareFetch option). It is asked here unless the data source or the
// alias's connection string says otherwise; other drivers get nothing they might not know.
std::string blockFetchAttributes(const std::string& dsn, const std::string& extra) {
    // A DRIVER in the connection string goes before the data source's own; the data source is
    // looked up only when there is none.
    std::string driver;
    for (const auto& [name, value] : attributes(extra)) {
        if (name == "USEDECLAREFETCH") return {};
        if (name == "DRIVER") driver = value;
    }
    if (driver.empty() && !dsn.empty()) {
        if (!profileValue(dsn, "UseDeclareFetch", "odbc.ini").empty()) return {};
        driver = profileValue(dsn, "Driver", "odbc.ini");
    }
    if (driver.empty()) return {};
    // A driver is given either as the path of its library or as the name of a section in
    // odbcinst.ini, whose Driver entry holds the path.
    const std::string library = driver.find('/') == std::string::npos ? profileValue(driver, "Driver", "odbcinst.ini") : driver;
    // Without a slash rfind answers npos, and npos + 1 is 0, so the whole text is the file name.
    const std::string file = library.substr(library.rfind('/') + 1);
    // Tests the start of the name: /usr/lib/psqlodbcw.so gives psqlodbcw.so, which matches. A
    // driver that could not be looked up gives an empty name and no attributes.
    if (file.rfind("psqlodbc", 0) != 0) return {};
    return "UseDeclareFetch=1;Fetch=" + std::to_string(kFetchRows) + ";";
}

// Overwrites the characters first, since clear() alone only resets the length.
void wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

// Class 28 SQLSTATEs report a refused login, 28P01 being PostgreSQL's for a wrong password. Other
// drivers may use a general state, so a message with the word "password" in any letter case counts
// too.
bool asksForPassword(const std::string& state, const std::string& diagnostics) {
    if (state == "28000" || state == "28P01") return true;
    std::string lower = diagnostics;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("password") != std::string::npos;
}

// Frees what connect() has not handed on. The connection handle goes first, because ODBC does not
// free an environment that still has connections.
struct Handles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    ~Handles() {
        if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

// Connects without prompting; answers the diagnostics on failure, empty on success.
std::string tryConnect(Handles& h, const std::string& connection, std::string& state) {
    // Each attempt gets a new connection handle, so nothing of a failed one carries over to the
    // next.
    if (h.dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, h.dbc);
    h.dbc = SQL_NULL_HDBC;
    // With no connection handle to ask, the diagnostics come from the environment.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, h.env, &h.dbc))) return DiagnosticText(SQL_HANDLE_ENV, h.env, &state);
    SQLRETURN rc = SQLDriverConnect(h.dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(connection.c_str())), SQL_NTS,
                                    nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (SQL_SUCCEEDED(rc)) return {};
    std::string text = DiagnosticText(SQL_HANDLE_DBC, h.dbc, &state);
    // An empty answer means success to the caller, so a failure without diagnostics needs some
    // text.
    return text.empty() ? "the driver manager gave no reason" : text;
}

}  // namespace

std::unique_ptr<Connection> OdbcDriver::connect(const AliasConfig& alias) {
    const std::string where = "The alias " + alias.name + " (" + alias.source + ")";
    for (const auto& [key, value] : alias.params)
        if (key == "PASSWORD" || key == "PWD")
            throw EDatabaseError(where + " holds a " + key +
                                 "; passwords are never kept in the alias configuration: keep it with the ODBC data "
                                 "source's own settings, or answer when the data source asks");
    const std::string dsn = alias.param("ODBC DSN");
    const std::string extra = alias.param("CONNECTION STRING");
    const std::string user = alias.param("USER");
    // The parser upper-cases names, so pwd=x is caught as well, while a PWD= inside a braced value
    // is not taken for an attribute.
    for (const auto& name : attributeNames(extra))
        if (name == "PWD" || name == "PASSWORD")
            throw EDatabaseError(where +
                                 " holds a password in its CONNECTION STRING; passwords are never kept in the "
                                 "alias configuration");
    if (dsn.empty() && extra.empty())
        throw EDatabaseError(where + " names no ODBC data source: its driver name " + alias.driver +
                             " is an ODBC driver's, and the alias needs an ODBC DSN (or a CONNECTION STRING)");
    // The name goes into the connection string without braces, so characters of its syntax are
    // refused; a ';' would start another attribute.
    if (dsn.find_first_of("[]{}(),;?*=!@\\") != std::string::npos)
        throw EDatabaseError(where + " names the ODBC data source " + dsn + ", which is not a valid data source name");

    // Each part ends in ';', so that the next, and later the password, can simply be appended:
    // DSN=sales;UID=app;Timeout=5; for example.
    std::string connection;
    if (!dsn.empty()) connection += "DSN=" + dsn + ";";
    if (!user.empty()) connection += "UID=" + attributeValue(user) + ";";
    if (!extra.empty()) connection += extra + (extra.back() == ';' ? "" : ";");
    connection += blockFetchAttributes(dsn, extra);

    Handles h;
    // The ODBC version must be set before a connection handle is allocated from the environment.
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h.env)) ||
        !SQL_SUCCEEDED(SQLSetEnvAttr(h.env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        throw EDatabaseError("Cannot start the ODBC driver manager for the alias " + alias.name);
    const std::string target = dsn.empty() ? "the ODBC connection string of the alias " + alias.name
                                           : "the ODBC data source " + dsn + " of the alias " + alias.name;
    std::string state;
    std::string failure = tryConnect(h, connection, state);
    if (!failure.empty() && asksForPassword(state, failure)) {
        // The source asks for a password that its own settings did not give.
        const PasswordPrompt& prompt = GetPasswordPrompt();
        if (!prompt)
            throw EDatabaseError("Cannot connect " + target + ": it asks for the password of the user " + user +
                                 ", and none is known: " + failure);
        // No value means the user cancelled; an empty string is an answer and is sent as PWD={}.
        std::optional<std::string> password = prompt(alias.name, user);
        if (!password)
            throw EDatabaseError("Connecting " + target + " as the user " + user + " was cancelled: no password was given");
        // The password goes into a separate string, which is wiped after the attempt whether it
        // succeeded or not.
        std::string withPassword = connection + "PWD=" + attributeValue(*password) + ";";
        wipe(*password);
        state.clear();
        failure = tryConnect(h, withPassword, state);
        wipe(withPassword);
    }
    // Reports a failure of either attempt; a wrong password is not asked for again.
    if (!failure.empty()) throw EDatabaseError("Cannot connect " + target + ": " + failure);
    // The session has the handles from here on, so they are cleared in `h`; otherwise its
    // destructor would free them under the open connection.
    auto session = std::make_shared<Session>(h.env, h.dbc, alias.name);
    h.env = SQL_NULL_HENV;
    h.dbc = SQL_NULL_HDBC;
    return std::make_unique<OdbcConnection>(std::move(session), alias.name);
}

}  // namespace db::odbc
