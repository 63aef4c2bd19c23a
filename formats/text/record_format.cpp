/*
 * Converts between the bytes of a record and a row of values. Reading goes through decode, which
 * cuts the record by columns or separators, trims and converts each wanted text and reports
 * trouble as problems instead of throwing. Writing goes through encode, which first turns the
 * changed values into bytes with encodeValue and then lays them over, or between, the bytes kept
 * from the original record. decode reuses the member split_ although it is const, so two calls on
 * one object must not overlap.
 */
#include "formats/text/record_format.h"

#include <stdexcept>

#include "formats/common/format_error.h"
#include "formats/text/record_codec.h"

namespace formats::text {

namespace {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

std::string_view trimTrailing(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool isNumeric(TextType t) { return t == TextType::Number || t == TextType::LongInt || t == TextType::Float; }

std::string countText(std::size_t n) { return std::to_string(n) + (n == 1 ? " field" : " fields"); }

}  // namespace

RecordFormat::RecordFormat(Layout layout) : layout_(std::move(layout)) {
    // Takes the furthest end, not the last field's, because the fields need not be listed in
    // column order: offset 12 with width 5 gives 17 even when a field at offset 0 follows it.
    for (const auto& f : layout_.fields)
        fixedWidth_ = std::max(fixedWidth_, static_cast<std::size_t>(f.offset) + static_cast<std::size_t>(f.width));
}

void RecordFormat::decode(std::string_view record, const std::vector<bool>& wanted, db::Row& row,
                          std::vector<std::string>& problems) const {
    const auto& fields = layout_.fields;
    // Resets every value to null first, so nothing from the previous record stays in a reused row,
    // and each early return below leaves a null behind.
    row.assign(fields.size(), db::Value());
    auto decodeOne = [&](std::size_t i, std::string_view bytes, bool quoted) {
        const TextField& f = fields[i];
        // CHAR keeps its blanks in a separated table, where they are data. In a FIXED table the
        // trailing ones are padding and go. Other types lose blanks on both sides before they are
        // parsed.
        std::string_view text = f.type == TextType::Char ? bytes : trimBlanks(bytes);
        if (f.type == TextType::Char && layout_.fixed) text = trimTrailing(text);
        // Quotes tell an empty CHAR text from null. A quoted empty text of another type is still
        // null.
        if (text.empty() && !(quoted && f.type == TextType::Char)) return;  // null
        std::string utf8 = layout_.decoder->toUtf8(text);
        if (f.type == TextType::Char) {
            row[i] = db::Value::string(std::move(utf8));
            return;
        }
        auto value = parseValue(f.type, utf8);
        if (value) row[i] = std::move(*value);
        else problems.push_back("the field " + f.name + " holds \"" + utf8 + "\", which is not a " +
                                textTypeName(f.type) + ": read as null");
    };
    if (layout_.fixed) {
        // An empty FIXED record raises no problem; its fields simply read as null.
        if (record.size() < fixedWidth_ && !record.empty())
            problems.push_back("the record is " + std::to_string(record.size()) + " columns wide, the schema's " +
                               std::to_string(fixedWidth_) + ": the fields past its end read as null");
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (wanted.empty() || wanted[i]) decodeOne(i, fixedSlice(record, fields[i].offset, fields[i].width), false);
        return;
    }
    std::vector<FieldText>& texts = split_;
    if (!splitRecord(record, layout_.separator, layout_.quote, texts))
        problems.push_back("a quote is not closed: the last field runs to the end of the line");
    if (texts.size() != fields.size())
        problems.push_back("the record has " + countText(texts.size()) + ", the table " + countText(fields.size()) +
                           (texts.size() < fields.size() ? ": the missing ones read as null"
                                                         : ": the extra ones are not read (and kept in the file)"));
    // Stops at the shorter of the two lists: surplus texts are skipped, and fields without a text
    // keep the null set above.
    for (std::size_t i = 0; i < fields.size() && i < texts.size(); ++i)
        if (wanted.empty() || wanted[i]) decodeOne(i, texts[i].text, texts[i].quoted);
}

// Goes from value to UTF-8 text to code page bytes, and rethrows the errors of both steps with the
// field's name added. Null gives no bytes, the same as an empty text, so encode has to look at the
// row's value to tell them apart.
std::string RecordFormat::encodeValue(const TextField& field, const db::Value& value) const {
    if (value.isNull()) return {};
    std::string text;
    try {
        text = formatValue(field.type, value, layout_.fixed ? field.width : 0, field.decimals);
    } catch (const std::invalid_argument& e) {
        throw ValueError("", "the field " + field.name + ": " + e.what());
    }
    std::string bytes;
    try {
        bytes = layout_.page->fromUtf8(text);
    } catch (const FormatError& e) {
        throw ValueError("", "the field " + field.name + ": " + e.what());
    }
    // The width is compared with the bytes after conversion to the code page, not with the UTF-8
    // text. In a FIXED table it binds every type, in a separated one only CHAR fields under a
    // schema.
    bool widthHolds = layout_.fixed || (layout_.hasSchema && field.type == TextType::Char);
    if (widthHolds && bytes.size() > static_cast<std::size_t>(field.width))
        throw ValueError("", "the field " + field.name + " is " + std::to_string(field.width) +
                                  " characters wide; the value \"" + text + "\" needs " + std::to_string(bytes.size()));
    if (layout_.fixed && bytes.find_first_of("\r\n") != std::string::npos)
        throw ValueError("", "the field " + field.name + ": a FIXED text table cannot hold a line end in a value");
    return bytes;
}

std::string RecordFormat::encode(const db::Row& row, std::string_view original, const std::vector<bool>& changed) const {
    const auto& fields = layout_.fields;
    if (row.size() != fields.size())
        throw FormatError("", "the row has " + countText(row.size()) + ", the table " + countText(fields.size()));
    // A field keeps its bytes only when there is an original and `changed` covers the field and
    // says false. With an empty `changed`, or for an append, every field is encoded.
    auto kept = [&](std::size_t i) { return !original.empty() && i < changed.size() && !changed[i]; };
    std::vector<std::string> values(fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!kept(i)) values[i] = encodeValue(fields[i], row[i]);

    if (layout_.fixed) {
        // Starting from the original keeps the columns that belong to no field. A short or empty
        // record is first filled with blanks up to the last field's end, so that replace below
        // always finds its columns.
        std::string record(original);
        if (record.size() < fixedWidth_) record.resize(fixedWidth_, ' ');
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (kept(i)) continue;
            const TextField& f = fields[i];
            std::string cell = values[i];
            // Cannot wrap below zero, because encodeValue has refused anything wider than the
            // field. Numbers are set to the right, the rest to the left: 42 in width 5 gets three
            // blanks before it. A null becomes all blanks.
            auto pad = static_cast<std::size_t>(f.width) - cell.size();
            cell = isNumeric(f.type) ? std::string(pad, ' ') + cell : cell + std::string(pad, ' ');
            record.replace(static_cast<std::size_t>(f.offset), cell.size(), cell);
        }
        return record;
    }

