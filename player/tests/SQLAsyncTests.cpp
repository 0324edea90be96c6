// SQLConnection opened with openAsync: the operations run in order on the connection's worker
// thread and report on the player's thread, as events or to responders; cancels, closes and
// failures in the order scripts see them.

#include "player/library/data/SQLCommands.h"
#include "player/globals/CTGlobals.h"
#include "player/tests/SQLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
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
        SQLConnectionWorker::setIdleStopMillis(storage::AsyncOperationWorker::kWaitTimeoutMillis);
        if (tornDown)
            return;
        tornDown = true;
        for (pondrak::ScriptObject* object : held)
            object->decrementRef();
        held.clear();
        ScriptSQL::TearDown();
    }
    // The connection workers of the player that still run.
    size_t liveWorkers()
    {
        size_t count = 0;
        foundation::ASyncManager::Iterator operations(*player->globals().asyncManager(), player->asyncHandle());
        while (foundation::NetworkASync* operation = operations.next()) {
            if (dynamic_cast<SQLConnectionWorker*>(operation) && !operation->isCancelled())
                ++count;
        }
        return count;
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
    bool tornDown { false };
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

// A statement asked for while a cancel is pending is aborted, not run, however soon the worker
// finishes the cancel (the two reports come in either order); the connection then works again.
TEST_F(ScriptSQLAsync, StatementAfterCancelIsAborted)
{
    SQLConnectionObject* db = openedAsync("work/aftercancel.db");
    ASSERT_EQ(errorOf([&] { listenedStatement(db, "create table notes (body text)")->execute(-1, pondrak::nullObjectAtom); }), 0)
        << lastMessage;
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "result" }));
    ASSERT_EQ(errorOf([&] {
        db->cancel(pondrak::nullObjectAtom);
        listenedStatement(db, "insert into notes values ('too late')")->execute(-1, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    std::vector<std::string> reports = delivered(2);
    std::sort(reports.begin(), reports.end());
    EXPECT_EQ(reports, (std::vector<std::string> { "cancel", "error 3118 execute -1" }));
    SQLStatementObject* count = nullptr;
    ASSERT_EQ(errorOf([&] {
        count = listenedStatement(db, "select count(*) as n from notes");
        count->execute(-1, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "result" }));
    EXPECT_EQ(resultText(count, "n"), "true:0");
}

// A worker without work stops after its idle time and leaves the database open with its
// transaction: the next operation starts a new worker on the same handle.
TEST_F(ScriptSQLAsync, IdleWorkerStopsAndTheNextCarriesOn)
{
    SQLConnectionWorker::setIdleStopMillis(50);
    SQLConnectionObject* db = openedAsync("work/idle.db");
    ASSERT_EQ(errorOf([&] {
        listenedStatement(db, "create table notes (body text)")->execute(-1, pondrak::nullObjectAtom);
        db->begin(nullptr, pondrak::nullObjectAtom);
        listenedStatement(db, "insert into notes values ('kept')")->execute(-1, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(3), (std::vector<std::string> { "result", "begin", "result" }));
    for (int round = 0; round < 2000 && liveWorkers() > 0; ++round) {
        player->processASyncMessages(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(liveWorkers(), 0u);
    EXPECT_TRUE(db->get_connected());
    EXPECT_TRUE(db->get_inTransaction());
    ASSERT_EQ(errorOf([&] { db->commit(pondrak::nullObjectAtom); }), 0) << lastMessage;
    EXPECT_EQ(liveWorkers(), 1u);
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "commit" }));
    EXPECT_EQ(pythonQuery(at("work/idle.db"), "select body from notes"), "3300101 [('kept',)]");
}

// The player going closes every database and rolls back what was not committed: the worker
// of an asynchronous connection closes its handle as it stops, a connection opened at once
// closes its own as it goes. Another writer then finds each file unlocked and without the rows.
TEST_F(ScriptSQLAsync, TeardownClosesTheDatabase)
{
    SQLConnectionObject* db = openedAsync("work/teardown.db");
    ASSERT_EQ(errorOf([&] {
        listenedStatement(db, "create table notes (body text)")->execute(-1, pondrak::nullObjectAtom);
        db->begin(nullptr, pondrak::nullObjectAtom);
        listenedStatement(db, "insert into notes values ('uncommitted')")->execute(-1, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(3), (std::vector<std::string> { "result", "begin", "result" }));
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* atOnce = hold(connection());
        atOnce->open(file(path("work/teardown-sync.db"))->toAtom(), text("create"), false, 1024, pondrak::nullObjectAtom);
        statement(atOnce, "create table notes (body text)")->execute(-1, pondrak::nullObjectAtom);
        atOnce->begin(nullptr, pondrak::nullObjectAtom);
        statement(atOnce, "insert into notes values ('uncommitted')")->execute(-1, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    TearDown();
    for (const char* name : { "work/teardown.db", "work/teardown-sync.db" }) {
        std::string file = at(name);
        EXPECT_FALSE(fs::exists(file + "-journal")) << name;
        EXPECT_EQ(pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/sql_write.py",
                      "'" + file + "' \"insert into notes values ('python');\""),
            "ok")
            << name;
        EXPECT_EQ(pythonQuery(file, "select body from notes"), "3300101 [('python',)]") << name;
    }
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
    ASSERT_EQ(errorOf([&] {
        listenedStatement(db, "create table notes (body text)")->execute(-1, pondrak::nullObjectAtom);
        db->reencrypt(bytes(kSecond), pondrak::nullObjectAtom);
        db->close(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(3), (std::vector<std::string> { "result", "reencrypt", "close" }));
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

// The checks for an open transaction follow the queue: a statement running on the worker is no
// transaction of the script's, a begin or a commit counts from the moment it is asked for, and
// where only the engine can tell (a released savepoint) the worker checks in its turn.
TEST_F(ScriptSQLAsync, TransactionChecksFollowTheQueue)
{
    static const char* const kKeys[] = { "0123456789abcdef", "fedcba9876543210" };
    SQLConnectionObject* db = nullptr;
    SQLStatementObject* busy = nullptr;
    ASSERT_EQ(errorOf([&] {
        db = hold(connection());
        listen(db, { "open", "begin", "commit", "rollback", "reencrypt", "setSavepoint", "releaseSavepoint" }, "onSQLEvent");
        listen(db, { "error" }, "onSQLError");
        db->openAsync(file(path("work/rekeyed.db"))->toAtom(), text("create"), pondrak::nullObjectAtom, false, 1024, bytes(kKeys[0]));
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "open" }));
    ASSERT_EQ(errorOf([&] {
        listenedStatement(db, "create table notes (body text)")->execute(-1, pondrak::nullObjectAtom);
        listenedStatement(db, "insert into notes values ('flask')")->execute(-1, pondrak::nullObjectAtom);
        // Reads the table for as long as it counts: its read transaction lasts as long.
        busy = listenedStatement(db,
            "select count(*) from notes, (with recursive c(x) as (select 1 union all select x + 1 from c limit 20000) "
            "select x from c)");
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(2), (std::vector<std::string> { "result", "result" }));
    // Odd rounds ask for the re-key while the statement is seen running on the worker.
    for (int round = 0; round < 10; ++round) {
        ASSERT_EQ(errorOf([&] {
            busy->execute(-1, pondrak::nullObjectAtom);
            for (int wait = 0; round % 2 && wait < 5000 && !busy->state()->running.load(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_FALSE(db->get_inTransaction());
            db->reencrypt(bytes(kKeys[(round + 1) % 2]), pondrak::nullObjectAtom);
        }),
            0)
            << "round " << round << ": " << lastMessage;
        ASSERT_EQ(delivered(2), (std::vector<std::string> { "result", "reencrypt" })) << "round " << round;
    }
    // A begin counts before it has run, and so does the commit behind it.
    EXPECT_EQ(errorOf([&] {
        db->begin(nullptr, pondrak::nullObjectAtom);
        db->reencrypt(bytes(kKeys[1]), pondrak::nullObjectAtom);
    }),
        3103);
    ASSERT_EQ(errorOf([&] {
        db->commit(pondrak::nullObjectAtom);
        db->reencrypt(bytes(kKeys[1]), pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(3), (std::vector<std::string> { "begin", "commit", "reencrypt" }));
    // Releasing the inner of two savepoints leaves the outer one's transaction open: the worker
    // refuses the re-key queued behind it.
    ASSERT_EQ(errorOf([&] {
        db->setSavepoint(text("outer"), pondrak::nullObjectAtom);
        db->setSavepoint(text("inner"), pondrak::nullObjectAtom);
        db->releaseSavepoint(text("inner"), pondrak::nullObjectAtom);
        db->reencrypt(bytes(kKeys[0]), pondrak::nullObjectAtom);
        db->rollback(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(5),
        (std::vector<std::string> { "setSavepoint", "setSavepoint", "releaseSavepoint", "error 3103 reencrypt -1", "rollback" }));
    ASSERT_EQ(errorOf([&] { db->reencrypt(bytes(kKeys[0]), pondrak::nullObjectAtom); }), 0) << lastMessage;
    EXPECT_EQ(delivered(1), (std::vector<std::string> { "reencrypt" }));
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

// A load of many objects crosses from the worker in batches of about 5200 bytes, each made into
// schema objects as it comes: the result holds every object, in order, with its columns.
TEST_F(ScriptSQLAsync, LargeSchemaLoadsCrossInBatches)
{
    SQLConnectionObject* db = openedAsync("work/manytables.db");
    static const int kTables = 150;
    ASSERT_EQ(errorOf([&] {
        db->begin(nullptr, pondrak::nullObjectAtom);
        for (int i = 0; i < kTables; ++i) {
            char sql[160];
            std::snprintf(sql, sizeof sql,
                "create table t%03d (id integer primary key, a_rather_long_column_name text, another_long_column_name real)", i);
            statement(db, sql)->execute(-1, pondrak::nullObjectAtom);
        }
        db->commit(pondrak::nullObjectAtom);
        db->loadSchema(nullptr, nullptr, nullptr, true, pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(delivered(3), (std::vector<std::string> { "begin", "commit", "schema" }));
    std::string names;
    std::string columns;
    ASSERT_EQ(errorOf([&] {
        pondrak::ScriptObject* result = db->getSchemaResult();
        ASSERT_NE(result, nullptr);
        auto* tables = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(get(result->toAtom(), "tables")));
        for (uint32_t i = 0; i < tables->get_length(); ++i) {
            Atom table = tables->getUintProperty(i);
            names += utf8(core->atomToString(get(table, "name"))) + ",";
            auto* list = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(get(table, "columns")));
            columns += std::to_string(list->get_length());
        }
        EXPECT_EQ(db->getSchemaResult(), nullptr);
    }),
        0)
        << lastMessage;
    std::string expected;
    for (int i = 0; i < kTables; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "t%03d,", i);
        expected += name;
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(columns, std::string(kTables, '3'));
}

} // namespace
} // namespace player::testing
