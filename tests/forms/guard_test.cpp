// The guard around every handler, the hourglass, and the file dialogs' filters.
#include <QApplication>
#include <stdexcept>

#include "db/core/errors.h"
#include "forms/common/abort.h"
#include "forms/common/dialogs.h"
#include "forms/common/guard.h"
#include "forms/common/hourglass.h"
#include "forms_fixture.h"

using namespace formstest;
using namespace forms;

// The tests make handlers and scopes fail, then check what is left: the counter, the errors that
// the fixture's script recorded and the application's override cursor. The filter test needs no
// window and compares strings from a table.
TEST_F(WindowTest, TheGuardShowsErrorsDropsAbortsAndKeepsWhatWasDone) {
    int steps = 0;
    Guarded([&] {
        ++steps;
        throw db::EDatabaseError("Unknown database alias: NOPE");
    });
    Guarded([&] {
        ++steps;
        Abort();
    });
    Guarded([&] {
        ++steps;
        throw 42;
    });
    auto slot = guarded([&](int by) {
        steps += by;
        throw std::runtime_error("the disk is full");
    });
    slot(10);
    // 1 + 1 + 1 + 10 = 13: each step is counted before its throw, and the slot passes its argument
    // on to the wrapped lambda.
    EXPECT_EQ(steps, 13);
    // Four throws leave three messages, as Abort adds none. The thrown 42 carries no text, so the
    // general message stands in for it.
    EXPECT_EQ(script->errors, QStringList({"Unknown database alias: NOPE", "An unexpected error occurred.",
                                           "the disk is full"}));
}

TEST_F(WindowTest, TheHourglassComesBackOnEveryPath) {
    Guarded([] {
        THourGlass outer;
        {
            THourGlass inner;
            EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        // The end of the inner scope must not take down the outer one's cursor.
        EXPECT_NE(QApplication::overrideCursor(), nullptr);
        throw db::EDatabaseError("failed while busy");
    });
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(script->errors.size(), 1);
}

TEST(QtNameFilters, TranslatesBarSeparatedPairs) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In the second row "*.db;*.dbf" becomes "(*.db *.dbf)", and the blanks before a bar or at the
    // end are dropped.
    const Case cases[] = {
        {"Text Files|*.txt|All Files|*.*|SQL Files|*.sql", "Text Files (*.txt);;All Files (*.*);;SQL Files (*.sql)"},
        {"Paradox Files/DBase |*.db;*.dbf|Text Files|*.txt ", "Paradox Files/DBase (*.db *.dbf);;Text Files (*.txt)"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(QtNameFilters(c.in), QString(c.out)) << c.in;
}
