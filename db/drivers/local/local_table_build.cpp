// A new table of a directory built aside: its files are made in a staging directory inside the
// database's directory (the same file system, and the files' final names, which the formats
// write into their headers and schemas) and renamed into place once every row is in. The whole
// build is one journaled unit: a failure, a cancel or a killed process before its end gives back
// the old table's files byte for byte and leaves none of the new one.
#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "db/core/errors.h"
#include "db/drivers/local/local_connection.h"
#include "db/drivers/local/value_coercion.h"
#include "formats/common/file_io.h"
#include "formats/common/format_error.h"
#include "formats/table_files.h"

namespace db::local {

namespace {

constexpr const char* kStagePrefix = ".tabulark-build-";

template <class F>
auto asDatabaseError(F f) -> decltype(f()) {
    try {
        return f();
    } catch (const formats::FormatError& e) {
        throw EDatabaseError(e.what());
    } catch (const CoercionError& e) {
        throw EDatabaseError(e.what());
    }
}

std::vector<std::string> entriesOf(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
        ::closedir(d);
    }
    return names;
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
            if (::mkdir(stage_.c_str(), 0777) != 0)
                throw EDatabaseError("Cannot create " + stage_ + ": " + std::strerror(errno));
            formats::JournalScope scope(&c_.journal_);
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
        formats::JournalScope scope(&c_.journal_);
        c_.journal_.savepoint(1);
        try {
            asDatabaseError([&] { return staged_->appendRecords(mapped); });
        } catch (...) {
            c_.journal_.rollbackTo(1);
            c_.journal_.release(1);
            throw;
        }
        c_.journal_.release(1);
    }

    void finish() override {
        staged_.reset();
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
                const std::string target = c_.directory_.filePath(name);
                // A file of that name that is no part of the old table is never overwritten.
                if (formats::fileExists(target))
                    throw EDatabaseError("Cannot move " + name + " into " + c_.directory_.path() + ": a file of that name is there");
                c_.journal_.crashPoint();
                c_.journal_.beforeCreate(target);
                if (::rename((stage_ + "/" + name).c_str(), target.c_str()) != 0)
                    throw EDatabaseError("Cannot move " + name + " into " + c_.directory_.path() + ": " + std::strerror(errno));
            }
        }
        ::rmdir(stage_.c_str());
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
        try {
            if (own_) c_.rollbackWrites();
        } catch (...) {
        }
        for (const std::string& name : entriesOf(stage_)) ::unlink((stage_ + "/" + name).c_str());
        ::rmdir(stage_.c_str());
    }

    LocalConnection& c_;
    std::string file_;                     // the new table's file name
    std::optional<std::string> replaced_;  // the file of the table it replaces
    std::string stage_;
    std::unique_ptr<formats::TableFile> staged_;
    bool own_ = false;
    bool finished_ = false;
};

std::unique_ptr<TableBuild> LocalConnection::buildTable(const std::string& table, const std::vector<TFieldDef>& fields) {
    forgetVanished();
    return std::make_unique<LocalTableBuild>(*this, table, fields);
}

void LocalConnection::removeStaleStages() {
    // A killed build's files were given back by the journal's recovery; its empty staging
    // directory is left, and goes once its process is gone.
    for (const std::string& name : entriesOf(directory_.path())) {
        if (name.rfind(kStagePrefix, 0) != 0) continue;
        const long pid = std::atol(name.c_str() + std::strlen(kStagePrefix));
        if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            ::rmdir(directory_.filePath(name).c_str());
    }
}

}  // namespace db::local
