// Datasets: a TQuery or TTable open on a database keeps only a window of rows around what is
// being looked at, a current record and a state (browse, edit, insert). Edits of a live result
// go back through the driver by each row's key.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/core/driver.h"
#include "db/core/session.h"
#include "db/core/strings.h"

namespace db {

enum TDataSetState : std::uint8_t { dsInactive, dsBrowse, dsEdit, dsInsert };

// What observers (a data source, a grid) are told.
enum class DataEvent {
    Opened,
    Closed,
    StateChanged,   // browse, edit, insert
    Scrolled,       // the current record moved
    FieldChanged,   // a field of the record being edited changed
    DataChanged,    // rows changed or were reloaded: every cached row may differ
};

class TDataSet;

class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    virtual void dataSetEvent(TDataSet& dataSet, DataEvent event) = 0;
};

class TField {
public:
    TField(TDataSet& dataSet, int index) : dataSet_(&dataSet), index_(index) {}
    const TFieldDef& Def() const;
    const std::string& FieldName() const { return Def().Name; }
    TFieldType DataType() const { return Def().DataType; }
    int Index() const { return index_; }

    // The value in the current record (the edit buffer while editing or inserting).
    const Value& AsValue() const;
    bool IsNull() const { return AsValue().isNull(); }
    std::int64_t AsInteger() const { return AsValue().AsInteger(); }
    double AsFloat() const { return AsValue().AsFloat(); }
    bool AsBoolean() const { return AsValue().AsBoolean(); }
    std::string AsString() const { return AsValue().AsString(); }
    // Only in edit or insert state.
    void SetValue(Value value);
    void Clear() { SetValue(Value()); }

private:
    TDataSet* dataSet_;
    int index_;
};

class TDataSet {
public:
    TDataSet();
    virtual ~TDataSet();
    TDataSet(const TDataSet&) = delete;
    TDataSet& operator=(const TDataSet&) = delete;

    // The session whose databases this dataset uses (the default session unless set).
    void SetSession(TSession* session) { session_ = session; }
    TSession& Session() const { return *session_; }
    const std::string& DatabaseName() const { return databaseName_; }
    // Fails on an open dataset.
    void SetDatabaseName(const std::string& name);
    // The database of an open dataset; null while it is closed.
    TDatabase* Database() const { return active_ ? database_ : nullptr; }

    void Open();
    void Close();
    bool Active() const { return active_; }
    void SetActive(bool active) { active ? Open() : Close(); }
    TDataSetState State() const { return state_; }

    const std::vector<TFieldDef>& FieldDefs() const { return fieldDefs_; }
    void ClearFieldDefs();
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    TField& Fields(int i) { return fields_.at(static_cast<std::size_t>(i)); }
    TField* FindField(const std::string& name);
    TField& FieldByName(const std::string& name);

    // Navigation; RecNo is 1-based, 0 when empty.
    void First();
    void Last();
    void Next();
    void Prior();
    std::int64_t MoveBy(std::int64_t distance);
    void MoveTo(std::int64_t index);  // 0-based
    std::int64_t RecNo() const { return current_ + 1; }
    bool Bof() const { return bof_; }
    bool Eof() const { return eof_; }
    bool IsEmpty();
    // The number of rows (counting them on first use, and the row being inserted).
    std::int64_t RecordCount();
    // Rows known to exist so far without counting; and whether that is all of them.
    std::int64_t FetchedCount() const;
    bool AllFetched() const { return knownCount_.has_value(); }
    // Reads ahead so that at least `count` rows are known, or all of them are.
    void FetchUpTo(std::int64_t count);

    // The row at a 0-based position as the grid shows it (the edit buffer for the current row
    // while editing, the new row while inserting); null past the end.
    const Row* RowAt(std::int64_t index);
    // Appends to `rows` up to `count` rows from the 0-based position `first`, as RowAt() gives
    // them, and answers how many: read from the result in one run, past the window of rows kept
    // for the grid, unless a row is being edited or inserted. For readers of every row in order.
    std::size_t ReadRows(std::int64_t first, std::size_t count, std::vector<Row>& rows);
    std::int64_t CurrentIndex() const { return current_; }

