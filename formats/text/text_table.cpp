/*
 * Keeps an index of a text file's records and reads and writes the file through it. Opening builds
 * the record format from a schema or a sniffed header, and scanRecords then notes the offset, line
 * and length of each record. Readers decode the bytes an entry points at. Each write goes through
 * beginWrite, which refuses a file changed by others, then splices the file and corrects the index
 * to match. A record's id is its place in the index counted from 1; deleted entries keep their
 * place, so the other ids stay valid.
 */
#include "formats/text/text_table.h"

#include <algorithm>

#include "formats/common/format_error.h"
#include "formats/common/scan_progress.h"
#include "formats/text/file_splice.h"
#include "formats/text/record_codec.h"
#include "formats/text/record_scanner.h"
#include "formats/text/sniff.h"

namespace formats::text {

namespace {

constexpr std::size_t kMaxWarnings = 1000;
// A schema file larger than this, 1 MiB, is refused, not cut short.
constexpr std::uint64_t kMaxSchemaBytes = 1 << 20;
constexpr std::size_t kSniffBytes = 1 << 16;
constexpr std::size_t kReadBlock = 1 << 18;
constexpr std::uint16_t kLongestString = 255;
// Records found at open between two reports of the pass (formats/common/scan_progress.h).
constexpr std::uint64_t kRecordsBetweenReports = 1 << 14;

std::string readAll(const BinaryFile& file, std::uint64_t limit) {
    std::uint64_t size = file.size();
    if (size > limit)
        throw FormatError(file.path(), "is " + std::to_string(size) + " bytes long; a schema file has at most " +
                                           std::to_string(limit));
    std::string bytes(static_cast<std::size_t>(size), '\0');
    // Shrinks the string to what was read, should the file have become shorter since its size was
    // taken.
    bytes.resize(file.readAt(0, bytes.data(), bytes.size()));
    return bytes;
}

// Removes the leading path from an error's message, so that throwing it again under a path does
// not name it twice: "a.txt: already exists" becomes "already exists".
std::string withoutPath(const FormatError& e) {
    std::string what = e.what();
    if (!e.path().empty() && what.rfind(e.path() + ": ", 0) == 0) return what.substr(e.path().size() + 2);
    return what;
}

std::shared_ptr<const CodePage> codePageFor(const std::string& path, const std::string& name) {
    try {
        return CodePage::get(name);
    } catch (const FormatError& e) {
        throw FormatError(path, withoutPath(e));
    }
}

// Scanning and splitting look for separators, quotes and line ends as ASCII bytes before anything
// is decoded, so a code page that writes them otherwise is refused at open.
std::shared_ptr<const TextDecoder> decoderFor(const std::string& path, std::shared_ptr<const CodePage> page) {
    auto decoder = std::make_shared<const TextDecoder>(page);
    if (!decoder->asciiCompatible())
        throw FormatError(path, "the code page " + page->name() +
                                    " does not write ASCII as ASCII, so its separators and quotes cannot be found");
    return decoder;
}

std::uint64_t countNewlines(std::string_view s) { return static_cast<std::uint64_t>(std::count(s.begin(), s.end(), '\n')); }

// Counts the bytes that are not UTF-8 continuation bytes, so an e-acute, C3 A9, counts as one
// character.
std::size_t characterCount(std::string_view utf8) {
    std::size_t n = 0;
    for (char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

// Reads the live records in order, a block of the file at a time.
class TextReader : public RecordReader {
public:
    TextReader(TextTable& table, std::vector<bool> wanted) : table_(table), wanted_(std::move(wanted)) {}

    bool next(db::Row& row, RecordId& id) override {
        // The size is read afresh on each turn, so records appended while the reader is in use are
        // reached too.
        while (index_ < table_.entries_.size()) {
            const TextTable::Entry& e = table_.entries_[index_++];
            if (!e.alive) continue;
            table_.decodeEntry(e, bytesOf(e), wanted_, row);
            // index_ has already moved past the entry, which makes it the entry's id counted from
            // 1.
            id = index_;
            return true;
        }
        return false;
    }

private:
    // Returns a view into buffer_, which holds until the next call. The block is read again when
    // the table has been written to since, or when the record is not wholly inside it.
    std::string_view bytesOf(const TextTable::Entry& e) {
        if (generation_ != table_.generation_ || e.offset < start_ || e.offset + e.length > start_ + buffer_.size()) {
            // A block starts at the wanted record and grows to hold a longer one. With start_ at
            // 0, a 100-byte record at 262100 ends past the 262144 bytes held, so the next block
            // starts at 262100.
            std::size_t want = std::max<std::size_t>(kReadBlock, e.length);
            // Does not ask for bytes past the end of the file as the table knows it.
            want = static_cast<std::size_t>(std::min<std::uint64_t>(want, table_.fileSize_ - e.offset));
            buffer_.resize(want);
            buffer_.resize(table_.file_.readAt(e.offset, buffer_.data(), want));
            if (buffer_.size() < e.length)
                throw FormatError(table_.path_, "the file is shorter than when it was opened: another program changed it");
            start_ = e.offset;
            generation_ = table_.generation_;
        }
        return std::string_view(buffer_).substr(static_cast<std::size_t>(e.offset - start_), e.length);
    }

    TextTable& table_;
    std::vector<bool> wanted_;
    std::size_t index_ = 0;
    std::string buffer_;
    std::uint64_t start_ = 0;
    std::uint64_t generation_ = ~0ull;
};

TextTable::TextTable(const std::string& path, BinaryFile file) : path_(path), file_(std::move(file)) {}

std::unique_ptr<TextTable> TextTable::open(const std::string& path, const OpenOptions& options) {
    std::unique_ptr<TextTable> table(new TextTable(path, BinaryFile(path, BinaryFile::Mode::Read)));
    if (options.readOnly) {
        table->readOnlyReason_ = "the table was opened for reading only";
    } else {
        try {
            // Opened just to learn whether writing is possible. A failure does not stop the open:
            // its message is kept and beginWrite gives it as the reason for refusing.
            BinaryFile probe(path, BinaryFile::Mode::ReadWrite);
        } catch (const FormatError& e) {
            table->readOnlyReason_ = withoutPath(e);
        }
    }
    // Taken before the file is read, so that a change while it is indexed refuses the first write.
    table->stamp_ = fileStamp(path);
    table->fileSize_ = table->file_.size();
    table->dataEnd_ = table->fileSize_;
    if (table->fileSize_ > 0) {
        char last = 0;
        table->file_.readAt(table->fileSize_ - 1, &last, 1);
        // A closing Ctrl-Z lies outside the data. Scanning stops before it, and appended records
        // are put in front of it, so it remains the last byte.
        if (last == '\x1A') --table->dataEnd_;
    }
    std::string schemaPath = findCompanion(path, "sch");
    if (!schemaPath.empty()) table->openWithSchema(schemaPath, options);
    else table->openSniffed(options);
    for (std::size_t i = 0; i < table->format_->layout().fields.size(); ++i) {
        const TextField& f = table->format_->layout().fields[i];
        db::TFieldDef def;
        def.FieldNo = static_cast<int>(i + 1);
        def.Name = f.name;
        def.DataType = fieldTypeOf(f.type);
        // For a sniffed table this is the placeholder width 1 until sizeSniffedFields has read the
        // values.
        def.Size = f.type == TextType::Char ? static_cast<std::uint16_t>(f.width) : 0;
        table->fields_.push_back(def);
    }
    // Has to come after fields_ is filled, since it adjusts those definitions, and after the scan,
    // since it reads all the records.
    if (!table->hasSchema()) table->sizeSniffedFields();
    return table;
}

void TextTable::openWithSchema(const std::string& schemaPath, const OpenOptions& options) {
    BinaryFile schemaFile(schemaPath, BinaryFile::Mode::Read);
    TextSchema schema = parseSchema(schemaPath, readAll(schemaFile, kMaxSchemaBytes));
    Layout layout;
    layout.fields = schema.fields;
    layout.fixed = schema.fixed;
    layout.separator = schema.separator;
    layout.quote = schema.fixed ? 0 : schema.delimiter;
    layout.hasSchema = true;
    // The caller's code page outranks the schema's. The fallback counts only when the schema has
    // no CHARSET entry; failing that, the schema's own page or its default is used.
    layout.page = codePageFor(path_, !options.codePage.empty()                                      ? options.codePage
                                     : !schema.charsetDeclared && !options.fallbackCodePage.empty() ? options.fallbackCodePage
                                                                                                    : schema.codePage);
    layout.decoder = decoderFor(path_, layout.page);
    format_ = std::make_unique<RecordFormat>(std::move(layout));
    char bom[3] = {};
    if (file_.readAt(0, bom, 3) == 3 && std::string_view(bom, 3) == "\xEF\xBB\xBF") bomLength_ = 3;
    scanRecords(bomLength_, 1, format_->layout().separator, format_->layout().quote);
}

void TextTable::openSniffed(const OpenOptions& options) {
    // Samples at most 64 KiB, and stops short of a closing Ctrl-Z.
    std::string sample(static_cast<std::size_t>(std::min<std::uint64_t>(kSniffBytes, dataEnd_)), '\0');
    sample.resize(file_.readAt(0, sample.data(), sample.size()));
    if (sample.substr(0, 3) == "\xEF\xBB\xBF") bomLength_ = 3;
    Dialect dialect = sniffDialect(sample);
    Layout layout;
    layout.fixed = false;
    layout.separator = dialect.separator;
    layout.quote = dialect.quote;
    layout.hasSchema = false;
    // Text that is not UTF-8 is in the code page given for tables that declare none, else in
    // Windows-1252.
    std::string sniffed = bomLength_ ? "UTF-8" : sniffCodePage(sample);
    // The fallback replaces the guess of Windows-1252, not one of UTF-8; a byte order mark settles
    // on UTF-8 without a guess. A code page named by the caller overrides both.
    if (sniffed != "UTF-8" && !options.fallbackCodePage.empty()) sniffed = options.fallbackCodePage;
    layout.page = codePageFor(path_, !options.codePage.empty() ? options.codePage : sniffed);
    layout.decoder = decoderFor(path_, layout.page);
    // The header is the first line that is not empty.
    RecordScanner scanner(file_, bomLength_, dataEnd_, dialect.separator, dialect.quote);
    ScannedRecord header;
    bool found = false;
    // An overlong line also ends the search, so that it is reported as the header and not skipped
    // for the line after it.
    while (scanner.next(header))
        if (header.length > 0 || header.tooLong) {
            found = true;
            break;
        }
    if (!found)
        throw FormatError(path_, "holds no header line, and there is no schema file (.sch) to name its fields");
    if (header.tooLong) throw FormatError(path_, "the header line is longer than " + std::to_string(kMaxRecordBytes) + " bytes");
    if (header.eolLength) eol_ = header.eolLength == 2 ? "\r\n" : "\n";
    std::string bytes(static_cast<std::size_t>(header.length), '\0');
    file_.readExact(header.offset, bytes.data(), bytes.size());
    std::vector<FieldText> names;
    // An unclosed quote is a warning, not an error: the names that splitRecord found are still
    // used.
    if (!splitRecord(bytes, dialect.separator, dialect.quote, names))
        addWarning(path_ + ": line " + std::to_string(header.line) + ": a quote in the header is not closed");
    std::unordered_set<std::string> seen;
    for (std::size_t i = 0; i < names.size(); ++i) {
        TextField f;
        f.type = TextType::Char;
        // A placeholder, replaced once the values have been measured.
        f.width = 1;
        std::string name = layout.decoder->toUtf8(names[i].text);
        while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
        while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.erase(0, 1);
        // A blank third column becomes Field3.
        if (name.empty()) name = "Field" + std::to_string(i + 1);
        std::string unique = name;
        // Counts up until the name is free, checking made-up names too: Name, Name, Name_2 become
        // Name, Name_2, Name_2_2.
        for (int n = 2; !seen.insert(unique).second; ++n) unique = name + "_" + std::to_string(n);
        f.name = unique;
        layout.fields.push_back(f);
    }
    format_ = std::make_unique<RecordFormat>(std::move(layout));
    // The data starts after the header's line end. lineCount is added because a quoted header may
    // run over several lines, and warnings need the true line numbers.
    scanRecords(header.offset + header.length + header.eolLength, header.line + header.lineCount, dialect.separator,
                dialect.quote);
}

// Fills entries_ from start to dataEnd_. Lines that give no entry still advance nextLine_, so the
// line numbers stay those of the file.
void TextTable::scanRecords(std::uint64_t start, std::uint64_t firstLine, char separator, char quote) {
    RecordScanner scanner(file_, start, dataEnd_, separator, quote, firstLine);
    ScannedRecord r;
    bool sawEol = !hasSchema();  // a sniffed table took its line end from the header
    for (std::uint64_t scanned = 1; scanner.next(r); ++scanned) {
        if (scanned % kRecordsBetweenReports == 0) ReportScanProgress(path_);
        nextLine_ = r.line + r.lineCount;
        // The first line end in the data decides the one that appended records get; later ones in
        // another style keep their own length in their entry.
        if (r.eolLength && !sawEol) {
            eol_ = r.eolLength == 2 ? "\r\n" : "\n";
            sawEol = true;
        }
        if (r.tooLong) {
            addWarning(path_ + ": line " + std::to_string(r.line) + " is longer than " +
                       std::to_string(kMaxRecordBytes) + " bytes: it is not read (and kept in the file)");
            // Without an entry the line has no id and cannot be read, updated or deleted, but its
            // bytes stay where they are.
            continue;
        }
        if (r.length == 0) continue;  // an empty line is no record
        // The length fits 32 bits because longer records were passed over above.
        entries_.push_back(Entry{r.offset, r.line, static_cast<std::uint32_t>(r.length), r.eolLength, true});
    }
    live_ = entries_.size();
}

// A sniffed table's text fields are as wide as their longest value; past 255 characters a field
// is a memo.
void TextTable::sizeSniffedFields() {
    // Starts at 1, so a column with no text in any record still gets a size of 1.
    std::vector<std::size_t> longest(fields_.size(), 1);
    // A full pass over the table at open. It also brings up the decoding warnings, which
    // addWarning does not list again when a later read meets them.
    auto r = reader();
    db::Row row;
    RecordId id;
    while (r->next(row, id))
        for (std::size_t i = 0; i < row.size(); ++i)
            if (row[i].kind() == db::Value::Kind::String)
                longest[i] = std::max(longest[i], characterCount(row[i].stringValue()));
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        // Counted in characters, not bytes: 255 accented letters still make a string field, 256
        // make a memo.
        if (longest[i] > kLongestString) {
            fields_[i].DataType = db::ftMemo;
            fields_[i].Size = 0;
        } else {
            fields_[i].Size = static_cast<std::uint16_t>(longest[i]);
        }
    }
}

void TextTable::addWarning(const std::string& message) {
    if (warnings_.size() > kMaxWarnings) return;
    // The list ends at 1001 entries: 1000 messages and this closing one. After that the first test
    // drops whatever comes.
    if (warnings_.size() == kMaxWarnings) {
        warnings_.push_back(path_ + ": more problems were found; only the first " + std::to_string(kMaxWarnings) +
                            " are listed");
        return;
    }
    if (warned_.insert(message).second) warnings_.push_back(message);
}

void TextTable::decodeEntry(const Entry& entry, std::string_view bytes, const std::vector<bool>& wanted, db::Row& row) {
    std::vector<std::string> problems;
    format_->decode(bytes, wanted, row, problems);
    // Names the line the record is on now, since shiftAfter keeps entry.line current through
    // writes above it.
    for (const auto& p : problems) addWarning(path_ + ": line " + std::to_string(entry.line) + ": " + p);
}

// Takes the offset and length from the index, so it must run before a splice moves the bytes or
// after the index has been corrected.
std::string TextTable::readEntry(const Entry& entry) const {
    std::string bytes(entry.length, '\0');
    file_.readExact(entry.offset, bytes.data(), bytes.size());
    return bytes;
}

std::unique_ptr<RecordReader> TextTable::reader(std::vector<bool> wanted) {
    return std::make_unique<TextReader>(*this, std::move(wanted));
}

bool TextTable::readRecord(RecordId id, db::Row& row) {
    // An id of 0, one past the end and a deleted record all give false; liveEntry throws for the
    // same cases, for callers about to write.
    if (id == 0 || id > entries_.size() || !entries_[id - 1].alive) return false;
    const Entry& e = entries_[id - 1];
    decodeEntry(e, readEntry(e), {}, row);
    return true;
}

TextTable::Entry& TextTable::liveEntry(RecordId id) {
    if (id == 0 || id > entries_.size() || !entries_[id - 1].alive)
        throw FormatError(path_, "there is no record " + std::to_string(id));
    return entries_[id - 1];
}

std::string TextTable::encode(const db::Row& row, std::string_view original, const std::vector<bool>& changed) const {
    try {
        // Errors from the format are thrown again under the table's path. ValueError is caught
        // first because it is also a FormatError, and the other handler would lose its type.
        return format_->encode(row, original, changed);
    } catch (const ValueError& e) {
        throw ValueError(path_, withoutPath(e));
    } catch (const FormatError& e) {
        throw FormatError(path_, withoutPath(e));
    }
}

// The table file opened for one write and locked for its length; the lock goes with the handle.
// Another program's change since this table last saw the file refuses the write: a line it
// rewrote at the same length, or lines it deleted and added, moves the records this table knows
// by offset.
TextTable::Write TextTable::beginWrite() {
    if (!readOnlyReason_.empty()) throw ReadOnlyError(path_, readOnlyReason_);
    // The checks below ran when held_ was opened, and the lock has been kept since.
    if (held_) return Write(*held_, *this);  // locked since the statement's first write
    BinaryFile file(path_, BinaryFile::Mode::ReadWrite);
    // Locked before the size and stamp are compared; a change slipping in between check and lock
    // would go unnoticed.
    file.lockExclusive(false);
    if (file.size() != fileSize_)
        throw FormatError(path_, "another program changed the file since the table was opened (it was " +
                                     std::to_string(fileSize_) + " bytes, it is " + std::to_string(file.size()) +
                                     "): open the table again before writing to it");
    // Catches a change that left the size the same, such as a value overwritten by one of equal
    // length.
    if (fileStamp(path_) != stamp_)
        throw FormatError(
            path_, "another program changed the file since the table was opened: open the table again before writing to it");
    // While holding_ is set the locked handle stays in held_ for the writes that follow, until
    // releaseWrites drops it.
    if (holding_) {
        held_ = std::make_unique<BinaryFile>(std::move(file));
        return Write(*held_, *this);
    }
    return Write(std::move(file), *this);
}

// Ends a run of writes under one lock. Were the stamp taken after the lock had gone, another
// program's change could be mistaken for our own, and the next beginWrite would accept it.
void TextTable::releaseWrites() {
    holding_ = false;
    if (held_) stamp_ = fileStamp(path_);  // our own writes, before the lock goes
    held_.reset();
}

// Corrects the index after the bytes at `index` grew or shrank. That entry keeps its offset, and
// those after it move: when a 10-byte record becomes 14 bytes, the next one goes from 112 to 116.
// Must follow the splice, or the index and the file disagree.
void TextTable::shiftAfter(std::size_t index, std::int64_t delta, std::int64_t lineDelta) {
    for (std::size_t j = index + 1; j < entries_.size(); ++j) {
        entries_[j].offset = static_cast<std::uint64_t>(static_cast<std::int64_t>(entries_[j].offset) + delta);
        entries_[j].line = static_cast<std::uint64_t>(static_cast<std::int64_t>(entries_[j].line) + lineDelta);
    }
    dataEnd_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(dataEnd_) + delta);
    fileSize_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(fileSize_) + delta);
    nextLine_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(nextLine_) + lineDelta);
    // Makes open readers drop their block, which holds bytes from before the write.
    ++generation_;
    // The end of the data may have changed, so the next append looks at the last byte again.
    endsWithLineEnd_ = false;
}

