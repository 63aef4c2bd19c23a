// SQL text as far as the ODBC driver reads it, for any data source: telling a query that can run
// again from a statement that changes data, and the parts of a one-table SELECT. Both read the
// tokens of the ODBC dialect (db/sql), so that nothing inside a literal or a comment is taken for
// a keyword or a name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace db::odbc {

// A query that reads and changes nothing, so that running it again gives its rows again:
// SELECT, WITH or VALUES without INTO, FOR UPDATE or a data-changing word anywhere.
bool IsRepeatableQuery(std::string_view sql);

// A name as a statement writes it: the text inside the quotes for a quoted one.
struct NamePart {
    std::string name;
    bool quoted = false;
};

// SELECT list FROM table [rest], where the list is '*' or plain column names and the rest has
// no join, grouping, compound part or further table.
struct OneTableSelect {
    bool star = false;
    std::vector<NamePart> columns;  // when not star
    std::vector<NamePart> table;    // one part, or schema and name
    std::string rest;               // the text after the table name (WHERE, ORDER BY ...)
};
std::optional<OneTableSelect> ParseOneTableSelect(std::string_view sql);

}  // namespace db::odbc
