// An exact row count of one table of an SQLite database file, read from the table's b-tree pages
// in long runs instead of page by page.
//
// SQLite answers "SELECT count(*) FROM t" by visiting every leaf page of t through its pager, one
// read call a page: on a table of a million rows that is nine thousand system calls, which is
// most of the time a count takes. The count is the sum of the cell counts in the leaf pages'
// headers (and, for a WITHOUT ROWID table, in its interior pages too), so the same figure can be
// read with one call per sixteen pages or so.
//
// The pages are read through the database's own file handle (never another descriptor, whose
// closing would drop the connection's POSIX locks), inside a read transaction: while it holds
// its shared lock no other connection can change the file. Whenever the file alone may not be
// the truth (a transaction of this connection is open, the database is in WAL mode or is not a
// file) or the pages do not look like a sound b-tree, the answer is "no answer", and the caller
// asks SQLite, which also reports any damage in its own words.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>

namespace db::sqlite {

// The rows of the table that `table` names in an unqualified FROM clause (temp tables first, as
// SQLite resolves it), when it is an ordinary table of the main database file and the count can
// be read safely; nothing otherwise. Throws EDatabaseError when another connection's lock keeps
// the database from being read past the busy timeout.
std::optional<std::int64_t> CountTableRows(sqlite3* db, const std::string& table);

// The table name when `sql` is exactly "SELECT COUNT(*) FROM name" (any letter case, spacing,
// comments, an optional ';'), and in `column` the text SQLite names the result column by.
std::optional<std::string> BareCountTable(const std::string& sql, std::string& column);

}  // namespace db::sqlite
