// The data page's filter on a PostgreSQL database of the test cluster: the guard reads the
// condition as PostgreSQL reads it, so a ';' that only a nesting comment leaves outside is seen,
// and the statement after it never reaches the server.
#include <QAction>
#include <memory>

#include "browser_fixture.h"
#include "tests/db/pg_fixture.h"
#include "tests/support/temp_dir.h"

using namespace formstest;

namespace {

class PgFilterTest : public BrowserTest {
protected:
    void SetUp() override {
        BrowserTest::SetUp();
        if (IsSkipped()) return;
        pg = std::make_unique<testsupport::PgDatabaseFixture>(
            "CREATE TABLE customer(id int PRIMARY KEY, name text); INSERT INTO customer VALUES (1, 'Ana'), (2, 'Bernd');");
        // The new alias joins the configuration; opening the root lists it in the tree.
        const std::string ini = testsupport::readFile(dir.file("aliases.ini"));
        writeAliases(ini + pg->aliasSection("PGDB", "USER=tabulark\n"));
        select(root());
        doubleClick();
        openTable("PGDB", "customer");
    }
    void TearDown() override {
        BrowserTest::TearDown();
        pg.reset();
    }
    void filter(const QString& text) {
        script->inputAnswers = {text};
        Filtrartabela1(*window)->trigger();
    }

    std::unique_ptr<testsupport::PgDatabaseFixture> pg;
};

}  // namespace

TEST_F(PgFilterTest, ASemicolonOutsideANestedCommentIsRefusedAndTheNextStatementNeverRuns) {
    ASSERT_EQ(dataCaption(), "Data - Records: 2");
    filter(QString("1=1 /* /* */ [ */ ; create table x(a int); -- ]"));
    ASSERT_EQ(script->errors.size(), 1);
    EXPECT_TRUE(script->errors[0].contains("';'")) << script->errors[0].toStdString();
    EXPECT_EQ(pg->psql("SELECT count(*) FROM pg_catalog.pg_tables WHERE tablename = 'x'"), "0\n");
    EXPECT_EQ(lines(window->DataPage().QueryOrigem())[1], " ");
    EXPECT_EQ(dataCaption(), "Data - Records: 2");

    // A ';' that the nesting comment holds is part of the condition.
    script->errors.clear();
    filter(QString("id > 1 /* /* */ ; */"));
    EXPECT_TRUE(script->errors.isEmpty()) << script->errors.join('\n').toStdString();
    EXPECT_EQ(dataCaption(), "Data - Records: 1");
}