    bool CanModify() const;
    void Edit();
    void Insert();   // a new row before the current one
    void Append();   // a new row at the end
    void Post();
    void Cancel();
    void Delete();
    // Whether the row being edited or inserted has been given a value since Edit or Insert.
    bool Modified() const;
    // Reads the rows again, keeping the position where it can.
    void Refresh();

    std::function<void(TDataSet&)> AfterClose;  // on every close, whatever caused it

    void AddObserver(DataSetObserver* observer);
    void RemoveObserver(DataSetObserver* observer);

protected:
    // Opens the result on the database: the statement's or the table's cursor.
    virtual std::unique_ptr<Cursor> OpenCursor(TDatabase& database) = 0;

private:
    friend class TField;
    static constexpr std::int64_t kBlockRows = 128;
    static constexpr std::size_t kMaxBlocks = 64;

    struct Block {
        std::vector<Row> rows;
        std::vector<RowKey> keys;
    };
    const Block* block(std::int64_t blockIndex);
    const RowKey* keyAt(std::int64_t index);
    // Refuses to write over a row that is no longer as it was read: another user changed or
    // deleted it, or its key now names another record (a table file whose records another
    // program renumbered, by a pack or a keyed insert).
    void checkStillAsRead(std::int64_t index, const RowKey& key);
    std::int64_t dataRowCount();  // rows of the cursor, without a pending insert
    void invalidateRows();
    void notify(DataEvent event);
    void setState(TDataSetState state);
    // Leaves edit or insert state before a move or another action: posts a row that was given
    // values, and drops one that was not (an untouched new row must not become an empty record).
    // Answers where a dropped new row stood, or -1.
    std::int64_t checkBrowse(const char* action);
    void checkActive() const;
    void beginInsert(std::int64_t at);
    void moveTo(std::int64_t index);  // MoveTo without telling the observers

    TSession* session_;
    std::string databaseName_;
    TDatabase* database_ = nullptr;
    bool active_ = false;
    TDataSetState state_ = dsInactive;
    std::unique_ptr<Cursor> cursor_;
    std::vector<TFieldDef> fieldDefs_;
    std::vector<TField> fields_;

    std::map<std::int64_t, Block> blocks_;
    std::list<std::int64_t> blockUse_;  // most recently used first
    std::int64_t lastBlockIndex_ = -1;  // the block read last: rows are mostly read in runs
    const Block* lastBlock_ = nullptr;
    std::int64_t fetchedRows_ = 0;      // rows known to exist (a lower bound until the end is known)
    std::optional<std::int64_t> knownCount_;

    std::int64_t current_ = -1;
    bool bof_ = true;
    bool eof_ = true;

    Row editRow_;                // the edit buffer
    std::vector<bool> changed_;  // fields given a value since Edit/Insert
    std::int64_t insertAt_ = -1; // where the new row shows while inserting

    std::vector<DataSetObserver*> observers_;
};

class TQuery : public TDataSet {
public:
    TQuery();
    // Changing the text closes the query first.
    TStrings& SQL() { return sql_; }
    bool RequestLive = false;
    // Runs a statement that returns no rows; answers nothing, sets RowsAffected.
    void ExecSQL();
    std::int64_t RowsAffected() const { return rowsAffected_; }

protected:
    std::unique_ptr<Cursor> OpenCursor(TDatabase& database) override;

private:
    TStrings sql_;
    std::int64_t rowsAffected_ = 0;
};

class TTable : public TDataSet {
public:
    const std::string& TableName() const { return tableName_; }
    // Fails on an open table.
    void SetTableName(const std::string& name);

protected:
    std::unique_ptr<Cursor> OpenCursor(TDatabase& database) override;

private:
    std::string tableName_;
};

}  // namespace db
