// Turns the bytes of one record into a Row and back, field by field, as the table's level stores
// each type. Decoding never throws on bad bytes: a value that cannot be read is null, with a
// warning. Encoding checks every value first and throws FormatError naming the field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "db/types/value.h"
#include "formats/common/codepage.h"
#include "formats/common/table_file.h"
#include "formats/dbase/header.h"
#include "formats/dbase/memo_file.h"
#include "formats/dbase/text_decoder.h"

namespace formats::dbase {

// A memo value that an encoded record still has to store before the record is written.
struct PendingMemo {
    std::size_t field = 0;  // index into Header::fields
    std::string bytes;
    MemoBlockType type = MemoBlockType::Text;
};

class RecordCodec {
public:
    RecordCodec(const std::string& path, const Header& header, std::shared_ptr<const CodePage> codePage);

    // The visible fields, in order: indexes into Header::fields.
    const std::vector<std::size_t>& visible() const { return visible_; }

    // Decodes the wanted visible fields of `record` into `row` (others null). `memo` may be null
    // (no memo file): memo fields then read as null. Problems go to `warnings`.
    // Fields not in `wanted` become null, unless `keepOthers` leaves them as they are.
    void decode(const unsigned char* record, RecordId id, const std::vector<bool>& wanted, const MemoFile* memo,
                db::Row& row, std::vector<std::string>& warnings, bool keepOthers = false) const;

    // Encodes `row` over `record` (the record's current bytes, or a blank record for an append).
    // Memo values are left in `memos` for the caller to store; `unchangedMemo(field, value)` is
    // asked whether a memo field already holds the value, which keeps its pointer.
    template <class Unchanged>
    void encode(const db::Row& row, std::string& record, std::vector<PendingMemo>& memos, Unchanged unchangedMemo) const {
        checkRowSize(row);
        for (std::size_t v = 0; v < visible_.size(); ++v) {
            const std::size_t index = visible_[v];
            const FieldLayout& f = header_.fields[index];
            if (f.memo && !row[v].isNull() && unchangedMemo(index, row[v])) continue;
            encodeField(index, row[v], record, memos);
        }
    }

    // A record of blanks (every value empty or null), live.
    const std::string& blankRecord() const { return blank_; }
    // Stores a memo block number in the field's pointer.
    void setMemoPointer(std::size_t field, std::uint32_t block, std::string& record) const;
    // The block a memo field points to (0 for none).
    std::uint64_t memoPointer(const FieldLayout& f, const unsigned char* record) const;
    // Decodes one field (memo fields through `memo`); used to compare memo values before a rewrite.
    db::Value decodeOne(std::size_t field, const unsigned char* record, RecordId id, const MemoFile* memo,
                        std::vector<std::string>& warnings) const;

private:
    void checkRowSize(const db::Row& row) const;
    std::string makeBlankRecord() const;
    void encodeField(std::size_t index, const db::Value& value, std::string& record, std::vector<PendingMemo>& memos) const;
    [[noreturn]] void fail(const FieldLayout& f, const std::string& why) const;
    std::string text(const unsigned char* p, std::size_t n) const;
    bool decodeInPlace(const FieldLayout& f, const unsigned char* record, db::Value& slot) const;
    bool isNullFlagSet(int bit, const unsigned char* record) const;
    void setFlag(int bit, bool on, std::string& record) const;
    std::string textBytes(const FieldLayout& f, const db::Value& value) const;

    std::string path_;
    const Header& header_;
    std::shared_ptr<const CodePage> codePage_;
    TextDecoder decoder_;
    std::vector<std::size_t> visible_;
    std::string blank_;
};

}  // namespace formats::dbase
