// SQLConnection opened with openAsync: the operations run in order on the connection's worker
// thread and report on the player's thread, as events or to responders; cancels, closes and
// failures in the order scripts see them.

#include "player/tests/SQLTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace player::testing {
namespace {

class ScriptSQLAsync : public ScriptSQL {
protected:
    void SetUp() override
    {
        ScriptSQL::SetUp();
        scripts.load(core);
    }
    void TearDown() override
    {
        for (pondrak::ScriptObject* object : held)
            object->decrementRef();
        held.clear();
        ScriptSQL::TearDown();
    }
    // Kept across script entries (the test's own frame holds the pointer for the marking).
    template <typename T> T* hold(T* object)
    {
        object->incrementRef();
        held.push_back(object);
        return object;
    }
    void listen(pondrak::ScriptObject* dispatcher, std::initializer_list<const char*> types, const char* function)
    {
        for (const char* type : types)
            core->events().addListener(dispatcher, core->internStringLatin1(type), scripts.function(core, function), false, 0, false);
    }
    // A Responder over the test scripts' two functions; within a script entry.
    Atom responder()
    {
        Atom argv[3] = { pondrak::nullObjectAtom, scripts.function(core, "onResponderResult")->toAtom(),
            scripts.function(core, "onResponderStatus")->toAtom() };
        return core->events().apiClass(ApiClass::Responder)->construct(2, argv);
    }
    // An asynchronous connection to the file with its listeners, opened; its "open" delivered.
    SQLConnectionObject* openedAsync(const char* relative)
    {
        SQLConnectionObject* db = nullptr;
        EXPECT_EQ(errorOf([&] {
            db = hold(connection());
            listen(db, { "open", "close", "begin", "commit", "rollback", "cancel", "schema" }, "onSQLEvent");
            listen(db, { "error" }, "onSQLError");
            db->openAsync(file(path(relative))->toAtom(), text("create"), pondrak::nullObjectAtom, false, 1024,
                pondrak::nullObjectAtom);
        }),
            0)
            << lastMessage;
        EXPECT_EQ(delivered(1), (std::vector<std::string> { "open" }));
        return db;
    }
    SQLStatementObject* listenedStatement(SQLConnectionObject* on, const char* sql)
    {
        SQLStatementObject* made = hold(statement(on, sql));
        listen(made, { "result" }, "onSQLEvent");
        listen(made, { "error" }, "onSQLError");
        return made;
    }
    // Delivers the player's messages until count more lines are traced; the new lines.
    std::vector<std::string> delivered(size_t count)
    {
        size_t from = platform.traceLines.size();
        deliverUntilTraced(count);
        // Nothing more may follow: a few more rounds show what would.
        for (int round = 0; round < 3; ++round)
            player->processASyncMessages(1000);
        return std::vector<std::string>(platform.traceLines.begin() + long(from), platform.traceLines.end());
    }
    // The rows of the statement's oldest queued result, as "complete:rows" with the rows'
    // column joined by ",".
    std::string resultText(SQLStatementObject* of, const char* column)
    {
        std::string out;
        EXPECT_EQ(errorOf([&] {
            pondrak::ScriptObject* result = of->getResult();
            if (!result) {
                out = "none";
                return;
            }
            Atom data = get(result->toAtom(), "data");
            out = utf8(core->atomToString(get(result->toAtom(), "complete"))) + ":";
            if (pondrak::isNullOrUndefined(data)) {
                out += "null";
                return;
            }
            auto* list = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(data));
            for (uint32_t i = 0; i < list->get_length(); ++i)
                out += (i ? "," : "") + utf8(core->atomToString(get(list->getUintProperty(i), column)));
        }),
            0)
            << lastMessage;
        return out;
    }

    std::vector<pondrak::ScriptObject*> held;
};

