#include "db/drivers/local/keyed_write.h"

#include <string>
#include <unordered_map>

namespace db::local {

namespace {

// The key's values as one text: each value's kind and text form, with a separator that neither
// holds.
std::string keyOf(const Row& row, std::size_t keyCount) {
    std::string key;
    for (std::size_t i = 0; i < keyCount; ++i) {
        key += static_cast<char>('0' + static_cast<int>(row[i].kind()));
        key += row[i].AsString();
        key += '\0';
    }
    return key;
}

}  // namespace

std::int64_t WriteByKey(formats::TableFile& file, KeyedWrite how, const std::vector<bool>& assigned,
                        const std::vector<Row>& rows) {
    const std::size_t keyCount = file.keyFieldCount();
    std::unordered_map<std::string, formats::RecordId> records;
    {
        std::vector<bool> wanted(file.fields().size(), false);
        for (std::size_t i = 0; i < keyCount; ++i) wanted[i] = true;
        auto reader = file.reader(wanted);
        Row row;
        formats::RecordId id = 0;
        while (reader->next(row, id)) records.emplace(keyOf(row, keyCount), id);
    }
    std::int64_t written = 0;
    for (const Row& row : rows) {
        const std::string key = keyOf(row, keyCount);
        auto found = records.find(key);
        if (found == records.end()) {
            if (how != KeyedWrite::AppendUpdate) continue;
            records.emplace(key, file.appendRecord(row));
        } else if (how == KeyedWrite::Delete) {
            file.deleteRecord(found->second);
            records.erase(found);
        } else {
            // The mapped fields only: every other byte of the record stays as it is.
            file.updateRecord(found->second, row, assigned);
        }
        ++written;
    }
    return written;
}

}  // namespace db::local
