/*
 * Opens, creates and drops text tables as a pair of files, data and schema. Opening is handed
 * straight to TextTable. Creating checks that neither file exists, turns each field definition
 * into a schema field, renders the schema in memory and then makes the two files. That order means
 * a bad field, name or code page is reported before the disk is touched. Dropping removes the data
 * file and then the schema file, if one is found.
 */
#include "formats/text/text.h"

#include <map>

#include "types/scope_guard.h"
#include "formats/common/codepage.h"
#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/text/schema.h"
#include "formats/text/text_table.h"

namespace formats::text {

namespace {

// Changes ASCII letters only; the bytes of other UTF-8 characters pass through as they are.
std::string upperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// The schema file's path: the data file's with .sch (.SCH beside an upper-case .TXT).
std::string schemaPathFor(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so data.d/orders becomes
    // data.d/orders.sch.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ".sch";
    std::string ext = path.substr(dot + 1);
    // ORDERS.TXT gives ORDERS.SCH, while orders.txt and orders.Txt give orders.sch. An extension
    // without lower-case letters counts as upper case, unless it is empty or all underscores.
    bool upper = !ext.empty() && ext == upperCase(ext) && ext != std::string(ext.size(), '_');
    return path.substr(0, dot) + (upper ? ".SCH" : ".sch");
}

std::string baseName(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    std::size_t dot = file.find_last_of('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

// Maps one field definition to its schema type and text width; offset is the sum of the widths of
// the fields before it. A type with no counterpart throws, naming the field.
TextField schemaField(const std::string& path, const db::TFieldDef& def, int offset) {
    TextField f;
    f.name = def.Name;
    f.offset = offset;
    switch (def.DataType) {
        case db::ftString:
            if (def.Size < 1 || def.Size > 32767)
                throw FormatError(path, "the field " + def.Name + " needs a width from 1 to 32767 (it has " +
                                            std::to_string(def.Size) + ")");
            f.type = TextType::Char;
            f.width = def.Size;
            break;
        // Six characters hold the longest 16-bit value, -32768.
        case db::ftSmallint: f.type = TextType::Number, f.width = 6; break;
        case db::ftInteger:
            // LONGINT is 32-bit: 64-bit integers are whole numbers in a FLOAT wide enough for
            // each one and its sign, which the writer spells exactly.
            if (def.Integer64) f.type = TextType::Float, f.width = 20;
            else f.type = TextType::LongInt, f.width = 11;
            break;
        case db::ftFloat: f.type = TextType::Float, f.width = 20; break;
        // Exact numbers become FLOAT at their scale, whose text the writer makes from the exact
        // value (the file holds them exactly; read back they are doubles).
        case db::ftBCD:
            f.type = TextType::Float;
            f.decimals = def.Size;
            // The two extra places are for the sign and the decimal point: precision 10 gives
            // width 12. Without a precision the width is 20.
            f.width = def.Precision > 0 ? def.Precision + 2 : 20;
            break;
        case db::ftCurrency:
            f.type = TextType::Float, f.decimals = 4, f.width = 20;
            break;
        case db::ftWord:
        case db::ftAutoInc:
            f.type = TextType::LongInt, f.width = 11;
            break;
        case db::ftBoolean: f.type = TextType::Bool, f.width = 5; break;
        case db::ftDate: f.type = TextType::Date, f.width = 10; break;
        case db::ftTime: f.type = TextType::Time, f.width = 15; break;
        case db::ftDateTime: f.type = TextType::Timestamp, f.width = 26; break;
        default:
            throw FormatError(path, "the field " + def.Name + " is of type " +
                                        std::string(db::FieldTypeText[def.DataType]) +
                                        ", which a text table cannot hold (CHAR, NUMBER, LONGINT, FLOAT, BOOL, DATE, "
                                        "TIME and TIMESTAMP only)");
    }
    return f;
}

}  // namespace

std::unique_ptr<formats::TableFile> openTable(const std::string& path, const formats::OpenOptions& options) {
    return TextTable::open(path, options);
}

void createTable(const std::string& path, const std::vector<db::TFieldDef>& fields, const CreateOptions& options) {
    const std::string schemaPath = schemaPathFor(path);
    if (fileExists(path)) throw FormatError(path, "already exists");
    // TextTable::open finds its schema with the same findCompanion call, so a schema it would pick
    // up for the new table also blocks the creation.
    if (fileExists(schemaPath) || !findCompanion(path, "sch").empty())
        throw FormatError(schemaPath, "a schema file of that name already exists");
    if (fields.empty()) throw FormatError(path, "a table needs at least one field");
    TextSchema schema;
    schema.tableName = baseName(path);
    schema.fixed = false;
    schema.charset = "ANSI";
    schema.codePage = "CP1252";
    if (!options.codePage.empty()) {
        // The canonical name is what the schema file will say as its CHARSET; codePage holds the
        // iconv name it maps to.
        const std::string name = canonicalCodePageName(options.codePage);
        const auto page = codePageForCharset(name);
        if (!page) throw FormatError(path, "the code page " + options.codePage + " is not one this system converts");
        schema.charset = name;
        schema.codePage = *page;
    }
    std::map<std::string, std::string> names;
    int offset = 0;
    for (const auto& def : fields) {
        if (def.Name.empty()) throw FormatError(path, "field " + std::to_string(def.FieldNo) + " has no name");
        // Names that differ only in ASCII case collide: Total and TOTAL cannot both be fields.
        if (!names.emplace(upperCase(def.Name), def.Name).second)
            throw FormatError(path, "the field name " + def.Name + " is used twice");
        schema.fields.push_back(schemaField(path, def, offset));
        offset += schema.fields.back().width;
    }
    std::string text;
    try {
        // Rendered before either file is created, so a name the code page cannot hold leaves
        // nothing behind. The error is thrown again under the schema's path, which renderSchema is
        // not given.
        text = renderSchema(schema);
    } catch (const FormatError& e) {
        throw FormatError(schemaPath, e.what());
    }
    BinaryFile data(path, BinaryFile::Mode::Create);
    // Armed only once this call has the data file, so a failure to create that file removes
    // nothing.
    db::ScopeFail removeHalfMade([&] { removeFile(path); });
    BinaryFile schemaFile(schemaPath, BinaryFile::Mode::Create);
    schemaFile.writeAt(0, text);
}

void dropTable(const std::string& path) {
    if (isDirectory(path)) throw FormatError(path, "is a directory, not a text table");
    if (!fileExists(path)) throw FormatError(path, "there is no such table");
    std::string schemaPath = findCompanion(path, "sch");
    // The data file goes first: if that throws, its schema is still there to open it with.
    removeFile(path);
    if (!schemaPath.empty()) removeFile(schemaPath);
}

}  // namespace formats::text
