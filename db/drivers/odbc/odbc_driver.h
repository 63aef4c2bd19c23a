// The ODBC driver: every configuration driver name that no other driver claims names an ODBC
// data source reached through unixODBC.
#pragma once

#include "db/core/driver.h"

namespace db::odbc {

// Alias keys: ODBC DSN, the data source's name as odbc.ini (or the system's) defines it;
// CONNECTION STRING, further attributes for the ODBC driver ("Timeout=5"), or the whole
// connection of a source that no DSN defines ("DRIVER=SQLite3;Database=/data/x.db"); USER,
// the user name. A password is never a key: the DSN's own settings give it, or the user when
// the source asks (see db/core/password_prompt.h), and it lives for that connection attempt only.
class OdbcDriver : public Driver {
public:
    // The fallback driver: it names no driver itself.
    std::vector<std::string> names() const override { return {}; }
    std::unique_ptr<Connection> connect(const AliasConfig& alias) override;
};

}  // namespace db::odbc
