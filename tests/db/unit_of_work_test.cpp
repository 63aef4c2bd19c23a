// The clean-up helpers: which steps of a unit run on each path and which error the caller hears;
// scope guards on the normal and the failure path; an owned descriptor closed when it goes.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "db/core/unit_of_work.h"
#include "types/scope_guard.h"
#include "types/unique_fd.h"

namespace {

// Runs a unit whose steps note themselves; `fail` names the step that throws ("work", "commit",
// "rollback", "begin"). Answers the steps that ran and, after '!', the error the caller heard.
std::string runUnit(const std::string& fail) {
    std::string ran;
    const auto step = [&](const char* name) {
        ran += name;
        ran += ' ';
        if (fail == name) throw std::runtime_error(std::string(name) + " failed");
    };
    try {
        db::RunAsUnit(db::UnitSteps{[&] { step("begin"); }, [&] { step("commit"); }, [&] { step("rollback"); }},
                      [&] { step("work"); });
    } catch (const std::exception& e) {
        ran += std::string("! ") + e.what();
    }
    return ran;
}

}  // namespace

TEST(UnitOfWork, CommitsWholeOrGivesBackAndTheCallerHearsWhy) {
    EXPECT_EQ(runUnit(""), "begin work commit ");
    EXPECT_EQ(runUnit("begin"), "begin ! begin failed");
    EXPECT_EQ(runUnit("work"), "begin work rollback ! work failed");
    // A unit whose commit failed is not whole: it is given back too.
    EXPECT_EQ(runUnit("commit"), "begin work commit rollback ! commit failed");
    EXPECT_EQ(runUnit("rollback"), "begin work commit ");  // nothing failed: no rollback ran
    // A rollback that fails says so in place of the work's error.
    std::string ran;
    try {
        db::RunAsUnit(db::UnitSteps{[] {}, [] {}, [] { throw std::runtime_error("not given back"); }},
                      [] { throw std::runtime_error("work failed"); });
    } catch (const std::exception& e) {
        ran = e.what();
    }
    EXPECT_EQ(ran, "not given back");
    EXPECT_EQ(db::RunAsUnit(db::UnitSteps{[] {}, [] {}, [] {}}, [] { return 42; }), 42);
}

TEST(ScopeGuards, RunOnTheirPathsAndNeverHideTheErrorThatUnwinds) {
    int cleaned = 0, undone = 0;
    {
        db::ScopeExit exit([&] { ++cleaned; });
        db::ScopeFail fail([&] { ++undone; });
    }
    EXPECT_EQ(cleaned, 1);
    EXPECT_EQ(undone, 0);
    try {
        db::ScopeExit exit([&] {
            ++cleaned;
            throw std::runtime_error("clean-up failed");
        });
        db::ScopeFail fail([&] {
            ++undone;
            throw std::runtime_error("undo failed");
        });
        throw std::runtime_error("step failed");
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "step failed");
    }
    EXPECT_EQ(cleaned, 2);
    EXPECT_EQ(undone, 1);
    // On the normal path a failing clean-up is heard; a dismissed one does not run.
    EXPECT_THROW(
        {
            db::ScopeExit exit([] { throw std::runtime_error("clean-up failed"); });
        },
        std::runtime_error);
    {
        db::ScopeExit exit([&] { ++cleaned; });
        exit.dismiss();
    }
    EXPECT_EQ(cleaned, 2);
}

TEST(UniqueFd, ClosesWhatItOwnsAndNothingItGaveUp) {
    int kept = -1, closed = -1;
    {
        db::UniqueFd owned(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        db::UniqueFd released(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(owned.valid());
        closed = owned.get();
        db::UniqueFd moved(std::move(owned));
        EXPECT_FALSE(owned.valid());
        EXPECT_EQ(moved.get(), closed);
        kept = released.release();
    }
    EXPECT_EQ(::fcntl(closed, F_GETFD), -1);
    EXPECT_NE(::fcntl(kept, F_GETFD), -1);
    ::close(kept);
}
