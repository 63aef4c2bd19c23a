// The peer of a copy from SQLite into dBASE: a plain C++ writer of the same bytes. It reads the
// SQLite table's rows with sqlite3_step and formats each record by hand into the field layout of
// a template .dbf (the header is copied from it, the record count set), one buffered write per
// megabyte; no values, no types, no checks beyond what the layout needs.
//   plain_dbf_writer SQLITE_FILE TABLE TEMPLATE.dbf OUT.dbf
#include <sqlite3.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One column of the template's layout. The offset counts from the start of the record, flag byte
// included, so the first field is at 1.
struct Field {
    char type;
    std::size_t offset, length, decimals;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: plain_dbf_writer SQLITE_FILE TABLE TEMPLATE.dbf OUT.dbf\n");
        return 2;
    }
    std::FILE* in = std::fopen(argv[3], "rb");
    if (!in) return 1;
    unsigned char head[32];
    if (std::fread(head, 1, 32, in) != 32) return 1;
    // Both lengths are stored low byte first: 0xC1 0x00 gives 193, which is 32 bytes of header,
    // five descriptors of 32 and the end mark.
    const std::size_t headerLength = head[8] | head[9] << 8, recordLength = head[10] | head[11] << 8;
    std::string header(headerLength, '\0');
    // Back to the start, so that the copy includes the 32 bytes already read and can be written
    // out whole.
    std::fseek(in, 0, SEEK_SET);
    if (std::fread(header.data(), 1, headerLength, in) != headerLength) return 1;
    std::fclose(in);
    std::vector<Field> fields;
    // Descriptors follow one another every 32 bytes until the 0x0D mark. Offsets are summed from
    // the lengths, starting after the deletion flag: lengths 11, 24 and 12 give 1, 12 and 36.
    for (std::size_t at = 32, offset = 1; at + 32 <= headerLength && header[at] != '\r'; at += 32) {
        const auto* d = reinterpret_cast<const unsigned char*>(header.data() + at);
        fields.push_back({static_cast<char>(d[11]), offset, d[16], d[17]});
        offset += d[16];
    }

    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
    sqlite3_stmt* s = nullptr;
    // Columns are matched to the template's fields by position, not by name, so the table's
    // columns must come in the template's order.
    if (sqlite3_prepare_v2(db, (std::string("SELECT * FROM \"") + argv[2] + "\"").c_str(), -1, &s, nullptr) != SQLITE_OK)
        return 1;
    std::FILE* out = std::fopen(argv[4], "wb");
    if (!out) return 1;
    std::fwrite(header.data(), 1, headerLength, out);
    std::string block;
    std::string record(recordLength, ' ');
    std::uint32_t count = 0;
    char text[64];
    while (sqlite3_step(s) == SQLITE_ROW) {
        // Blanks clear the previous row's values, mark the record as not deleted and stand for
        // null, which is why a null column can simply be skipped below.
        std::memset(record.data(), ' ', recordLength);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            char* at = record.data() + f.offset;
            const int column = static_cast<int>(i);
            if (sqlite3_column_type(s, column) == SQLITE_NULL) continue;
            std::size_t n = 0;
            switch (f.type) {
                case 'C': {
                    n = static_cast<std::size_t>(sqlite3_column_bytes(s, column));
                    // Text longer than the field is cut to its length; shorter text keeps the
                    // blanks after it.
                    std::memcpy(at, sqlite3_column_text(s, column), n < f.length ? n : f.length);
                    // Inside the switch, continue moves on to the next field of the for loop.
                    continue;
                }
                case 'N':
                    if (f.decimals == 0)
                        n = static_cast<std::size_t>(std::to_chars(text, text + sizeof text, sqlite3_column_int64(s, column)).ptr - text);
                    else
                        n = static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.*f", static_cast<int>(f.decimals),
                                                                   sqlite3_column_double(s, column)));
                    // Numbers are right-aligned: "42" in a field of 11 starts at byte 9 of the
                    // field, with blanks before it.
                    std::memcpy(at + f.length - n, text, n);
                    continue;
                case 'D': {
                    const char* iso = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
                    // Drops the two dashes: "2024-03-01" is stored as "20240301".
                    std::memcpy(at, iso, 4);
                    std::memcpy(at + 4, iso + 5, 2);
                    std::memcpy(at + 6, iso + 8, 2);
                    continue;
                }
                case 'L': *at = sqlite3_column_int(s, column) ? 'T' : 'F'; continue;
                default: continue;
            }
        }
        block += record;
        ++count;
        // Tested after a whole record is added, so a record is never split between writes and a
        // block can run slightly over a megabyte.
        if (block.size() >= (1 << 20)) {
            std::fwrite(block.data(), 1, block.size(), out);
            block.clear();
        }
    }
    // The end-of-file mark follows the last record, and is written even when the table has no
    // rows.
    block += '\x1A';
    std::fwrite(block.data(), 1, block.size(), out);
    // The count is known only now, so it replaces the template's at bytes 4 to 7, low byte first:
    // 1000 becomes E8 03 00 00.
    const unsigned char bytes[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                    static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
    std::fseek(out, 4, SEEK_SET);
    std::fwrite(bytes, 1, 4, out);
    std::fclose(out);
    // The statement goes first, since sqlite3_close refuses a connection that still has one open.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return 0;
}
