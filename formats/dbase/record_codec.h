// Turns the bytes of one record into a Row and back, field by field, as the table's level stores
// each type. Decoding never throws on bad bytes: a value that cannot be read is null, with a
// warning. Encoding checks every value first and throws FormatError naming the field.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "types/value.h"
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

    // decode() of `count` records at once, rows[r] from records[r] (whose id is ids[r]): a field
    // at a time, so that the field's kind and layout are looked at once for all of them.
    void decodeBatch(const unsigned char* const* records, const RecordId* ids, std::size_t count, const std::vector<bool>& wanted,
                     const MemoFile* memo, db::Row* rows, std::vector<std::string>& warnings) const;
    // Some visible field keeps its value in the memo file, which may be large.
    bool memoFields() const { return memoFields_; }

    // Asked whether a memo field (index into Header::fields) already holds a value.
    using UnchangedMemo = std::function<bool(std::size_t field, const db::Value& value)>;
    // Encodes `row` over `record` (recordLength bytes: the record's current bytes, or a blank
    // record for an append). Memo values are left in `memos` for the caller to store;
    // `unchangedMemo`, when given, is asked whether a memo field already holds the value, which
    // keeps its pointer. `changed` (empty: every field) marks the visible fields to encode; the
    // bytes of the others are left exactly as they are.
    void encode(const db::Row& row, char* record, std::vector<PendingMemo>& memos,
                const UnchangedMemo& unchangedMemo = {}, const std::vector<bool>& changed = {}) const;

    // The same for a new record: `record` may hold anything (say an earlier batch's record),
    // and comes out as the blank record with `row` encoded over it.
    void encodeNew(const db::Row& row, char* record, std::vector<PendingMemo>& memos) const;
    // encodeNew() for `count` rows of a table without memo fields, into consecutive records from
    // `out` on: one call for a batch, and each row's values asked for from memory a few rows ahead.
    void encodeNewRows(const db::Row* rows, std::size_t count, char* out) const;

    // Stores a memo block number in the field's pointer.
    void setMemoPointer(std::size_t field, std::uint32_t block, char* record) const;
    // The block a memo field points to (0 for none).
    std::uint64_t memoPointer(const FieldLayout& f, const unsigned char* record) const;
    // Decodes one field (memo fields through `memo`); used to compare memo values before a rewrite.
    db::Value decodeOne(std::size_t field, const unsigned char* record, RecordId id, const MemoFile* memo,
                        std::vector<std::string>& warnings) const;

private:
    // The field types that nearly every table uses, read and written without the general path's
    // conversions; each falls back to the general path for anything unusual.
    enum class Fast : std::uint8_t { None, AsciiText, Integer, Decimal, Date, Logical, IntegerLE };
    struct FastField {
        Fast kind = Fast::None;
        std::uint8_t decimals = 0;
        std::uint16_t length = 0;
        std::uint32_t offset = 0;
        int nullBit = -1;
        std::size_t index = 0;  // into Header::fields
    };
    void planFastFields();
    // Each answers false, having written nothing that counts, when the general path must go.
    static bool decodeFast(const FastField& f, const unsigned char* record, db::Value& slot);
    static bool encodeFast(const FastField& f, const db::Value& value, char* record);
    // encodeNew()'s work, inlined into encodeNewRows()'s loop as well.
    void encodeNewRecord(const db::Row& row, char* record, std::vector<PendingMemo>& memos) const;
    // decodeBatch()'s general path: the values its fast paths declined (record << 16 | field; a
    // record of at most 65535 bytes has fewer fields than that). Out of line, so that the batch's
    // loops hold no value of their own.
    [[gnu::noinline]] void decodeDeclined(std::vector<std::uint32_t>& declined, const unsigned char* const* records,
                                          const RecordId* ids, const MemoFile* memo, db::Row* rows,
                                          std::vector<std::string>& warnings) const;

    void checkRowSize(const db::Row& row) const;
    std::string makeBlankRecord() const;
    void encodeField(std::size_t index, const db::Value& value, char* record, std::vector<PendingMemo>& memos) const;
    [[noreturn]] void fail(const FieldLayout& f, const std::string& why) const;
    std::string text(const unsigned char* p, std::size_t n) const;
    bool isNullFlagSet(int bit, const unsigned char* record) const;
    void setFlag(int bit, bool on, char* record) const;
    std::string textBytes(const FieldLayout& f, const db::Value& value) const;

    std::string path_;
    const Header& header_;
    std::shared_ptr<const CodePage> codePage_;
    TextDecoder decoder_;
    std::vector<std::size_t> visible_;
    std::vector<FastField> fast_;  // one per visible field
    bool memoFields_ = false;
    bool fieldsFillRecord_ = false;  // the visible fields cover every byte after the deletion flag
    std::string blank_;
};

}  // namespace formats::dbase
