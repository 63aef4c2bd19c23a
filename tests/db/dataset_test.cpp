#include "db/core/dataset.h"

#include <gtest/gtest.h>

#include "db/core/errors.h"
#include "tests/db/db_fixture.h"
#include "tests/db/query_helpers.h"

using testsupport::SqliteAliasFixture;

namespace {

// 100,000 rows made by the sqlite3 shell.
const char* kBig =
    "CREATE TABLE big(id INTEGER PRIMARY KEY, v INTEGER);"
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)"
    " INSERT INTO big SELECT i, i * 2 FROM n;";

struct EventLog : db::DataSetObserver {
    std::vector<db::DataEvent> events;
    void dataSetEvent(db::TDataSet&, db::DataEvent e) override { events.push_back(e); }
};

}  // namespace

TEST(TDataSet, NavigatesALargeResultWithoutReadingItAll) {
    SqliteAliasFixture f(kBig);
    db::TQuery q;
    q.SetSession(&f.session());
    q.SetDatabaseName("TESTDB");
    q.SQL().Add("select * from big");
    q.Open();
    EXPECT_EQ(q.RecNo(), 1);
    EXPECT_FALSE(q.AllFetched());
    EXPECT_LE(q.FetchedCount(), 1000);
    q.Last();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 100000);
    EXPECT_EQ(q.RecordCount(), 100000);
    q.MoveTo(50000);
    EXPECT_EQ(q.FieldByName("v").AsInteger(), 100002);
    q.Prior();
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 50000);
    EXPECT_EQ(q.MoveBy(-1000000), -49999);
    EXPECT_TRUE(q.Bof());
    q.Next();
    EXPECT_EQ(q.FieldByName("id").AsInteger(), 2);
    // A jump backwards and forwards again reads the right rows.
    EXPECT_EQ((*q.RowAt(99999))[0].AsInteger(), 100000);
    EXPECT_EQ((*q.RowAt(3))[0].AsInteger(), 4);
    EXPECT_EQ(q.RowAt(100000), nullptr);
}

TEST(TDataSet, EmptyResultsHaveNoCurrentRecord) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER);");
    db::TQuery q;
    q.SetSession(&f.session());
    q.SetDatabaseName("TESTDB");
    q.SQL().Add("select * from t");
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
    EXPECT_TRUE(q.Bof());
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(q.RecNo(), 0);
    EXPECT_EQ(q.RecordCount(), 0);
    EXPECT_EQ(q.FieldCount(), 1);
    EXPECT_TRUE(q.Fields(0).IsNull());
    q.Last();
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST(TDataSet, AfterCloseRunsOnEveryCloseWhateverCausedIt) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1);");
    db::TQuery q;
    q.SetSession(&f.session());
    q.SetDatabaseName("TESTDB");
    int closes = 0;
    q.AfterClose = [&](db::TDataSet&) { ++closes; };
    q.SQL().Add("select * from t");
    q.Open();
    q.Close();
    EXPECT_EQ(closes, 1);
    q.Close();  // closing a closed query is not a close
    EXPECT_EQ(closes, 1);
    q.Open();
    q.SQL().Set(0, "select a from t");  // changing the text closes an open query
    EXPECT_EQ(closes, 2);
    EXPECT_FALSE(q.Active());
    q.Open();
    q.Open();  // open on an open query does nothing
    EXPECT_THROW(q.SetDatabaseName("OTHER"), db::EDatabaseError);
    q.Close();
    EXPECT_EQ(closes, 3);
}