TEST_F(ScriptSQLAsync, OperationsReportInTheOrderTheyWereAsked)
{
    SQLConnectionObject* db = openedAsync("work/async.db");
    SQLStatementObject* create = nullptr;
    SQLStatementObject* insert = nullptr;
    SQLStatementObject* select = nullptr;
    ASSERT_EQ(errorOf([&] {
        create = listenedStatement(db, "create table items (id integer primary key, name text)");
        insert = listenedStatement(db, "insert into items (name) values ('flask'), ('beaker'), ('burette')");
        select = listenedStatement(db, "select name from items order by id");
        create->execute(-1, pondrak::nullObjectAtom);
        db->begin(nullptr, pondrak::nullObjectAtom);
        insert->execute(-1, pondrak::nullObjectAtom);
        db->commit(pondrak::nullObjectAtom);
        select->execute(-1, pondrak::nullObjectAtom);
        // Nothing has been reported yet: the work runs on the worker.
        EXPECT_TRUE(select->get_executing());
        db->close(pondrak::nullObjectAtom);
        // Closed for scripts from the request on, connected until the close is done.
        EXPECT_TRUE(db->get_connected());
        EXPECT_EQ(db->get_totalChanges(), 0);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(6), (std::vector<std::string> { "result", "begin", "result", "commit", "result", "close" }));
    EXPECT_EQ(resultText(select, "name"), "true:flask,beaker,burette");
    EXPECT_EQ(resultText(insert, "name"), "true:null");
    EXPECT_FALSE(db->get_connected());
    EXPECT_EQ(pythonQuery(at("work/async.db"), "select group_concat(name) from items"), "3300101 [('flask,beaker,burette',)]");
}

TEST_F(ScriptSQLAsync, FailuresArriveAsErrorEventsInTheirPlace)
{
    SQLConnectionObject* db = openedAsync("work/failures.db");
    ASSERT_EQ(errorOf([&] {
        listenedStatement(db, "select * from missing")->execute(-1, pondrak::nullObjectAtom);
        listenedStatement(db, "pragma user_version")->execute(-1, pondrak::nullObjectAtom);
        db->detach(text("nowhere"), pondrak::nullObjectAtom);
        db->begin(nullptr, pondrak::nullObjectAtom);
        listenedStatement(db, "create table t (a)")->execute(-1, pondrak::nullObjectAtom);
        db->rollback(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    // Each failure is a SQLErrorEvent at the point of its call; nothing is thrown.
    EXPECT_EQ(delivered(6),
        (std::vector<std::string> { "error 3115 execute 2013", "error 3115 execute 2005", "error 3115 detach -1",
            "begin", "result", "rollback" }));
}

TEST_F(ScriptSQLAsync, ResponderHearsInPlaceOfEvents)
{
    SQLConnectionObject* db = nullptr;
    SQLStatementObject* select = nullptr;
    ASSERT_EQ(errorOf([&] {
        db = hold(connection());
        listen(db, { "open", "close", "error" }, "onSQLEvent");
        db->openAsync(file(path("work/responded.db"))->toAtom(), text("create"), responder(), false, 1024,
            pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "result [Event type=\"open\" bubbles=false cancelable=false eventPhase=2]" }));
    ASSERT_EQ(errorOf([&] {
        select = listenedStatement(db, "select 1 as one");
        select->execute(-1, responder());
        listenedStatement(db, "select * from missing")->execute(-1, responder());
        db->close(responder());
    }),
        0)
        << lastMessage;
    std::vector<std::string> lines = delivered(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "result [object SQLResult]");
    EXPECT_EQ(lines[1], "status 3115 execute");
    EXPECT_EQ(lines[2].rfind("result [Event type=\"close\"", 0), 0u) << lines[2];
    // The result went to the responder, not to the statement's queue.
    EXPECT_EQ(resultText(select, "one"), "none");
}

TEST_F(ScriptSQLAsync, PrefetchLeavesRowsForNext)
{
    SQLConnectionObject* db = openedAsync("work/prefetch.db");
    SQLStatementObject* select = nullptr;
    ASSERT_EQ(errorOf([&] {
        listenedStatement(db, "create table n (v integer)")->execute(-1, pondrak::nullObjectAtom);
        listenedStatement(db, "insert into n values (1), (2), (3), (4), (5)")->execute(-1, pondrak::nullObjectAtom);
        select = listenedStatement(db, "select v from n order by v");
        select->execute(2, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(3), (std::vector<std::string> { "result", "result", "result" }));
    EXPECT_EQ(resultText(select, "v"), "false:1,2");
    EXPECT_TRUE(select->get_executing());
    ASSERT_EQ(errorOf([&] { select->next(-1, pondrak::nullObjectAtom); }), 0) << lastMessage;
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "result" }));
    EXPECT_EQ(resultText(select, "v"), "true:3,4,5");
    EXPECT_FALSE(select->get_executing());
}

// Rows come over from the worker in batches of about 51200 bytes; a result larger than several
// batches arrives whole, in order, as one result.
TEST_F(ScriptSQLAsync, LargeResultsCrossInBatches)
{
    SQLConnectionObject* db = openedAsync("work/large.db");
    SQLStatementObject* select = nullptr;
    ASSERT_EQ(errorOf([&] {
        listenedStatement(db, "create table big (id integer primary key, filler text)")->execute(-1, pondrak::nullObjectAtom);
        listenedStatement(db,
            "insert into big (filler) with recursive c(x) as (select 1 union all select x + 1 from c limit 3000) "
            "select printf('%0200d', x) from c")
            ->execute(-1, pondrak::nullObjectAtom);
        select = listenedStatement(db, "select id from big order by id");
        select->execute(-1, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(3), (std::vector<std::string> { "result", "result", "result" }));
    std::string expected = "true:";
    for (int i = 1; i <= 3000; ++i)
        expected += (i > 1 ? "," : "") + std::to_string(i);
    EXPECT_EQ(resultText(select, "id"), expected);
}

// A cancel stops the running statement and aborts what was queued before it; a second cancel
// while the first is pending is absorbed, so only the first responder hears of it.
TEST_F(ScriptSQLAsync, CancelAbortsQueuedWorkAndIsAbsorbedWhilePending)
{
    SQLConnectionObject* db = openedAsync("work/cancel.db");
    SQLStatementObject* after = nullptr;
    ASSERT_EQ(errorOf([&] {
        listenedStatement(db,
            "with recursive c(x) as (select 1 union all select x + 1 from c limit 200000000) select count(*) from c")
            ->execute(-1, pondrak::nullObjectAtom);
        listenedStatement(db, "select 1")->execute(-1, pondrak::nullObjectAtom);
        db->cancel(responder());
        db->cancel(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    std::vector<std::string> lines = delivered(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "error 3118 execute -1");
    EXPECT_EQ(lines[1], "error 3118 execute -1");
    EXPECT_EQ(lines[2].rfind("result [Event type=\"cancel\"", 0), 0u) << lines[2];
    // After the cancel the connection works again.
    ASSERT_EQ(errorOf([&] {
        after = listenedStatement(db, "select 7 as seven");
        after->execute(-1, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "result" }));
    EXPECT_EQ(resultText(after, "seven"), "true:7");
}

// Work asked for after close is requested finds no database: a statement ends as aborted
// (3118), a statement of the connection's own as not open (3115, detail 1002).
TEST_F(ScriptSQLAsync, WorkQueuedAfterCloseFails)
{
    SQLConnectionObject* db = openedAsync("work/closed.db");
    ASSERT_EQ(errorOf([&] {
        SQLStatementObject* early = listenedStatement(db, "select 1");
        db->close(pondrak::nullObjectAtom);
        early->execute(-1, pondrak::nullObjectAtom);
        db->begin(nullptr, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(3), (std::vector<std::string> { "close", "error 3118 execute -1", "error 3115 begin 1002" }));
    EXPECT_FALSE(db->get_connected());
}

// Keys travel to the worker as copies: an encrypted database opens, takes a new key and
// closes there, the old key is then refused, and no key shows in anything traced.
TEST_F(ScriptSQLAsync, KeysWorkOnTheWorkerAndNeverShowInTheOutput)
{
    static const char* const kFirst = "0123456789abcdef";
    static const char* const kSecond = "fedcba9876543210";
    SQLConnectionObject* db = nullptr;
    ASSERT_EQ(errorOf([&] {
        db = hold(connection());
        listen(db, { "open", "close", "reencrypt" }, "onSQLEvent");
        listen(db, { "error" }, "onSQLError");
        db->openAsync(file(path("work/keyed.db"))->toAtom(), text("create"), pondrak::nullObjectAtom, false, 1024, bytes(kFirst));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "open" }));
    // The re-key is asked for once the statement has reported: its transaction check reads the
    // connection as the player's thread sees it.
    ASSERT_EQ(errorOf([&] { listenedStatement(db, "create table notes (body text)")->execute(-1, pondrak::nullObjectAtom); }), 0)
        << lastMessage;
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "result" }));
    ASSERT_EQ(errorOf([&] {
        db->reencrypt(bytes(kSecond), pondrak::nullObjectAtom);
        db->close(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(2), (std::vector<std::string> { "reencrypt", "close" }));
    // The old key is refused, unheard, so the failure is traced.
    ASSERT_EQ(errorOf([&] {
        hold(connection())->openAsync(
            file(path("work/keyed.db"))->toAtom(), text("update"), pondrak::nullObjectAtom, false, 1024, bytes(kFirst));
    }),
        0)
        << lastMessage;
    std::vector<std::string> refused = delivered(1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].find("errorID=3138, operation=open"), std::string::npos) << refused[0];
    EXPECT_EQ(errorOf([&] {
        connection()->open(file(path("work/keyed.db"))->toAtom(), text("update"), false, 1024, bytes(kSecond));
    }),
        0)
        << lastMessage;
    for (const std::string& line : platform.traceLines) {
        for (const char* key : { kFirst, kSecond })
            EXPECT_EQ(line.find(key), std::string::npos) << line;
    }
}

TEST_F(ScriptSQLAsync, UnheardFailureIsTraced)
{
    SQLConnectionObject* db = openedAsync("work/unheard.db");
    ASSERT_EQ(errorOf([&] { hold(statement(db, "select * from missing"))->execute(-1, pondrak::nullObjectAtom); }), 0)
        << lastMessage;
    EXPECT_EQ(delivered(1),
        (std::vector<std::string> {
            "Error #2044: Unhandled SQLErrorEvent:. errorID=3115, operation=execute , message=Error #3115: SQL Error. , "
            "details=no such table: 'missing'" }));
}

TEST_F(ScriptSQLAsync, SchemaLoadsOnTheWorker)
{
    SQLConnectionObject* db = openedAsync("work/schema.db");
    ASSERT_EQ(errorOf([&] {
        listenedStatement(db, "create table vessels (id integer primary key, name text not null)")
            ->execute(-1, pondrak::nullObjectAtom);
        db->loadSchema(nullptr, nullptr, nullptr, true, pondrak::nullObjectAtom);
        db->loadSchema(nullptr, text("absent"), nullptr, true, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(3), (std::vector<std::string> { "result", "schema", "error 3115 schema 1008" }));
    std::string columns;
    ASSERT_EQ(errorOf([&] {
        pondrak::ScriptObject* result = db->getSchemaResult();
        ASSERT_NE(result, nullptr);
        Atom tables = get(result->toAtom(), "tables");
        Atom table = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(tables))->getUintProperty(0);
        auto* list = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(get(table, "columns")));
        for (uint32_t i = 0; i < list->get_length(); ++i) {
            Atom column = list->getUintProperty(i);
            columns += utf8(core->atomToString(get(column, "name"))) + ":" + utf8(core->atomToString(get(column, "allowNull"))) + ";";
        }
    }),
        0)
        << lastMessage;
    // A key column refuses nulls.
    EXPECT_EQ(columns, "id:false;name:false;");
}

} // namespace
} // namespace player::testing
