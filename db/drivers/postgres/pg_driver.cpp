#include "db/drivers/postgres/pg_driver.h"

#include <algorithm>

#include "db/core/errors.h"
#include "db/core/password_prompt.h"
#include "db/drivers/postgres/pg_connection.h"

namespace db::postgres {

namespace {

// Alias keys passed to libpq under its own keyword.
const std::pair<const char*, const char*> kKeys[] = {
    {"HOST", "host"},
    {"PORT", "port"},
    {"DATABASE", "dbname"},
    {"USER", "user"},
    {"SERVICE", "service"},
    {"SSLMODE", "sslmode"},
    {"SSLROOTCERT", "sslrootcert"},
    {"SSLCERT", "sslcert"},
    {"SSLKEY", "sslkey"},
    {"SSLCRL", "sslcrl"},
    {"HOSTADDR", "hostaddr"},
    {"CONNECT_TIMEOUT", "connect_timeout"},
    {"APPLICATION_NAME", "application_name"},
    {"OPTIONS", "options"},
    {"PASSFILE", "passfile"},
    {"TARGET_SESSION_ATTRS", "target_session_attrs"},
    {"GSSENCMODE", "gssencmode"},
    {"KRBSRVNAME", "krbsrvname"},
};

// Settings under which the server's text forms are the ones the driver reads. Outside a
// transaction a result is read again from its start for each read (pg_cursor.h): a scan of a
// big table must then start at its first page every time, not where another session's scan is.
const char* kSessionSetup =
    "SET DateStyle = 'ISO, YMD'; SET extra_float_digits = 3; SET bytea_output = 'hex'; SET lc_monetary = 'C';"
    " SET synchronize_seqscans = off";

struct ConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Conn = std::unique_ptr<PGconn, ConnDeleter>;

std::string trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

void wipe(std::string& secret) {
    std::fill(secret.begin(), secret.end(), '\0');
    secret.clear();
}

Conn open(const std::vector<std::pair<std::string, std::string>>& params, const std::string* password) {
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
        keys.push_back(k.c_str());
        values.push_back(v.c_str());
    }
    if (password) {
        keys.push_back("password");
        values.push_back(password->c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // expand_dbname 0: a DATABASE value is a name, never a connection string of other settings.
    return Conn(PQconnectdbParams(keys.data(), values.data(), 0));
}

}  // namespace

std::unique_ptr<Connection> PostgresDriver::connect(const AliasConfig& alias) {
    for (const auto& [key, value] : alias.params)
        if (key == "PASSWORD")
            throw EDatabaseError("The alias " + alias.name + " (" + alias.source +
                                 ") holds a PASSWORD; passwords are never kept in the alias configuration: use libpq's "
                                 "password file (~/.pgpass), a service file, or answer when the server asks");
    std::vector<std::pair<std::string, std::string>> params;
    for (const auto& [key, keyword] : kKeys) {
        std::string value = alias.param(key);
        if (!value.empty()) params.emplace_back(keyword, value);
    }
    params.emplace_back("client_encoding", "UTF8");
    params.emplace_back("fallback_application_name", "Tabulark");

    Conn conn = open(params, nullptr);
    if (PQstatus(conn.get()) != CONNECTION_OK && PQconnectionNeedsPassword(conn.get())) {
        // The server asks for a password that libpq's own means did not give.
        const std::string user = PQuser(conn.get()) ? PQuser(conn.get()) : "";
        const PasswordPrompt& prompt = GetPasswordPrompt();
        if (!prompt)
            throw EDatabaseError("The server of the alias " + alias.name + " asks for the password of the user " + user +
                                 ", and none is known (give it in the password file ~/.pgpass or in PGPASSWORD)");
        std::optional<std::string> password = prompt(alias.name, user);
        if (!password)
            throw EDatabaseError("Connecting the alias " + alias.name + " as the user " + user +
                                 " was cancelled: no password was given");
        conn = open(params, &*password);
        wipe(*password);
    }
    if (PQstatus(conn.get()) != CONNECTION_OK) {
        const char* host = PQhost(conn.get());
        const char* port = PQport(conn.get());
        const char* dbname = PQdb(conn.get());
        throw EDatabaseError("Cannot connect the alias " + alias.name + " to the database " + (dbname ? dbname : "") + " on " +
                             (host ? host : "") + (port && *port ? ":" + std::string(port) : "") + ": " +
                             trimmed(PQerrorMessage(conn.get())));
    }
    auto session = std::make_shared<Session>(conn.release());
    session->exec(kSessionSetup);
    return std::make_unique<PostgresConnection>(std::move(session), alias.name);
}

}  // namespace db::postgres
