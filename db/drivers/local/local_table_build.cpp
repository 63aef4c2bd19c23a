// A new table of a directory built aside: its files are made in a staging directory inside the
// database's directory (the same file system, and the files' final names, which the formats
// write into their headers and schemas) and renamed into place once every row is in. The staged
// files have an undo journal of the staging directory's own, so that a refused batch leaves no
// rows; the directory's journal covers the swap: a failure, a cancel or a killed process before
// the end gives back the old table's files byte for byte and leaves none of the new one.
// A dBASE table whose text fields have no declared length is made at the first rows, with
// character fields as wide as their values (text_field_width.h); values wider than that later
// make it again, wider, from the records staged so far.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "db/core/errors.h"
#include "db/core/strings.h"
#include "db/core/unit_of_work.h"
#include "db/drivers/local/format_errors.h"
#include "db/drivers/local/local_connection.h"
#include "db/drivers/local/text_field_width.h"
#include "db/drivers/local/value_coercion.h"
#include "types/scope_guard.h"
#include "types/unique_fd.h"
#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/table_files.h"

namespace db::local {

namespace {

constexpr const char* kStagePrefix = ".tabulark-build-";
// Where a staged table is made again with wider fields: a directory inside the stage, named as
// the stage's own files are, so that it never moves into the database's directory.
constexpr const char* kRelayoutDir = ".tabulark-relayout";
// Records copied at a time when a staged table is made again.
constexpr std::size_t kRelayoutRows = 5000;

std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
}

// The staging journal's own files (the journal, files it moved aside), which never move into the
// database's directory.
bool isJournalFile(const std::string& name) { return name.rfind(".tabulark-", 0) == 0; }

// Deletes a staging directory and the entries directly in it, which are files of its own, and
// the directory of a table being made again inside it: nothing else below is followed (a link
// is removed, never its target), nothing else is touched.
void removeStage(const std::string& stage, bool withRelayout = true) {
    {
        const UniqueFd fd(::open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid()) return;
        if (withRelayout) removeStage(stage + "/" + kRelayoutDir, false);
        for (const std::string& name : entriesOf(stage)) ::unlinkat(fd.get(), name.c_str(), 0);
    }
    ::rmdir(stage.c_str());
}

}  // namespace

class LocalTableBuild : public TableBuild {
public:
    LocalTableBuild(LocalConnection& c, const std::string& table, const std::vector<TFieldDef>& fields)
        : c_(c), file_(c.directory_.newTableFileName(table)), replaced_(c.directory_.resolve(table)), layout_(fields) {
        static std::atomic<int> builds{0};
        stage_ = c_.directory_.filePath(kStagePrefix + std::to_string(::getpid()) + "-" + std::to_string(++builds));
        // The new table's file name is free, or it is the file of the table being replaced.
        if (const auto taken = c_.directory_.resolve(file_); taken && taken != replaced_)
            throw EDatabaseError("table " + *taken + " already exists");
        own_ = !c_.journal_.active() && !c_.inTransaction();
        c_.beginWrite();
        ScopeFail notBuilt([this] { discard(); });
        if (::mkdir(stage_.c_str(), 0777) != 0) throw SystemError("Cannot create " + stage_, errno);
        stageJournal_ = std::make_unique<UndoJournal>(stage_);
        stageJournal_->begin();
        sized_ = TextFieldsSizedByValues(file_, fields);
        // Text fields sized by their values wait for the first rows.
        if (sized_.empty()) create();
    }
    ~LocalTableBuild() override {
        if (!finished_) discard();
    }

