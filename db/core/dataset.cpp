/*
 * Gives random access and editing over a driver's cursor by caching rows in blocks of 128 and
 * laying one edit buffer over them. Reads go through RowAt(), which puts the buffer in place of
 * the edited row or slips it in as a new one, then through block(), which fetches from the cursor.
 * Moves and edits first call checkBrowse(), which posts or drops a pending row. Changes are
 * written by row key after the row is compared with what was read. Observers are told through
 * notify(). TQuery and TTable supply only the cursor.
 */
#include "db/core/dataset.h"

#include <algorithm>

#include "db/core/errors.h"

namespace db {

namespace {

const char* kChangedByAnother = "Record not found: another user changed or deleted it.";

// Values as equal as a second read gives them (a NaN is the same NaN).
bool sameValues(const Row& a, const Row& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        // NaN is unequal to itself, so without this a row holding one would always look changed
        // and could not be posted or deleted.
        const bool bothNaN = a[i].kind() == Value::Kind::Float && b[i].kind() == Value::Kind::Float &&
                             a[i].floatValue() != a[i].floatValue() && b[i].floatValue() != b[i].floatValue();
        if (!bothNaN) return false;
    }
    return true;
}

}  // namespace

// ---- TField ----

const TFieldDef& TField::Def() const { return dataSet_->fieldDefs_.at(static_cast<std::size_t>(index_)); }

const Value& TField::AsValue() const {
    // The method returns a reference, so the null value has to outlive the call.
    static const Value null;
    TDataSet& ds = *dataSet_;
    // While a row is being edited or inserted, its fields are read from the buffer, so a value
    // just set is seen before Post().
    if (ds.state_ == dsEdit || ds.state_ == dsInsert) return ds.editRow_.at(static_cast<std::size_t>(index_));
    if (!ds.active_ || ds.current_ < 0) return null;
    const Row* row = ds.RowAt(ds.current_);
    return row ? row->at(static_cast<std::size_t>(index_)) : null;
}

void TField::SetValue(Value value) {
    TDataSet& ds = *dataSet_;
    if (ds.state_ != dsEdit && ds.state_ != dsInsert)
        throw EDatabaseError("Dataset not in edit or insert mode: cannot set the field " + FieldName());
    ds.editRow_.at(static_cast<std::size_t>(index_)) = std::move(value);
    // Marked even if the new value equals the old one. Modified() reads these flags, and Post()
    // hands them to the cursor with the row.
    ds.changed_.at(static_cast<std::size_t>(index_)) = true;
    ds.notify(DataEvent::FieldChanged);
}

// ---- TDataSet: opening and closing ----

TDataSet::TDataSet() : session_(&TSession::Default()) {}
// Destruction does not go through Close(), so neither AfterClose nor the observers are called.
TDataSet::~TDataSet() = default;

void TDataSet::SetDatabaseName(const std::string& name) {
    if (active_) throw EDatabaseError("Cannot change the database of an open dataset");
    databaseName_ = name;
}

void TDataSet::checkActive() const {
    if (!active_) throw EDatabaseError("Cannot perform this operation on a closed dataset");
}

void TDataSet::Open() {
    if (active_) return;
    TDatabase& database = session_->OpenDatabase(databaseName_);
    // No member is touched until the cursor exists, so a failure to open leaves the dataset closed
    // as it was.
    auto cursor = OpenCursor(database);
    cursor_ = std::move(cursor);
    database_ = &database;
    fieldDefs_ = cursor_->fields();
    // Fields are rebuilt on each opening; a TField pointer or reference kept from before a Close()
    // is no longer valid.
    fields_.clear();
    for (int i = 0; i < static_cast<int>(fieldDefs_.size()); ++i) fields_.emplace_back(*this, i);
    invalidateRows();
    // Has to precede the RowAt(0) below, which answers null on an inactive dataset. That call also
    // reads the first block.
    active_ = true;
    state_ = dsBrowse;
    current_ = -1;
    bof_ = true;
    eof_ = true;
    if (RowAt(0)) {
        current_ = 0;
        eof_ = false;
    }
    notify(DataEvent::Opened);
}

void TDataSet::Close() {
    if (!active_) return;
    cursor_.reset();
    database_ = nullptr;
    active_ = false;
    state_ = dsInactive;
    current_ = -1;
    bof_ = eof_ = true;
    editRow_.clear();
    changed_.clear();
    insertAt_ = -1;
    invalidateRows();
    fields_.clear();
    notify(DataEvent::Closed);
    // Comes last, when the dataset is fully closed, so the handler may open it again. fieldDefs_
    // is kept until ClearFieldDefs() or the next Open().
    if (AfterClose) AfterClose(*this);
}

