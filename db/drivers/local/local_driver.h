// The STANDARD driver (a directory of Paradox, dBASE and text tables) and the ASCIIDRV driver
// (a directory of text tables). A directory named as a database is a STANDARD database.
#pragma once

#include "db/core/driver.h"

namespace db::local {

class LocalDriver : public Driver {
public:
    std::vector<std::string> names() const override { return {"STANDARD", "ASCIIDRV"}; }
    std::unique_ptr<Connection> connect(const AliasConfig& alias) override;
};

}  // namespace db::local
