// The POSTGRESQL driver: a PostgreSQL server database through libpq.
#pragma once

#include "db/core/driver.h"

namespace db::postgres {

// Alias keys: HOST, PORT, DATABASE, USER, and libpq's SERVICE, SSLMODE, SSLROOTCERT, SSLCERT,
// SSLKEY, SSLCRL, HOSTADDR, CONNECT_TIMEOUT, APPLICATION_NAME, OPTIONS, PASSFILE,
// TARGET_SESSION_ATTRS, GSSENCMODE, KRBSRVNAME. Keys left out take libpq's defaults and its
// PG* environment variables. A password is never a key: libpq's password file, service file or
// PGPASSWORD give it, or the user when the server asks (see db/core/password_prompt.h).
class PostgresDriver : public Driver {
public:
    std::vector<std::string> names() const override { return {"POSTGRESQL"}; }
    std::unique_ptr<Connection> connect(const AliasConfig& alias) override;
};

}  // namespace db::postgres