void TDataSet::ClearFieldDefs() {
    // Open fields look up their definitions here by index, so the list must stay while the dataset
    // is active.
    if (!active_) fieldDefs_.clear();
}

TField* TDataSet::FindField(const std::string& name) {
    for (auto& f : fields_)
        if (SameTextAscii(f.FieldName(), name)) return &f;
    return nullptr;
}

TField& TDataSet::FieldByName(const std::string& name) {
    if (TField* f = FindField(name)) return *f;
    throw EDatabaseError("Field '" + name + "' not found");
}

// ---- rows ----

void TDataSet::invalidateRows() {
    // lastBlock_ points into blocks_ and must be dropped together with it.
    lastBlockIndex_ = -1;
    lastBlock_ = nullptr;
    blocks_.clear();
    blockUse_.clear();
    fetchedRows_ = 0;
    knownCount_.reset();
}

// Answers from the block used last, then from the cache, and only then from the cursor. The
// pointer holds until the block is evicted or invalidateRows() runs.
const TDataSet::Block* TDataSet::block(std::int64_t blockIndex) {
    // The use list needs no update on this path, because the block used last is already at its
    // front.
    if (blockIndex == lastBlockIndex_ && lastBlock_) return lastBlock_;
    auto it = blocks_.find(blockIndex);
    if (it != blocks_.end()) {
        blockUse_.remove(blockIndex);
        blockUse_.push_front(blockIndex);
        lastBlockIndex_ = blockIndex;
        lastBlock_ = &it->second;
        return lastBlock_;
    }
    if (!cursor_) return nullptr;
    std::int64_t first = blockIndex * kBlockRows;
    // Once the end is known, a block past it costs no read.
    if (knownCount_ && first >= *knownCount_) return nullptr;
    Block b;
    // Keys are fetched only for a live cursor. Otherwise keys stays empty and keyAt() answers
    // null.
    std::size_t n = cursor_->read(first, kBlockRows, b.rows, cursor_->isLive() ? &b.keys : nullptr);
    if (n < static_cast<std::size_t>(kBlockRows)) knownCount_ = first + static_cast<std::int64_t>(n);
    fetchedRows_ = std::max(fetchedRows_, first + static_cast<std::int64_t>(n));
    if (n == 0) return nullptr;
    // Makes room before adding, so at most 64 blocks, or 8192 rows, are held. Row pointers into
    // the evicted block become invalid.
    if (blocks_.size() >= kMaxBlocks) {
        blocks_.erase(blockUse_.back());
        blockUse_.pop_back();
    }
    blockUse_.push_front(blockIndex);
    lastBlockIndex_ = blockIndex;
    // A std::map keeps its elements in place, so this pointer survives the adding and removing of
    // other blocks.
    lastBlock_ = &blocks_.emplace(blockIndex, std::move(b)).first->second;
    return lastBlock_;
}

const Row* TDataSet::RowAt(std::int64_t index) {
    if (!active_ || index < 0) return nullptr;
    if (state_ == dsInsert) {
        if (index == insertAt_) return &editRow_;
        // Rows below the new one show one place further down. With insertAt_ = 3, index 3 is the
        // buffer, index 4 is cursor row 3 and index 2 is unchanged.
        if (index > insertAt_) --index;
    } else if (state_ == dsEdit && index == current_) {
        return &editRow_;
    }
    const Block* b = block(index / kBlockRows);
    std::size_t offset = static_cast<std::size_t>(index % kBlockRows);
    if (!b || offset >= b->rows.size()) return nullptr;
    return &b->rows[offset];
}

std::size_t TDataSet::ReadRows(std::int64_t first, std::size_t count, std::vector<Row>& rows) {
    if (!active_ || first < 0 || count == 0) return 0;
    if (state_ == dsEdit || state_ == dsInsert) {
        std::size_t n = 0;
        // RowAt() puts the edit buffer where it shows. Each row is copied at once, before the next
        // call can evict the block it points into.
        for (const Row* row; n < count && (row = RowAt(first + static_cast<std::int64_t>(n))); ++n) rows.push_back(*row);
        return n;
    }
    return cursor_->read(first, count, rows, nullptr);
}

const RowKey* TDataSet::keyAt(std::int64_t index) {
    const Block* b = block(index / kBlockRows);
    // An index of -1, meaning no current row, gives the remainder -1, which turns into a huge
    // offset and so ends in null below.
    std::size_t offset = static_cast<std::size_t>(index % kBlockRows);
    if (!b || offset >= b->keys.size()) return nullptr;
    return &b->keys[offset];
}

