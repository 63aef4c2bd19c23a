#include "db/sqlhost/sqlite_table_count.h"

#include <algorithm>
#include <vector>

#include "db/core/errors.h"
#include "db/sql/lexer.h"
#include "db/sqlhost/sqlite_handle.h"

namespace db::sqlite {

namespace {

// Page types of the file format.
constexpr unsigned char kIndexInterior = 2, kTableInterior = 5, kIndexLeaf = 10, kTableLeaf = 13;
// SQLite itself gives up on a b-tree deeper than this.
constexpr int kMaxDepth = 20;
// One read call covers this many bytes of neighbouring pages (or one page when pages are larger).
constexpr std::uint32_t kRunBytes = 64 * 1024;
constexpr std::uint32_t kFileHeaderBytes = 100;

std::uint32_t be16(const unsigned char* p) { return static_cast<std::uint32_t>(p[0]) << 8 | p[1]; }
std::uint32_t be32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// A read transaction for as long as the object lives: while it holds the shared lock no other
// connection can write the database file.
class ReadTransaction {
public:
    explicit ReadTransaction(sqlite3* db) : db_(db) { open_ = sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK; }
    ~ReadTransaction() {
        if (open_ && sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;
    bool open() const { return open_; }

private:
    sqlite3* db_;
    bool open_ = false;
};

// The type and root page of `name` in one schema ("main" or "temp"); nothing when it has none.
struct SchemaEntry {
    std::string type;
    std::int64_t rootPage = 0;
};
// Another connection's lock that outlasted the busy timeout is reported at once: SQLite's own
// count would wait as long again and fail the same way.
[[noreturn]] void failBusy(sqlite3* db) { Fail(db); }

std::optional<SchemaEntry> findInSchema(sqlite3* db, const char* schema, const std::string& name, bool& failed) {
    const std::string sql = std::string("SELECT type, rootpage FROM ") + schema +
                            ".sqlite_schema WHERE type IN ('table', 'view') AND name = ? COLLATE NOCASE";
    sqlite3_stmt* raw = nullptr;
    if (const int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr); rc != SQLITE_OK) {
        sqlite3_finalize(raw);
        if ((rc & 0xFF) == SQLITE_BUSY) failBusy(db);  // reading the schema met the lock
        failed = true;
        return std::nullopt;
    }
    Statement s(raw);
    sqlite3_bind_text(s.get(), 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s.get());
    if (rc == SQLITE_DONE) return std::nullopt;
    if ((rc & 0xFF) == SQLITE_BUSY) failBusy(db);
    if (rc != SQLITE_ROW) {
        failed = true;
        return std::nullopt;
    }
    const unsigned char* type = sqlite3_column_text(s.get(), 0);
    return SchemaEntry{type ? reinterpret_cast<const char*>(type) : "", sqlite3_column_int64(s.get(), 1)};
}

// Walks one b-tree level by level, reading each level's pages in ascending order and in runs.
class TreeCounter {
public:
    TreeCounter(sqlite3_file* file, std::uint32_t pageSize, std::uint32_t usableSize, std::uint32_t pageCount)
        : file_(file), pageSize_(pageSize), usable_(usableSize), pageCount_(pageCount), visited_(pageCount + 1, false) {}

    std::optional<std::int64_t> count(std::uint32_t root) {
        if (!claim(root)) return std::nullopt;
        std::vector<std::uint32_t> level{root}, next;
        for (int depth = 0; !level.empty(); ++depth) {
            if (depth > kMaxDepth) return std::nullopt;
            std::sort(level.begin(), level.end());
            next.clear();
            if (!readLevel(level, next)) return std::nullopt;
            level.swap(next);
        }
        return rows_;
    }

private:
    bool claim(std::uint32_t page) {
        if (page < 2 || page > pageCount_ || visited_[page]) return false;
        visited_[page] = true;
        return true;
    }

    // Reads the (sorted) pages of one level, counting cells and collecting the next level.
    bool readLevel(const std::vector<std::uint32_t>& pages, std::vector<std::uint32_t>& children) {
        const std::uint32_t pagesPerRun = std::max<std::uint32_t>(1, kRunBytes / pageSize_);
        std::vector<unsigned char> buffer(static_cast<std::size_t>(pagesPerRun) * pageSize_);
        for (std::size_t i = 0; i < pages.size();) {
            const std::uint32_t first = pages[i];
            std::size_t end = i + 1;
            while (end < pages.size() && pages[end] - first < pagesPerRun) ++end;
            const std::uint32_t span = pages[end - 1] - first + 1;
            const sqlite3_int64 offset = static_cast<sqlite3_int64>(first - 1) * pageSize_;
            if (file_->pMethods->xRead(file_, buffer.data(), static_cast<int>(span * pageSize_), offset) != SQLITE_OK)
                return false;
            for (; i < end; ++i)
                if (!readPage(buffer.data() + static_cast<std::size_t>(pages[i] - first) * pageSize_, children)) return false;
        }
        return true;
    }