TEST(TDataSet, EditingStatesAndObserversFollowTheRecord) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER, b TEXT); INSERT INTO t VALUES (1, 'x'), (2, 'y');");
    db::TQuery q;
    q.SetSession(&f.session());
    q.SetDatabaseName("TESTDB");
    q.SQL().Add("select * from t");
    q.RequestLive = true;
    EventLog log;
    q.AddObserver(&log);
    q.Open();
    EXPECT_EQ(q.State(), db::dsBrowse);
    EXPECT_THROW(q.Fields(0).SetValue(db::Value::integer(5)), db::EDatabaseError);
    q.Edit();
    EXPECT_EQ(q.State(), db::dsEdit);
    q.Fields(1).SetValue(db::Value::string("changed"));
    EXPECT_EQ((*q.RowAt(0))[1], db::Value::string("changed"));
    q.Cancel();
    EXPECT_EQ((*q.RowAt(0))[1], db::Value::string("x"));
    q.Insert();
    EXPECT_EQ(q.State(), db::dsInsert);
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_TRUE((*q.RowAt(0))[0].isNull());  // the new row stands before the current one
    EXPECT_EQ((*q.RowAt(1))[0], db::Value::integer(1));
    q.Cancel();
    EXPECT_EQ(q.RecordCount(), 2);
    // Moving away posts the edit.
    q.Edit();
    q.Fields(0).SetValue(db::Value::integer(10));
    q.Next();
    EXPECT_EQ(q.State(), db::dsBrowse);
    EXPECT_EQ(testsupport::Sqlite3(f.dbPath(), "select group_concat(a) from t;"), "10,2\n");
    q.Close();
    q.RemoveObserver(&log);
    EXPECT_EQ(log.events.front(), db::DataEvent::Opened);
    EXPECT_EQ(log.events.back(), db::DataEvent::Closed);
}

// A navigator enables its buttons from Bof and Eof when it hears of a move: they must already
// say where the move ended.
TEST(TDataSet, ObserversOfAMoveSeeBofAndEofAsTheMoveLeftThem) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    db::TQuery q;
    q.SetSession(&f.session());
    q.SetDatabaseName("TESTDB");
    q.SQL().Add("select * from t");
    q.Open();
    struct Seen : db::DataSetObserver {
        std::vector<std::string> at;
        void dataSetEvent(db::TDataSet& ds, db::DataEvent e) override {
            if (e == db::DataEvent::Scrolled)
                at.push_back(std::to_string(ds.RecNo()) + (ds.Bof() ? "B" : "") + (ds.Eof() ? "E" : ""));
        }
    } seen;
    q.AddObserver(&seen);
    q.Last();
    q.First();
    q.Next();
    q.MoveBy(5);
    q.MoveBy(-5);
    q.MoveTo(1);
    q.RemoveObserver(&seen);
    EXPECT_EQ(seen.at, (std::vector<std::string>{"3E", "1B", "2", "3E", "1B", "2"}));
}

// A new row that was never given a value is dropped when the dataset moves off it, so that an
// Insert pressed by mistake does not leave an empty record; the move lands where the rows, as
// shown with the new row among them, said it would. A row given a value is posted.
TEST(TDataSet, AnUntouchedNewRowIsDroppedOnLeavingItAndAChangedOneIsPosted) {
    SqliteAliasFixture f("CREATE TABLE t(a INTEGER); INSERT INTO t VALUES (1), (2), (3);");
    auto query = testsupport::OpenQuery(f.session(), "TESTDB", "select * from t", true);
    db::TQuery& q = *query;
    const auto a = [&q] { return q.FieldByName("a").AsInteger(); };

    q.MoveTo(1);
    q.Insert();  // shown before the 2
    EXPECT_FALSE(q.Modified());
    EXPECT_EQ(q.MoveBy(1), 1);
    EXPECT_EQ(q.State(), db::dsBrowse);
    EXPECT_EQ(a(), 2);
    q.Insert();
    EXPECT_EQ(q.MoveBy(-1), -1);
    EXPECT_EQ(a(), 1);
    q.Insert();   // now shown before the 1: rows new, 1, 2, 3
    q.MoveTo(2);  // the 2 as shown
    EXPECT_EQ(a(), 2);
    q.Append();
    q.Next();
    EXPECT_TRUE(q.Eof());
    EXPECT_EQ(a(), 3);
    q.Append();
    q.Prior();
    EXPECT_EQ(a(), 3);
    q.Edit();
    q.Refresh();
    EXPECT_EQ(q.State(), db::dsBrowse);
    EXPECT_EQ(q.RecordCount(), 3);
    EXPECT_EQ(testsupport::Sqlite3(f.dbPath(), "select group_concat(coalesce(a, 'null')) from t;"), "1,2,3\n");

    q.Append();
    q.FieldByName("a").SetValue(db::Value::integer(4));
    EXPECT_TRUE(q.Modified());
    q.First();
    EXPECT_EQ(q.RecordCount(), 4);
    // An explicit Post writes the row whether or not it was given values.
    q.Append();
    q.Post();
    EXPECT_EQ(testsupport::Sqlite3(f.dbPath(), "select group_concat(coalesce(a, 'null')) from t;"), "1,2,3,4,null\n");
}