    // The original's fields, each as it stands in the record (its quotes included), for the
    // fields that keep their bytes.
    std::vector<FieldText> texts;
    if (!original.empty()) splitRecord(original, layout_.separator, layout_.quote, texts);
    auto rawText = [&](std::size_t i) -> std::string_view {
        if (i >= texts.size()) return {};
        // The next field's start minus one steps back over the separator. In a,"b",c the starts
        // are 0, 2 and 6, so the middle field runs from 2 up to 5 and keeps its quotes. A field
        // that the original lacks comes out empty.
        std::size_t end = i + 1 < texts.size() ? texts[i + 1].start - 1 : original.size();
        return original.substr(texts[i].start, end - texts[i].start);
    };
    std::string record;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) record += layout_.separator;
        if (kept(i)) {
            record.append(rawText(i));
            continue;
        }
        const db::Value& v = row[i];
        // An empty text is quoted so that it reads back as empty, not null.
        // Without a quote character it cannot be: it is written empty and reads back as null.
        bool force = layout_.quote && !v.isNull() && fields[i].type == TextType::Char &&
                     (layout_.hasSchema || values[i].empty());
        if (!appendField(record, values[i], layout_.separator, layout_.quote, force))
            throw ValueError("", "the field " + fields[i].name + ": the value holds the separator or a line end, and "
                                  "the table has no DELIMITER to quote it");
    }
    // Fields past the table's own (a record that had too many) are kept as they were.
    if (!original.empty()) {
        // With two fields in the table and a,b,c,d in the file, the third text starts at 4, so
        // "c,d" is carried over in one piece, quotes and separators included.
        if (texts.size() > fields.size()) {
            record += layout_.separator;
            record.append(original.substr(texts[fields.size()].start));
        }
    }
    if (record.empty())
        throw ValueError("", "a row whose only value is null cannot be stored in a one-field text table (it would "
                              "be an empty line)");
    return record;
}

}  // namespace formats::text