void TDataSet::checkStillAsRead(std::int64_t index, const RowKey& key) {
    const Block* b = block(index / kBlockRows);
    const std::size_t offset = static_cast<std::size_t>(index % kBlockRows);
    if (!b || offset >= b->rows.size()) return;
    Row now;
    // Compares with the cached row, not the edit buffer, which differs on purpose. A difference in
    // any column counts, not just in those being written.
    if (!cursor_->fetchRow(key, now) || !sameValues(now, b->rows[offset])) throw EDatabaseError(kChangedByAnother);
}

std::int64_t TDataSet::dataRowCount() {
    if (!knownCount_) knownCount_ = cursor_->rowCount();
    // Once the total is known, FetchedCount() reports all of it.
    fetchedRows_ = *knownCount_;
    return *knownCount_;
}

std::int64_t TDataSet::RecordCount() {
    if (!active_) return 0;
    return dataRowCount() + (state_ == dsInsert ? 1 : 0);
}

std::int64_t TDataSet::FetchedCount() const { return fetchedRows_ + (state_ == dsInsert ? 1 : 0); }

void TDataSet::FetchUpTo(std::int64_t count) {
    if (!active_) return;
    while (!knownCount_ && fetchedRows_ < count) {
        // fetchedRows_ / kBlockRows is the next unread block: with 128 rows known it is block 1. A
        // full block moves the count on by 128 and a short one sets knownCount_, so the loop ends.
        if (!block(fetchedRows_ / kBlockRows)) break;
    }
}

bool TDataSet::IsEmpty() { return !active_ || !RowAt(0); }

// ---- navigation ----

std::int64_t TDataSet::checkBrowse(const char*) {
    if (state_ != dsEdit && state_ != dsInsert) return -1;
    // If Post() throws, the exception leaves the caller's action undone and the row still in edit
    // or insert state.
    if (Modified()) {
        Post();
        return -1;
    }
    // Saved first, because Cancel() resets insertAt_.
    const std::int64_t droppedAt = state_ == dsInsert ? insertAt_ : -1;
    Cancel();
    return droppedAt;
}

bool TDataSet::Modified() const {
    // The state has to be tested too: Post() and Cancel() leave changed_ as it was.
    return (state_ == dsEdit || state_ == dsInsert) && std::find(changed_.begin(), changed_.end(), true) != changed_.end();
}

namespace {
// A position counted with a dropped new row at `droppedAt` still in place, counted without it.
std::int64_t withoutDroppedRow(std::int64_t index, std::int64_t droppedAt) {
    // With the dropped row at 3, position 5 becomes 4, while 3 stays 3 and now names the row that
    // followed the new one.
    return droppedAt >= 0 && index > droppedAt ? index - 1 : index;
}
}  // namespace

void TDataSet::MoveTo(std::int64_t index) {
    moveTo(index);
    notify(DataEvent::Scrolled);
}

void TDataSet::moveTo(std::int64_t index) {
    checkActive();
    // The caller counted index with the pending new row in place, so it is corrected once
    // checkBrowse() has dropped that row.
    index = withoutDroppedRow(index, checkBrowse("move"));
    if (!RowAt(0)) {
        current_ = -1;
        bof_ = eof_ = true;
        return;
    }
    bof_ = eof_ = false;
    if (index <= 0) {
        index = 0;
    } else if (!RowAt(index)) {
        index = dataRowCount() - 1;
    }
    current_ = index;
}

// Observers hear of the move once Bof and Eof say where it ended.
void TDataSet::First() {
    moveTo(0);
    // moveTo() clears both flags when there are rows, so this can only be set afterwards.
    bof_ = true;
    notify(DataEvent::Scrolled);
}

