// Updating and deleting the records of a table file by its primary key: the keys of the live
// records are read once into a map, and each row then finds its record there by id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "db/core/driver.h"
#include "formats/common/table_file.h"

namespace db::local {

// `rows` hold every field of the table in its order, coerced to the fields; `assigned` marks the
// fields they give values to (an update keeps the record's own value in the others). The key is
// the table's first keyFieldCount() fields, every one of which must be assigned. A row whose key
// an earlier row of the batch appended updates or deletes that record. Answers the records
// updated, appended or deleted.
std::int64_t WriteByKey(formats::TableFile& file, KeyedWrite how, const std::vector<bool>& assigned,
                        const std::vector<Row>& rows);

}  // namespace db::local
