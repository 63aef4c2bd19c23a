// A new table of a directory built aside: its files are made in a staging directory inside the
// database's directory (the same file system, and the files' final names, which the formats
// write into their headers and schemas) and renamed into place once every row is in. The staged
// files have an undo journal of the staging directory's own, so that a refused batch leaves no
// rows; the directory's journal covers the swap: a failure, a cancel or a killed process before
// the end gives back the old table's files byte for byte and leaves none of the new one.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "db/core/errors.h"
#include "db/drivers/local/format_errors.h"
#include "db/drivers/local/local_connection.h"
#include "db/drivers/local/value_coercion.h"
#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/table_files.h"

namespace db::local {

namespace {

constexpr const char* kStagePrefix = ".tabulark-build-";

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

// Deletes a staging directory and the entries directly in it, which are files of its own: nothing
// below is followed (a link is removed, never its target), nothing else is touched.
void removeStage(const std::string& stage) {
    const int fd = ::open(stage.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    for (const std::string& name : entriesOf(stage)) ::unlinkat(fd, name.c_str(), 0);
    ::close(fd);
    ::rmdir(stage.c_str());
}

}  // namespace

class LocalTableBuild : public TableBuild {
public:
    LocalTableBuild(LocalConnection& c, const std::string& table, const std::vector<TFieldDef>& fields)
        : c_(c), file_(c.directory_.newTableFileName(table)), replaced_(c.directory_.resolve(table)) {
        static std::atomic<int> builds{0};
        stage_ = c_.directory_.filePath(kStagePrefix + std::to_string(::getpid()) + "-" + std::to_string(++builds));
        // The new table's file name is free, or it is the file of the table being replaced.
        if (const auto taken = c_.directory_.resolve(file_); taken && taken != replaced_)
            throw EDatabaseError("table " + *taken + " already exists");
        own_ = !c_.journal_.active() && !c_.inTransaction();
        c_.beginWrite();
        try {
            if (::mkdir(stage_.c_str(), 0777) != 0) throw SystemError("Cannot create " + stage_, errno);
            stageJournal_ = std::make_unique<UndoJournal>(stage_);
            stageJournal_->begin();
            formats::JournalScope scope(stageJournal_.get());
            asDatabaseError([&] {
                formats::createTable(staged(), fields, c_.codePages_.createOptions(file_));
                staged_ = formats::openTable(staged(), c_.codePages_.openOptions(file_));
                return 0;
            });
        } catch (...) {
            discard();
            throw;
        }
    }
    ~LocalTableBuild() override {
        if (!finished_) discard();
    }

    void appendRows(const std::vector<std::string>& fieldNames, const std::vector<Row>& rows) override {
        std::vector<Row> mapped = LocalConnection::coerceRows(*staged_, file_, fieldNames, rows, nullptr);
        // Each batch is all or nothing within the build, so that a refused one leaves no rows.
        formats::JournalScope scope(stageJournal_.get());
        stageJournal_->savepoint(1);
        try {
            asDatabaseError([&] { return staged_->appendRecords(mapped); });
        } catch (...) {
            stageJournal_->rollbackTo(1);
            stageJournal_->release(1);
            // The files went back under the open table, which would take that for another
            // program's change and refuse the next batch: it reads them afresh.
            staged_.reset();
            staged_ = asDatabaseError([&] { return formats::openTable(staged(), c_.codePages_.openOptions(file_)); });
            throw;
        }
        stageJournal_->release(1);
    }

    void finish() override {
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
    std::unique_ptr<formats::TableFile> staged_;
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