    void appendRows(const std::vector<std::string>& fieldNames, const std::vector<Row>& rows) override {
        if (!sized_.empty()) fitTextFields(fieldNames, rows);
        std::vector<Row> mapped = LocalConnection::coerceRows(*staged_, file_, fieldNames, rows, nullptr);
        // Each batch is all or nothing within the build, so that a refused one leaves no rows.
        formats::JournalScope scope(stageJournal_.get());
        RunAsUnit(UnitSteps{[this] { stageJournal_->savepoint(1); }, [this] { stageJournal_->release(1); },
                            [this] {
                                stageJournal_->rollbackTo(1);
                                stageJournal_->release(1);
                                // The files went back under the open table, which would take that
                                // for another program's change and refuse the next batch: it reads
                                // them afresh.
                                staged_.reset();
                                staged_ = asDatabaseError(
                                    [&] { return formats::openTable(staged(), c_.codePages_.openOptions(file_)); });
                            }},
                  [&] { asDatabaseError([&] { return staged_->appendRecords(mapped); }); });
    }

    void finish() override {
        if (!staged_) create();  // no rows: the text fields stay memo fields
        staged_.reset();
        // The staged files made durable; the staging journal is done with.
        stageJournal_->commit();
        stageJournal_.reset();
        {
            formats::JournalScope scope(&c_.journal_);
            c_.stopRunningReaders();
            if (replaced_) {
                c_.detach(*replaced_);
                c_.journal_.crashPoint();
                asDatabaseError([&] {
                    formats::dropTable(c_.directory_.filePath(*replaced_));
                    return 0;
                });
            }
            if (c_.table(file_)) c_.detach(file_);
            for (const std::string& name : entriesOf(stage_)) {
                if (isJournalFile(name)) continue;
                const std::string target = c_.directory_.filePath(name);
                // A file of that name that is no part of the old table is never overwritten.
                if (formats::fileExists(target))
                    throw EDatabaseError("Cannot move " + name + " into " + c_.directory_.path() + ": a file of that name is there");
                c_.journal_.crashPoint();
                c_.journal_.beforeCreate(target);
                if (::rename((stage_ + "/" + name).c_str(), target.c_str()) != 0)
                    throw SystemError("Cannot move " + name + " into " + c_.directory_.path(), errno);
            }
        }
        removeStage(stage_);
        c_.journal_.crashPoint();
        if (own_) c_.commitWrites();
        finished_ = true;
    }

private:
    std::string staged() const { return stage_ + "/" + file_; }

    // Makes the staged table with the fields of layout_.
    void create() {
        formats::JournalScope scope(stageJournal_.get());
        asDatabaseError([&] {
            formats::createTable(staged(), layout_, c_.codePages_.createOptions(file_));
            staged_ = formats::openTable(staged(), c_.codePages_.openOptions(file_));
            return 0;
        });
    }

    // Gives each text field sized by its values a width that every row's value fits (the
    // table is made at the first rows, made again when a value outgrows its field).
    void fitTextFields(const std::vector<std::string>& fieldNames, const std::vector<Row>& rows) {
        std::vector<TFieldDef> wanted = layout_;
        bool changed = false;
        for (std::size_t f : sized_) {
            const auto at = std::find_if(fieldNames.begin(), fieldNames.end(),
                                         [&](const std::string& n) { return SameTextAscii(n, layout_[f].Name); });
            if (at == fieldNames.end()) continue;
            const std::size_t column = static_cast<std::size_t>(at - fieldNames.begin());
            int width = !staged_ ? 0 : layout_[f].DataType == ftString ? layout_[f].Size : kNeedsMemo;
            int needed = 1;
            for (const Row& row : rows) {
                const int need = column < row.size() ? CharacterWidthNeeded(row[column]) : 0;
                if (need == kNeedsMemo) {
                    needed = kNeedsMemo;
                    break;
                }
                needed = std::max(needed, need);
            }
            const int fitted = WidenedWidth(width, needed);
            if (staged_ && fitted == width) continue;
            wanted[f].DataType = fitted == kNeedsMemo ? ftMemo : ftString;
            wanted[f].Size = fitted == kNeedsMemo ? 0 : static_cast<std::uint16_t>(fitted);
            changed = true;
        }
        if (!staged_) {
            layout_ = std::move(wanted);
            create();
        } else if (changed) {
            relayout(std::move(wanted));
        }
    }