RecordId TextTable::appendRecord(const db::Row& row) { return appendRecords({row}).front(); }

// Encodes all the rows first and writes them in one splice, so a row that cannot be encoded or is
// too long leaves the file as it was. Returns the new ids in the order of the rows.
std::vector<RecordId> TextTable::appendRecords(const std::vector<db::Row>& rows) {
    Write write = beginWrite();
    BinaryFile& file = write.file;
    if (rows.empty()) return {};
    std::vector<std::uint32_t> lengths;
    std::vector<std::uint64_t> newlines;
    std::string bytes;
    // The last line may lack its line end: it gets one first.
    std::string prefix;
    // A file that is empty or holds just a byte order mark has no last line to close.
    if (dataEnd_ > bomLength_ && !endsWithLineEnd_) {
        char last = 0;
        file.readExact(dataEnd_ - 1, &last, 1);
        if (last != '\n') prefix = eol_;
    }
    bytes = prefix;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string record = encode(rows[i], {});
        if (record.size() > kMaxRecordBytes)
            throw FormatError(path_, "the record would be longer than " + std::to_string(kMaxRecordBytes) + " bytes");
        lengths.push_back(static_cast<std::uint32_t>(record.size()));
        newlines.push_back(countNewlines(record));
        bytes += record;
        bytes += eol_;
    }
    // Inserts at dataEnd_, replacing nothing; a closing Ctrl-Z moves up behind the new records.
    spliceFile(file, fileSize_, dataEnd_, 0, bytes);
    if (!prefix.empty()) {
        auto last = std::find_if(entries_.rbegin(), entries_.rend(), [](const Entry& e) { return e.alive; });
        // The old last record now owns this line end, so that deleting it later removes the line
        // end too. The offset test leaves the entry alone when something else, such as an overlong
        // line, ends the data.
        if (last != entries_.rend() && last->offset + last->length == dataEnd_) last->eol = static_cast<std::uint8_t>(prefix.size());
        ++nextLine_;
    }
    const RecordId first = entries_.size() + 1;
    // Still the old dataEnd_. With 3 bytes of data, no line end and CRLF, appending c,d writes 7
    // bytes: the record starts at 5 and dataEnd_ becomes 10.
    std::uint64_t offset = dataEnd_ + prefix.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        entries_.push_back(Entry{offset, nextLine_, lengths[i], static_cast<std::uint8_t>(eol_.size()), true});
        offset += lengths[i] + eol_.size();
        // A quoted value may contain line breaks, so a record takes its own newlines plus the one
        // that ends it.
        nextLine_ += newlines[i] + 1;
    }
    dataEnd_ += bytes.size();
    fileSize_ += bytes.size();
    live_ += rows.size();
    ++generation_;
    endsWithLineEnd_ = true;
    std::vector<RecordId> ids(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) ids[i] = first + i;
    return ids;
}