void TDataSet::Last() {
    checkActive();
    // Posting can change the number of rows, so the pending row is settled before they are
    // counted.
    checkBrowse("move");
    std::int64_t n = dataRowCount();
    moveTo(n - 1);
    eof_ = true;
    notify(DataEvent::Scrolled);
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

std::int64_t TDataSet::MoveBy(std::int64_t distance) {
    checkActive();
    // A new row dropped on the way out counts as a row passed, as the grid showed it.
    const std::int64_t shownFrom = current_;
    const std::int64_t droppedAt = checkBrowse("move");
    if (current_ < 0) {
        bof_ = eof_ = true;
        return 0;
    }
    // With a new row dropped at 3 and a distance of 1, the shown target 4 becomes row 3, the one
    // after the new row.
    const std::int64_t target = droppedAt >= 0 ? withoutDroppedRow(shownFrom + distance, droppedAt) : current_ + distance;
    // A post may have moved current_, so without a dropped row the distance counts from where the
    // post left it.
    const std::int64_t from = droppedAt >= 0 ? shownFrom : current_;
    // Moving by -5 from row 2 stops at row 0, sets Bof and answers -2, the distance really
    // covered.
    if (target < 0) {
        moveTo(0);
        bof_ = true;
    } else if (!RowAt(target)) {
        moveTo(dataRowCount() - 1);
        eof_ = true;
    } else {
        moveTo(target);
    }
    notify(DataEvent::Scrolled);
    // Puts the dropped row back into the count: landing on row 3 after dropping position 3 counts
    // as 4, so a step of 1 answers 1.
    const std::int64_t shownAt = droppedAt >= 0 && current_ >= droppedAt ? current_ + 1 : current_;
    return shownAt - from;
}

// ---- editing ----

bool TDataSet::CanModify() const { return active_ && cursor_ && cursor_->isLive(); }

void TDataSet::setState(TDataSetState state) {
    state_ = state;
    notify(DataEvent::StateChanged);
}

void TDataSet::Edit() {
    checkActive();
    if (state_ == dsEdit || state_ == dsInsert) return;
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset.");
    const Row* row = RowAt(current_);
    if (!row) {
        // With no row to edit, editing starts a new one, so the state after Edit() can be
        // dsInsert.
        Append();
        return;
    }
    // Copied before the state changes, because in dsEdit RowAt() returns the buffer itself for
    // this position.
    editRow_ = *row;
    changed_.assign(fieldDefs_.size(), false);
    setState(dsEdit);
}

void TDataSet::beginInsert(std::int64_t at) {
    checkActive();
    checkBrowse("insert");
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset.");
    editRow_.assign(fieldDefs_.size(), Value());
    changed_.assign(fieldDefs_.size(), false);
    // Both positions are set before setState(), whose observers may read rows at once and need the
    // new row in its place.
    insertAt_ = at;
    current_ = at;
    bof_ = eof_ = false;
    setState(dsInsert);
    notify(DataEvent::DataChanged);
}

// current_ is -1 in an empty dataset, while the new row needs position 0.
void TDataSet::Insert() { beginInsert(std::max<std::int64_t>(current_, 0)); }

void TDataSet::Append() {
    checkActive();
    // Settled before counting, since a posted row changes the count. With 10 rows the new one then
    // stands at index 10.
    checkBrowse("append");
    beginInsert(dataRowCount());
}

// Does nothing in browse state. If the cursor refuses the write, the state and the buffer are
// still as they were, so the values can be corrected and posted again.
void TDataSet::Post() {
    checkActive();
    if (state_ == dsEdit) {
        const RowKey* key = keyAt(current_);
        if (!key) throw EDatabaseError("The record being edited is no longer there");
        // Copied because the pointer leads into a cached block, which may not outlast later reads.
        RowKey k = *key;
        checkStillAsRead(current_, k);
        cursor_->updateRow(k, editRow_, changed_);
        // Show the row as the database now holds it (defaults, triggers, conversions).
        Row fresh;
        bool refetched = cursor_->fetchRow(k, fresh);
        std::int64_t bi = current_ / kBlockRows;
        auto it = blocks_.find(bi);
        // Only this cached row is replaced. It keeps its position even if its new values would
        // sort elsewhere, and shows the edit buffer if it cannot be fetched again.
        if (it != blocks_.end()) it->second.rows[static_cast<std::size_t>(current_ % kBlockRows)] = refetched ? fresh : editRow_;
        editRow_.clear();
        setState(dsBrowse);
        notify(DataEvent::DataChanged);
    } else if (state_ == dsInsert) {
        cursor_->insertRow(editRow_, changed_);
        std::int64_t at = insertAt_;
        insertAt_ = -1;
        editRow_.clear();
        // The new row may shift any position, so the whole cache and the known count are dropped.
        invalidateRows();
        // Set directly instead of through setState(), so that observers hear of it only once
        // current_ is valid again.
        state_ = dsBrowse;
        // Where the new row stands in the result's order is the database's to say; stay near
        // where it was inserted.
        current_ = at;
        if (!RowAt(current_)) current_ = RowAt(0) ? dataRowCount() - 1 : -1;
        bof_ = eof_ = current_ < 0;
        notify(DataEvent::StateChanged);
        notify(DataEvent::DataChanged);
    }
}

void TDataSet::Cancel() {
    if (state_ == dsEdit) {
        // The cached row was never altered, so dropping the buffer brings the old values back
        // without a read.
        editRow_.clear();
        setState(dsBrowse);
        notify(DataEvent::DataChanged);
    } else if (state_ == dsInsert) {
        std::int64_t at = insertAt_;
        insertAt_ = -1;
        editRow_.clear();
        state_ = dsBrowse;
        // Cancelling an insert at 3 shows the old row 3 again. Cancelling an append to 10 rows
        // finds nothing at 10 and goes to 9, and an empty dataset gets -1.
        current_ = RowAt(at) ? at : (RowAt(0) ? std::max<std::int64_t>(at - 1, 0) : -1);
        bof_ = eof_ = current_ < 0;
        notify(DataEvent::StateChanged);
        notify(DataEvent::DataChanged);
    }
}

void TDataSet::Delete() {
    checkActive();
    if (state_ == dsInsert) {
        // A new row is not in the database yet, so deleting it only drops the buffer.
        Cancel();
        return;
    }
    if (state_ == dsEdit) Cancel();
    if (!CanModify()) throw EDatabaseError("Cannot modify a read-only dataset.");
    const RowKey* key = keyAt(current_);
    if (!key) throw EDatabaseError("Cannot delete: the dataset is empty");
    checkStillAsRead(current_, *key);
    // The key still lies in a cached block here, so the cache may be cleared only after this call.
    cursor_->deleteRow(*key);
    std::int64_t at = current_;
    invalidateRows();
    // The row that followed moves into the gap. After deleting index 9 of 10 rows, the current one
    // is 8.
    current_ = RowAt(at) ? at : (RowAt(0) ? dataRowCount() - 1 : -1);
    bof_ = eof_ = current_ < 0;
    notify(DataEvent::DataChanged);
    notify(DataEvent::Scrolled);
}

void TDataSet::Refresh() {
    checkActive();
    checkBrowse("refresh");
    std::int64_t at = current_;
    // Drops the cached rows but keeps the cursor; the query or table is not opened again here.
    invalidateRows();
    current_ = RowAt(std::max<std::int64_t>(at, 0)) ? std::max<std::int64_t>(at, 0) : (RowAt(0) ? dataRowCount() - 1 : -1);
    bof_ = eof_ = current_ < 0;
    notify(DataEvent::DataChanged);
    notify(DataEvent::Scrolled);
}

// ---- observers ----

void TDataSet::AddObserver(DataSetObserver* observer) { observers_.push_back(observer); }

// Removes every registration of this observer. The list does not own its observers.
void TDataSet::RemoveObserver(DataSetObserver* observer) { std::erase(observers_, observer); }

void TDataSet::notify(DataEvent event) {
    // Iterates over a copy because an observer may add or remove observers while being told. One
    // removed during a round is still called in it, so it must live until the round ends.
    auto copy = observers_;
    for (auto* o : copy) o->dataSetEvent(*this, event);
}

// ---- TQuery ----

TQuery::TQuery() {
    // Capturing this is sound because a dataset cannot be copied, so the list and the query it
    // closes stay together.
    sql_.OnChanging = [this] { Close(); };
}

std::unique_ptr<Cursor> TQuery::OpenCursor(TDatabase& database) {
    std::string text = sql_.Text();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw EDatabaseError("No SQL statement available.");
    ExecResult result = database.connection().execute(text, RequestLive);
    // Stored before the throw below, so a caller that catches ENoResultSet can still read
    // RowsAffected().
    rowsAffected_ = result.rowsAffected;
    if (!result.cursor) throw ENoResultSet();
    // The cursor is a member of a local object, which a plain return would not move.
    return std::move(result.cursor);
}

void TQuery::ExecSQL() {
    // An open result is closed before the statement runs, even if the text then proves to be
    // blank.
    Close();
    std::string text = sql_.Text();
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) throw EDatabaseError("No SQL statement available.");
    TDatabase& database = Session().OpenDatabase(DatabaseName());
    // No live result is requested, whatever RequestLive says, and a cursor that comes back is
    // released with result.
    ExecResult result = database.connection().execute(text, false);
    rowsAffected_ = result.rowsAffected;
}

// ---- TTable ----

void TTable::SetTableName(const std::string& name) {
    if (Active()) throw EDatabaseError("Cannot change the table name of an open table");
    tableName_ = name;
}

std::unique_ptr<Cursor> TTable::OpenCursor(TDatabase& database) {
    if (tableName_.empty()) throw EDatabaseError("No table name is given");
    // The table name goes to the driver as given; an empty one is refused above, before the
    // connection is used.
    return database.connection().openTable(tableName_);
}

}  // namespace db