    // Makes the staged table again with other fields, its records so far copied into it. The
    // new table is made in a directory of its own inside the stage and moved over the old one;
    // a failure on the way leaves the stage to be thrown away, as any failed build does.
    void relayout(std::vector<TFieldDef> fields) {
        const std::string dir = stage_ + "/" + kRelayoutDir;
        const std::string path = dir + "/" + file_;
        staged_.reset();
        try {
            if (::mkdir(dir.c_str(), 0777) != 0) throw SystemError("Cannot create " + dir, errno);
            // Nothing of the stage needs the journal here: a failure throws the whole stage away.
            formats::JournalScope none(nullptr);
            asDatabaseError([&] {
                formats::createTable(path, fields, c_.codePages_.createOptions(file_));
                auto from = formats::openTable(staged(), c_.codePages_.openOptions(file_));
                auto to = formats::openTable(path, c_.codePages_.openOptions(file_));
                auto reader = from->reader();
                std::vector<Row> rows;
                Row row;
                formats::RecordId id = 0;
                const auto flush = [&] {
                    to->appendRecords(rows);
                    rows.clear();
                };
                while (reader->next(row, id)) {
                    rows.push_back(row);
                    if (rows.size() == kRelayoutRows) flush();
                }
                if (!rows.empty()) flush();
                return 0;
            });
            {
                formats::JournalScope scope(stageJournal_.get());
                asDatabaseError([&] {
                    formats::dropTable(staged());
                    return 0;
                });
                for (const std::string& name : entriesOf(dir)) {
                    stageJournal_->beforeCreate(stage_ + "/" + name);
                    if (::rename((dir + "/" + name).c_str(), (stage_ + "/" + name).c_str()) != 0)
                        throw SystemError("Cannot move " + name + " into " + stage_, errno);
                }
            }
            ::rmdir(dir.c_str());
        } catch (...) {
            removeStage(dir, false);
            throw;
        }
        layout_ = std::move(fields);
        staged_ = asDatabaseError([&] { return formats::openTable(staged(), c_.codePages_.openOptions(file_)); });
    }

    // From a failure path or a destructor: the error that brought us here is the one the caller
    // hears. Outside a transaction the journal gives everything back; inside one the staged files
    // go now (they are noted as created, so the transaction's rollback has nothing more to do).
    void discard() noexcept {
        staged_.reset();
        stageJournal_.reset();
        try {
            if (own_) c_.rollbackWrites();
        } catch (...) {
        }
        removeStage(stage_);
    }

    LocalConnection& c_;
    std::string file_;                     // the new table's file name
    std::optional<std::string> replaced_;  // the file of the table it replaces
    std::string stage_;
    std::unique_ptr<UndoJournal> stageJournal_;  // covers the staged files until the swap
    std::unique_ptr<formats::TableFile> staged_;  // null until the first rows when fields wait for them
    std::vector<TFieldDef> layout_;               // the staged table's fields
    std::vector<std::size_t> sized_;              // the text fields sized by their values
    bool own_ = false;
    bool finished_ = false;
};

std::unique_ptr<TableBuild> LocalConnection::buildTable(const std::string& table, const std::vector<TFieldDef>& fields) {
    forgetVanished();
    return std::make_unique<LocalTableBuild>(*this, table, fields);
}

void LocalConnection::removeStaleStages() {
    // The directory's journal has given back what a killed build moved into place; its staging
    // directory, with whatever it staged, goes once its process is gone.
    for (const std::string& name : entriesOf(directory_.path())) {
        if (name.rfind(kStagePrefix, 0) != 0) continue;
        const long pid = std::atol(name.c_str() + std::strlen(kStagePrefix));
        if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            removeStage(directory_.filePath(name));
    }
}

}  // namespace db::local
