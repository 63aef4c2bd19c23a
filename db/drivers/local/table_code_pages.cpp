/*
 * Collects the code pages set in an alias's parameters and turns them into the options a table
 * file is opened or created with. Each page is checked as fromAlias takes it, so a bad setting
 * fails there and not when some table is first used. Opening and creating then share the lookup in
 * ofFile and differ in how they pass on the directory's default.
 */
#include "db/drivers/local/table_code_pages.h"

#include "db/core/errors.h"
#include "formats/common/codepage.h"
#include "formats/common/format_error.h"

namespace db::local {

namespace {

constexpr const char* kKey = "CODE PAGE";

// The code page's usual name, once this system is known to convert it.
std::string checkedCodePage(const AliasConfig& alias, const std::string& key, const std::string& value) {
    const std::string name = formats::canonicalCodePageName(value);
    try {
        // Thrown as a FormatError so that an empty name leaves through the same catch, with the
        // alias and key in its message.
        if (name.empty()) throw formats::FormatError("", "empty");
        formats::CodePage::get(name);
    } catch (const formats::FormatError&) {
        throw EDatabaseError("The alias " + alias.name + " (" + alias.source + "): " + key + "=" + value +
                             " is not a code page this system converts (for example CP437, CP866, CP1251, UTF-8)");
    }
    return name;
}

std::string baseName(const std::string& fileName) {
    const auto dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

}  // namespace

TableCodePages TableCodePages::fromAlias(const AliasConfig& alias) {
    TableCodePages pages;
    const std::string prefix = std::string(kKey) + " ";
    for (const auto& [key, value] : alias.params) {
        if (key == kKey) {
            pages.directoryDefault_ = checkedCodePage(alias, key, value);
        } else if (key.rfind(prefix, 0) == 0 && key.size() > prefix.size()) {
            pages.byFile_[AsciiUpper(key.substr(prefix.size()))] = checkedCodePage(alias, key, value);
        }
    }
    return pages;
}

std::string TableCodePages::ofFile(const std::string& fileName) const {
    const std::string upper = AsciiUpper(fileName);
    // The full name wins over the base name: with keys for ORDERS.DBF and ORDERS, orders.dbf takes
    // the first and orders.db the second.
    if (auto it = byFile_.find(upper); it != byFile_.end()) return it->second;
    if (auto it = byFile_.find(baseName(upper)); it != byFile_.end()) return it->second;
    return {};
}

formats::OpenOptions TableCodePages::openOptions(const std::string& fileName) const {
    formats::OpenOptions options;
    options.codePage = ofFile(fileName);
    options.fallbackCodePage = directoryDefault_;
    return options;
}

formats::CreateOptions TableCodePages::createOptions(const std::string& fileName) const {
    formats::CreateOptions options;
    options.codePage = ofFile(fileName);
    // A new file gets one page, so the default is merged in here, while openOptions keeps it
    // apart.
    if (options.codePage.empty()) options.codePage = directoryDefault_;
    return options;
}

}  // namespace db::local
