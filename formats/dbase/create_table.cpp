/*
 * Creates, opens and drops dBASE tables. Creation builds the whole header in memory, writes it
 * with one call, then adds a memo file if a field needs one. A first pass over the definitions
 * picks dBASE III or Visual FoxPro for the table as a whole; mapField then turns each definition
 * into a NewField, and those give the flag bits, record length, field offsets and version byte.
 * The fields and the memo path are checked before the table file is made, so a refused definition
 * leaves nothing on disk.
 */
#include "formats/dbase/create_table.h"

#include <cctype>
#include <ctime>
#include <set>

#include "types/scope_guard.h"
#include "formats/common/codepage.h"
#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/dbase/dbase.h"
#include "formats/dbase/dbf_table.h"
#include "formats/dbase/header.h"
#include "formats/dbase/language_driver.h"
#include "formats/dbase/memo_file.h"

namespace formats::dbase {

namespace {

// One field descriptor before it is laid out in the header. The vfpFlags reach the file in a
// Visual FoxPro table only; memo and autoIncrement steer the version byte and the memo file.
struct NewField {
    std::string name;
    char type = 'C';
    std::uint16_t length = 0;
    std::uint8_t decimals = 0;
    std::uint8_t vfpFlags = 0;
    bool memo = false;
    bool autoIncrement = false;
};

// Types that only Visual FoxPro tables can hold; everything else fits dBASE III, which every
// reader we know of reads.
bool needsVisualFoxPro(db::TFieldType type) {
    // The binary types belong here because their mark, flag 0x04, has no place in the dBASE III
    // header written below.
    switch (type) {
        case db::ftFloat: case db::ftCurrency: case db::ftDateTime: case db::ftAutoInc: case db::ftBlob:
        case db::ftTypedBinary: case db::ftGraphic: case db::ftDBaseOle: case db::ftParadoxOle: case db::ftBytes:
        case db::ftVarBytes:
            return true;
        default:
            return false;
    }
}

// Upper-cases before checking, so that "Name" and "NAME" count as duplicates later. Ten characters
// leave a zero byte at the end of the 11-byte name slot.
std::string validName(const std::string& path, const db::TFieldDef& def) {
    std::string name;
    for (char c : def.Name) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool ok = !name.empty() && name.size() <= 10 && std::isalpha(static_cast<unsigned char>(name[0]));
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') ok = false;
    if (!ok)
        throw FormatError(path, "the field name \"" + def.Name +
                                    "\" is not a dBASE name (1 to 10 letters, digits or _, starting with a letter)");
    return name;
}

// Here vfp describes the whole table, not this field: a memo beside a currency field must get the
// Visual FoxPro length too.
NewField mapField(const std::string& path, const db::TFieldDef& def, bool vfp) {
    NewField f;
    f.name = validName(path, def);
    // The memo's block number takes four binary bytes in Visual FoxPro and ten digits in dBASE
    // III.
    const std::uint8_t memoLength = vfp ? 4 : 10;
    auto memo = [&](char type, std::uint8_t flags) {
        f.type = type;
        f.length = memoLength;
        f.vfpFlags = flags;
        f.memo = true;
    };
    auto fail = [&](const std::string& why) { throw FormatError(path, "field " + def.Name + ": " + why); };
    switch (def.DataType) {
        case db::ftString:
            if (def.Size == 0 || def.Size > 254) fail("a character field holds 1 to 254 bytes, not " + std::to_string(def.Size));
            f.type = 'C';
            f.length = def.Size;
            break;
        case db::ftBytes:
            if (def.Size == 0 || def.Size > 254) fail("a binary character field holds 1 to 254 bytes, not " + std::to_string(def.Size));
            f.type = 'C';
            f.length = def.Size;
            f.vfpFlags = 0x04;
            break;
        case db::ftVarBytes:
            if (def.Size == 0 || def.Size > 254) fail("a varbinary field holds 1 to 254 bytes, not " + std::to_string(def.Size));
            f.type = 'Q';
            f.length = def.Size;
            break;
        // Widths count the sign: -32768 takes 6 characters, 65535 takes 5 and -9223372036854775808
        // takes 20.
        case db::ftSmallint: f.type = 'N'; f.length = 6; break;
        case db::ftWord: f.type = 'N'; f.length = 5; break;
        case db::ftInteger: f.type = 'N'; f.length = 20; break;  // every 64-bit integer with its sign
        case db::ftBCD: {
            int scale = def.Size;
            int precision = def.Precision == 0 ? 18 : def.Precision;
            // Keeps at least one digit before the decimal point: precision 2 with scale 2 becomes
            // precision 3.
            if (precision <= scale) precision = scale + 1;
            // Digits, the decimal point if there is a scale, and a sign. Precision 10 with scale 2
            // needs 12 characters; the default precision 18 with scale 2 needs 20 and just fits.
            int width = precision + (scale > 0 ? 1 : 0) + 1;
            if (width > 20) fail("a numeric field holds at most 20 characters; precision " + std::to_string(precision) +
                                 " with scale " + std::to_string(scale) + " needs " + std::to_string(width));
            f.type = 'N';
            f.length = static_cast<std::uint16_t>(width);
            f.decimals = static_cast<std::uint8_t>(scale);
            break;
        }
        case db::ftBoolean: f.type = 'L'; f.length = 1; break;
        case db::ftDate: f.type = 'D'; f.length = 8; break;
        case db::ftFloat: f.type = 'B'; f.length = 8; break;
        case db::ftCurrency: f.type = 'Y'; f.length = 8; break;
        case db::ftDateTime: f.type = 'T'; f.length = 8; break;
        case db::ftAutoInc:
            f.type = 'I';
            f.length = 4;
            f.vfpFlags = 0x0C;
            f.autoIncrement = true;
            break;
        case db::ftMemo: case db::ftFmtMemo: memo('M', 0); break;
        case db::ftBlob: case db::ftTypedBinary: memo('M', 0x04); break;
        case db::ftGraphic: memo('P', 0); break;
        case db::ftDBaseOle: case db::ftParadoxOle: memo('G', 0); break;
        default:
            fail(std::string("a dBASE table has no field type for ") + db::FieldTypeText[def.DataType]);
    }
    return f;
}

// Low byte first, written in place: the string must already reach past the last byte.
void put16(std::string& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}
void put32(std::string& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// The memo file's name: the table's, with the extension in the same case.
std::string memoPathFor(const std::string& path, const char* extension) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory, so "data.v1/customer" keeps its whole
    // path and becomes "data.v1/customer.dbt".
    std::string base = (dot == std::string::npos || (slash != std::string::npos && dot < slash)) ? path : path.substr(0, dot);
    std::string ext = extension;
    if (dot != std::string::npos && dot + 1 < path.size() && std::isupper(static_cast<unsigned char>(path[dot + 1])))
        for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return base + "." + ext;
}

}  // namespace

void createTableDated(const std::string& path, const std::vector<db::TFieldDef>& defs, const db::Date& date,
                      const std::string& codePage) {
    std::uint8_t languageDriver = kDefaultLanguageDriver;
    if (!codePage.empty()) {
        try {
            // The result is dropped; the call is made for its FormatError, which is thrown again
            // under the table's path.
            CodePage::get(codePage);
        } catch (const FormatError& e) {
            throw FormatError(path, e.what());
        }
        languageDriver = languageDriverOfCodePage(codePage);
    }
    if (defs.empty()) throw FormatError(path, "a table needs at least one field");
    if (defs.size() > 254) throw FormatError(path, "a dBASE table holds at most 254 fields");
    bool vfp = false;
    // Must finish before the first mapField call, since a later field can still turn the table
    // into Visual FoxPro.
    for (const auto& d : defs) vfp = vfp || needsVisualFoxPro(d.DataType);
    std::vector<NewField> fields;
    std::set<std::string> names;
    bool memo = false, autoInc = false, varBinary = false;
    int flagBits = 0;
    for (const auto& d : defs) {
        NewField f = mapField(path, d, vfp);
        if (!names.insert(f.name).second) throw FormatError(path, "the field name " + f.name + " appears twice");
        memo = memo || f.memo;
        autoInc = autoInc || f.autoIncrement;
        // A varbinary field takes two bits in _NullFlags: this one, for a value shorter than the
        // field, and the null bit below.
        if (f.type == 'Q') {
            varBinary = true;
            ++flagBits;
        }
        if (vfp) {
            // Nullable, so that NULLs stay apart from blanks. The autoincrement field gets a flag
            // too (it is never null): with a flag for every field, readers that number the flags
            // by field position and readers that count nullable fields agree.
            f.vfpFlags |= 0x02;
            ++flagBits;
        }
        fields.push_back(f);
    }
    if (vfp && flagBits > 0) {
        // Cannot clash with a caller's field, because validName insists on a letter first. The
        // bits are rounded up to whole bytes: eight fields, one of them varbinary, make 9 bits and
        // so 2 bytes.
        NewField flags;
        flags.name = "_NullFlags";
        flags.type = '0';
        flags.length = static_cast<std::uint16_t>((flagBits + 7) / 8);
        flags.vfpFlags = 0x05;
        fields.push_back(flags);
    }

    // The prologue, 32 bytes per field, the terminator and, for Visual FoxPro, 263 bytes left
    // zero. Two dBASE III fields give 97; two Visual FoxPro fields plus _NullFlags give 392.
    const std::size_t headerLength = 32 + 32 * fields.size() + 1 + (vfp ? 263 : 0);
    // Starts at 1 for the deletion mark that leads each record. The total must fit the 16-bit slot
    // at header byte 10.
    std::size_t recordLength = 1;
    for (const auto& f : fields) recordLength += f.length;
    if (recordLength > 65535) throw FormatError(path, "the fields need more than 65535 bytes per record");

    std::string header(headerLength, '\0');
    // Varbinary outranks autoincrement when a table has both. A memo changes the version in dBASE
    // III only; Visual FoxPro records it in byte 28.
    const std::uint8_t version = vfp ? (varBinary ? 0x32 : autoInc ? 0x31 : 0x30) : (memo ? 0x83 : 0x03);
    header[0] = static_cast<char>(version);
    // Replaces exactly seven bytes; a string of another length would shift everything behind it.
    header.replace(1, 7, encodeDateAndCount(vfp ? Level::VisualFoxPro : Level::DBase3, date, 0));
    put16(header, 8, static_cast<std::uint32_t>(headerLength));
    put16(header, 10, static_cast<std::uint32_t>(recordLength));
    header[28] = static_cast<char>(vfp && memo ? 0x02 : 0x00);
    header[29] = static_cast<char>(languageDriver);
    std::size_t offset = 1;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const NewField& f = fields[i];
        const std::size_t at = 32 + 32 * i;
        header.replace(at, f.name.size(), f.name);
        header[at + 11] = f.type;
        // The field's place within the record, counted from the deletion mark: after a 10-byte
        // field at 1, the next lies at 11.
        if (vfp) put32(header, at + 12, static_cast<std::uint32_t>(offset));
        header[at + 16] = static_cast<char>(f.length & 0xFF);
        header[at + 17] = static_cast<char>(f.decimals);
        if (vfp) {
            header[at + 18] = static_cast<char>(f.vfpFlags);
            if (f.autoIncrement) {
                // The first value to hand out is 1, and the step in the byte after it is 1.
                put32(header, at + 19, 1);
                header[at + 23] = 1;
            }
        }
        offset += f.length;
    }
    header[32 + 32 * fields.size()] = '\x0D';

