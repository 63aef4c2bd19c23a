// The SQLITE driver: an alias's PATH names an SQLite database file.
#pragma once

#include "db/core/driver.h"

namespace db::sqlite {

class SqliteDriver : public Driver {
public:
    std::vector<std::string> names() const override { return {"SQLITE"}; }
    std::unique_ptr<Connection> connect(const AliasConfig& alias) override;
};

}  // namespace db::sqlite