    bool readPage(const unsigned char* page, std::vector<std::uint32_t>& children) {
        const unsigned char type = page[0];
        const bool index = type == kIndexInterior || type == kIndexLeaf;
        if (type != kIndexInterior && type != kTableInterior && type != kIndexLeaf && type != kTableLeaf) return false;
        if (kind_ == 0) kind_ = index ? 'i' : 't';
        if ((kind_ == 'i') != index) return false;
        const std::uint32_t cells = be16(page + 3);
        if (cells > (usable_ - 8) / 6) return false;
        if (type == kTableLeaf || type == kIndexLeaf) {
            rows_ += cells;
            return true;
        }
        // Interior: every cell begins with its left child's page number; the right-most child
        // sits in the header. An index's interior cells are entries of their own.
        if (index) rows_ += cells;
        const std::uint32_t pointers = 12;
        if (pointers + 2 * cells > usable_) return false;
        for (std::uint32_t c = 0; c < cells; ++c) {
            const std::uint32_t at = be16(page + pointers + 2 * c);
            if (at < pointers + 2 * cells || at + 4 > usable_) return false;
            const std::uint32_t child = be32(page + at);
            if (!claim(child)) return false;
            children.push_back(child);
        }
        const std::uint32_t right = be32(page + 8);
        if (!claim(right)) return false;
        children.push_back(right);
        return true;
    }

    sqlite3_file* file_;
    std::uint32_t pageSize_, usable_, pageCount_;
    std::vector<bool> visited_;
    char kind_ = 0;  // 't' table b-tree, 'i' index b-tree (WITHOUT ROWID), 0 before the root
    std::int64_t rows_ = 0;
};

}  // namespace

std::optional<std::int64_t> CountTableRows(sqlite3* db, const std::string& table) {
    // An open transaction of this connection may have changes the file does not show yet.
    if (!sqlite3_get_autocommit(db)) return std::nullopt;
    const char* path = sqlite3_db_filename(db, "main");
    if (!path || !*path) return std::nullopt;

    ReadTransaction transaction(db);
    if (!transaction.open()) return std::nullopt;
    bool failed = false;
    if (findInSchema(db, "temp", table, failed) || failed) return std::nullopt;  // a temp name hides main's
    auto entry = findInSchema(db, "main", table, failed);  // takes the shared lock
    if (failed || !entry || entry->type != "table" || entry->rootPage < 2) return std::nullopt;

    sqlite3_file* file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return std::nullopt;
    unsigned char header[kFileHeaderBytes];
    if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK) return std::nullopt;
    // In WAL mode the newest pages may be in the log rather than in the file.
    if (header[18] != 1 || header[19] != 1) return std::nullopt;
    const std::uint32_t pageSize = be16(header + 16) == 1 ? 65536 : be16(header + 16);
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0) return std::nullopt;
    const std::uint32_t usable = pageSize - header[20];
    if (usable < 480) return std::nullopt;
    // The header's page count holds when it was written by the same change as the file; older
    // writers leave it stale, and then the file's size says.
    std::uint32_t pageCount = be32(header + 28);
    if (pageCount == 0 || be32(header + 92) != be32(header + 24)) {
        sqlite3_int64 size = 0;
        if (file->pMethods->xFileSize(file, &size) != SQLITE_OK) return std::nullopt;
        pageCount = static_cast<std::uint32_t>(std::min<sqlite3_int64>(size / pageSize, UINT32_MAX - 1));
    }
    if (entry->rootPage > pageCount) return std::nullopt;
    return TreeCounter(file, pageSize, usable, pageCount).count(static_cast<std::uint32_t>(entry->rootPage));
}

std::optional<std::string> BareCountTable(const std::string& sql, std::string& column) {
    auto t = sql::SignificantTokens(sql, sql::kSqlite);
    if (!t.empty() && t.back().isPunct(';')) t.pop_back();
    if (t.size() != 7 || !t[0].isKeyword("SELECT") || !t[1].isKeyword("COUNT") || !t[2].isPunct('(') ||
        !t[3].isPunct('*') || !t[4].isPunct(')') || !t[5].isKeyword("FROM"))
        return std::nullopt;
    if (!t[6].is(sql::TokenKind::Word) && !t[6].is(sql::TokenKind::QuotedIdentifier)) return std::nullopt;
    column.assign(sql, t[1].begin, t[4].end - t[1].begin);
    return sql::IdentifierText(t[6]);
}

}  // namespace db::sqlite
