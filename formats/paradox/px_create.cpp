// The entry points: opening, creating and dropping Paradox tables.
#include <algorithm>
#include <cctype>

#include "types/scope_guard.h"
#include "formats/common/codepage.h"
#include "formats/common/format_error.h"
#include "formats/paradox/paradox.h"
#include "formats/paradox/px_blobs.h"
#include "formats/paradox/px_files.h"
#include "formats/paradox/px_format.h"
#include "formats/paradox/px_index.h"
#include "formats/paradox/px_table.h"
#include "formats/paradox/px_values.h"

namespace formats::paradox {

namespace {

// New tables are written in Windows ANSI, the code page of level-7 tables, unless told otherwise.
constexpr std::uint16_t kNewTableCodePage = 1252;

// The header's number for a code page: "CP866" is 866. Paradox tables name their code page by
// number only, so a code page without one (UTF-8, the ISO code pages) cannot be declared.
std::uint16_t codePageNumber(const std::string& path, const std::string& codePage) {
    if (codePage.empty()) return kNewTableCodePage;
    const std::string name = canonicalCodePageName(codePage);
    unsigned number = 0;
    // The size test comes first, so begin() + 2 is valid when all_of runs. It also leaves at most
    // five digits, so stoul cannot overflow: "CP99999" parses as 99999 and is refused below for
    // not fitting the header's 16 bits, and "CP0" is refused too.
    const bool numbered = name.size() > 2 && name.size() <= 7 && name.rfind("CP", 0) == 0 &&
                          std::all_of(name.begin() + 2, name.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    if (numbered) number = static_cast<unsigned>(std::stoul(name.substr(2)));
    if (!numbered || number == 0 || number > 0xFFFF)
        throw FormatError(path, "a Paradox table's code page is a numbered one (CP437, CP866, CP1251, ...), not " + codePage);
    try {
        // The result is dropped: the call only proves that the number names a code page the
        // program can convert. The error is thrown again so that it names the table.
        CodePage::get(name);
    } catch (const FormatError& e) {
        throw FormatError(path, e.what());
    }
    return static_cast<std::uint16_t>(number);
}
constexpr std::size_t kMaxFieldName = 25;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Turns field definitions into the header of an empty table, touching no file. Offsets follow the
// order of the definitions without gaps, and the block counts, record count and autoInc keep their
// zero defaults.
Header layoutTable(const std::string& path, const std::vector<db::TFieldDef>& fields, std::uint16_t codePageNo) {
    if (fields.empty()) throw FormatError(path, "a table needs at least one field");
    if (fields.size() > 255) throw FormatError(path, "a Paradox table has at most 255 fields");
    auto codePage = CodePage::get("CP" + std::to_string(codePageNo));
    Header h;
    h.version = kVersion7;
    h.codePage = codePageNo;
    std::vector<std::string> seen;
    bool keyEnded = false;
    std::uint32_t recordSize = 0;
    for (const auto& def : fields) {
        // Names are stored one after another with a zero byte between them, and an empty one is
        // refused here.
        if (def.Name.empty()) throw FormatError(path, "a field has no name");
        FieldLayout f;
        try {
            f = layoutFor(def);
            // The name is converted before its length is checked, because the limit is on the
            // stored bytes: 25 Cyrillic letters take 50 bytes in UTF-8 but 25 in CP1251, and fit.
            f.rawName = codePage->fromUtf8(def.Name);
        } catch (const UnfitValue& e) {
            throw FormatError(path, "field '" + def.Name + "': " + e.what());
        } catch (const FormatError& e) {
            throw FormatError(path, "field '" + def.Name + "': " + e.what());
        }
        if (f.rawName.size() > kMaxFieldName)
            throw FormatError(path, "field '" + def.Name + "': a name has at most 25 characters");
        if (std::find(seen.begin(), seen.end(), lower(def.Name)) != seen.end())
            throw FormatError(path, "field '" + def.Name + "' is named twice");
        seen.push_back(lower(def.Name));
        // Required marks a key field. The header stores only how many leading fields form the key,
        // so a key field after a plain one could not be expressed: Required flags of yes, yes, no
        // give keyFields = 2, while yes, no, yes throws.
        if (def.Required) {
            if (keyEnded) throw FormatError(path, "field '" + def.Name + "': the key fields must come first");
            if (isBlobType(f.type)) throw FormatError(path, "field '" + def.Name + "': a blob field cannot be a key field");
            ++h.keyFields;
        } else {
            keyEnded = true;
        }
        // The sum is kept in 32 bits, and the offset is clamped to fit its type. A clamped offset
        // never leaves this function, since a record that wide fails the block size test below.
        f.offset = static_cast<std::uint16_t>(std::min<std::uint32_t>(recordSize, 0xFFFF));
        recordSize += f.width;
        h.fields.push_back(f);
    }
    // The smallest block that holds a few records; Paradox's own default is 4 KB.
    h.blockKB = 4;
    while (h.blockKB < 32 && recordSize * 2 + kBlockHeaderSize > h.blockKB * 1024u) h.blockKB *= 2;
    if (recordSize + kBlockHeaderSize > h.blockKB * 1024u)
        throw FormatError(path, "a record of " + std::to_string(recordSize) + " bytes is too wide for a Paradox table");
    h.recordSize = static_cast<std::uint16_t>(recordSize);
    h.fileType = h.keyFields ? kKeyedTable : kUnkeyedTable;
    return h;
}

}  // namespace

std::unique_ptr<formats::TableFile> openTable(const std::string& path, const formats::OpenOptions& options) {
    return std::make_unique<ParadoxTable>(path, options);
}

void createTable(const std::string& path, const std::vector<db::TFieldDef>& fields, const CreateOptions& options) {
    if (fileExists(path)) throw FormatError(path, "cannot create the table: the file already exists");
    // The whole layout is settled before anything is written, so a bad field list or code page
    // throws with no file created.
    Header h = layoutTable(path, fields, codePageNumber(path, options.codePage));
    const bool hasBlobs = std::any_of(h.fields.begin(), h.fields.end(), [](const FieldLayout& f) { return isBlobType(f.type); });
    const std::string mb = companionPath(path, "mb", "MB");
    // An existing blob file stops the creation, as it would hold another table's data. Tables
    // without blob fields ignore it.
    if (hasBlobs && !findCompanion(path, "mb").empty())
        throw FormatError(path, "cannot create the table: a blob file " + findCompanion(path, "mb") + " is already there");
    const std::string tableName = stem(path);
    {
        BinaryFile file(path, BinaryFile::Mode::Create);
        file.writeAt(0, buildTableHeader(h, tableName));
    }
    // Nothing half-made stays behind.
    db::ScopeFail removeHalfMade([&] {
        removeFile(path);
        if (hasBlobs) removeFile(mb);
    });
    if (hasBlobs) BlobFile::create(mb);
    if (h.keyed()) {
        // An index file already beside the table is written over under its own name, rather than
        // joined by a second one. The empty entry list yields an index that is only a header, with
        // no blocks.
        std::string px = findCompanion(path, "px");
        PrimaryIndex().rebuild(px.empty() ? companionPath(path, "px", "PX") : px, h, tableName, {});
    }
}

void dropTable(const std::string& path) {
    // The companions are all looked up before the first removal, and the table itself goes before
    // them.
    std::vector<std::string> companions = secondaryIndexFiles(path);
    for (const char* ext : {"mb", "px"}) {
        std::string found = findCompanion(path, ext);
        if (!found.empty()) companions.push_back(found);
    }
    removeFile(path);
    for (const auto& file : companions) removeFile(file);
}

}  // namespace formats::paradox
