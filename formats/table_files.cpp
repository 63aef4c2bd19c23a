/*
 * Picks the table driver from the extension of the path and passes the call on to it. Opening,
 * creating and dropping all go through formatOf, so they agree on which driver owns a path, and an
 * unknown extension ends in a FormatError. The contents of the file play no part in the choice.
 */
#include "formats/table_files.h"

#include <strings.h>

#include "formats/common/format_error.h"
#include "formats/dbase/dbase.h"
#include "formats/paradox/paradox.h"
#include "formats/text/text.h"

namespace formats {

// Compares the text after the last dot without regard to case, so ORDERS.DB is Paradox.
TableFormat formatOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::size_t dot = path.find_last_of('.');
    // A dot before the last slash belongs to a directory: data.db/orders has no extension and is
    // Unknown.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return TableFormat::Unknown;
    const char* ext = path.c_str() + dot + 1;
    if (::strcasecmp(ext, "dbf") == 0) return TableFormat::DBase;
    if (::strcasecmp(ext, "db") == 0) return TableFormat::Paradox;
    if (::strcasecmp(ext, "txt") == 0) return TableFormat::Text;
    return TableFormat::Unknown;
}

std::unique_ptr<TableFile> openTable(const std::string& path, const OpenOptions& options) {
    switch (formatOf(path)) {
        case TableFormat::DBase: return dbase::openTable(path, options);
        case TableFormat::Paradox: return paradox::openTable(path, options);
        case TableFormat::Text: return text::openTable(path, options);
        default: throw FormatError(path, "is not a table file (.db, .dbf or .txt)");
    }
}

// The format follows from the path alone, not from the fields; whether the fields suit it is left
// to the driver.
void createTable(const std::string& path, const std::vector<db::TFieldDef>& fields, const CreateOptions& options) {
    switch (formatOf(path)) {
        case TableFormat::DBase:
            return dbase::createTable(path, fields, options);
        case TableFormat::Paradox:
            return paradox::createTable(path, fields, options);
        case TableFormat::Text:
            return text::createTable(path, fields, options);
        default: throw FormatError(path, "cannot create a table of this kind: use the extension .db, .dbf or .txt");
    }
}

void dropTable(const std::string& path) {
    switch (formatOf(path)) {
        case TableFormat::DBase: return dbase::dropTable(path);
        case TableFormat::Paradox: return paradox::dropTable(path);
        case TableFormat::Text: return text::dropTable(path);
        default: throw FormatError(path, "is not a table file (.db, .dbf or .txt)");
    }
}

}  // namespace formats
