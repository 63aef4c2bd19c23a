#include "db/core/key_columns.h"

#include <algorithm>

#include "db/core/errors.h"

namespace db {

KeyColumns LocateKeyColumns(const std::string& table, const std::vector<std::string>& key, const std::vector<std::string>& fields,
                            const std::function<bool(const std::string&, const std::string&)>& sameName) {
    if (key.empty())
        throw EDatabaseError("Table " + table +
                             " has neither a primary key nor a unique index, by which the records to update or delete are found");
    KeyColumns columns;
    for (const auto& k : key) {
        auto it = std::find_if(fields.begin(), fields.end(), [&](const std::string& f) { return sameName(f, k); });
        if (it == fields.end())
            throw EDatabaseError("The field mapping gives no value to " + k + ", a key field of " + table +
                                 ", by which the records to update or delete are found");
        columns.keyAt.push_back(static_cast<std::size_t>(it - fields.begin()));
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (std::find(columns.keyAt.begin(), columns.keyAt.end(), i) == columns.keyAt.end()) columns.others.push_back(i);
    return columns;
}

}  // namespace db