// Replaces the record's bytes and leaves its line end alone. The entry keeps its index, so the id
// stays the same.
void TextTable::updateRecord(RecordId id, const db::Row& row, const std::vector<bool>& changed) {
    Entry& e = liveEntry(id);
    Write write = beginWrite();
    BinaryFile& file = write.file;
    std::string original = readEntry(e);
    std::string record = encode(row, original, changed);
    if (record.size() > kMaxRecordBytes)
        throw FormatError(path_, "the record would be longer than " + std::to_string(kMaxRecordBytes) + " bytes");
    spliceFile(file, fileSize_, e.offset, e.length, record);
    // Both differences need the old record, so they are taken before e.length is overwritten.
    // Turning a quoted value of two lines into one gives a lineDelta of -1.
    auto delta = static_cast<std::int64_t>(record.size()) - static_cast<std::int64_t>(e.length);
    auto lineDelta = static_cast<std::int64_t>(countNewlines(record)) - static_cast<std::int64_t>(countNewlines(original));
    e.length = static_cast<std::uint32_t>(record.size());
    shiftAfter(static_cast<std::size_t>(id - 1), delta, lineDelta);
}

void TextTable::deleteRecord(RecordId id) {
    Entry& e = liveEntry(id);
    Write write = beginWrite();
    BinaryFile& file = write.file;
    // Counted before the splice, after which other bytes stand at this offset. A last record
    // without a line end adds none for it.
    std::uint64_t lines = countNewlines(readEntry(e)) + (e.eol ? 1 : 0);
    spliceFile(file, fileSize_, e.offset, e.length + e.eol, {});
    // The entry is marked and not erased, since erasing it would change the id of each record
    // after it.
    e.alive = false;
    --live_;
    // Converted to signed before the minus, as negating the unsigned sum would wrap. A 10-byte
    // record ending in CRLF moves the rest by -12.
    shiftAfter(static_cast<std::size_t>(id - 1), -static_cast<std::int64_t>(e.length + e.eol),
               -static_cast<std::int64_t>(lines));
}

}  // namespace formats::text