    std::string memoPath;
    if (memo) {
        memoPath = memoPathFor(path, vfp ? "fpt" : "dbt");
        // Checked before the table is created, so an existing memo file is left alone and no table
        // has to be taken back.
        if (fileExists(memoPath)) throw FormatError(memoPath, "the memo file already exists");
    }
    {
        // Create mode fails on an existing file, so no table is overwritten. The block closes the
        // file and lets go of its lock before the memo file is made.
        BinaryFile file(path, BinaryFile::Mode::Create);
        file.lockExclusive();
        file.writeAt(0, header + "\x1A");
    }
    if (memo) {
        // Otherwise a failure in MemoFile::create would leave a table with memo fields and no memo
        // file.
        db::ScopeFail removeHalfMade([&] { removeFile(path); });  // we made it a moment ago
        std::size_t slash = path.find_last_of('/');
        std::string table = path.substr(slash == std::string::npos ? 0 : slash + 1);
        MemoFile::create(memoPath, vfp ? MemoLayout::FoxPro : MemoLayout::DBase3, table.substr(0, table.find('.')));
    }
}

std::unique_ptr<formats::TableFile> openTable(const std::string& path, const formats::OpenOptions& options) {
    return std::make_unique<DbfTable>(path, options);
}

void createTable(const std::string& path, const std::vector<db::TFieldDef>& fields, const CreateOptions& options) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so February 2024 arrives as 124 and 1.
    createTableDated(
        path, fields,
        db::Date{local.tm_year + 1900, static_cast<std::uint8_t>(local.tm_mon + 1), static_cast<std::uint8_t>(local.tm_mday)},
        options.codePage);
}

void dropTable(const std::string& path) {
    if (isDirectory(path)) throw FormatError(path, "is a directory, not a table file");
    if (!fileExists(path)) throw FormatError(path, "there is no such table");
    std::vector<std::string> companions;
    for (const char* ext : {"dbt", "fpt", "mdx", "cdx"}) {
        std::string c = findCompanion(path, ext);
        if (!c.empty()) companions.push_back(c);
    }
    // The table goes first: if removing it throws, its memo and index files are still there.
    removeFile(path);
    for (const auto& c : companions) removeFile(c);
}

}  // namespace formats::dbase
