// What a keyed write (update, append-and-update, delete by the table's key) needs to know of its
// rows, the same for every SQL driver: where each key field's value is among the row's fields,
// and which of the row's fields are not in the key.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace db {

struct KeyColumns {
    std::vector<std::size_t> keyAt;   // for each key field in key order, its place among the row's fields
    std::vector<std::size_t> others;  // the row's fields outside the key, in order
};

// `key` is the table's key (empty: it has none), `fields` the fields the rows give values to,
// compared with `sameName`. Throws EDatabaseError naming the table when it has no key, or when a
// key field is not among `fields`.
KeyColumns LocateKeyColumns(const std::string& table, const std::vector<std::string>& key, const std::vector<std::string>& fields,
                            const std::function<bool(const std::string&, const std::string&)>& sameName);

}  // namespace db
