// SQLConnection and SQLStatement on a connection opened at once: a database file written and
// read back by the sqlite3 module of Python, typed parameters, rows as objects, and the
// errors of bad calls and bad SQL.

#include "player/library/data/SQLObjects.h"
#include "player/tests/FileTestSupport.h"
#include "player/tests/PythonReader.h"
#include "vm/core/Exception.h"
#include "vm/core/Multiname.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

using pondrak::Atom;

class ScriptSQL : public ScriptFiles {
protected:
    // The calling code is the application's: a root movie loaded from "app:/".
    void SetUp() override
    {
        ScriptFiles::SetUp();
        context.player = player;
        context.bytecode = core;
        root.setRoot(true);
        root.setRequestUrl("app:/lab.zkt");
        loadMovie(root, readMovie("player_sprites"));
        player->addTimeline(&root);
    }
    void TearDown() override
    {
        player->removeTimeline(&root);
        ScriptFiles::TearDown();
    }
    // Within a script entry.
    SQLConnectionObject* connection()
    {
        Atom argv[1] = { pondrak::nullObjectAtom };
        return static_cast<SQLConnectionObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::SQLConnection)->construct(0, argv)));
    }
    SQLStatementObject* statement(SQLConnectionObject* on, const char* sql)
    {
        Atom argv[1] = { pondrak::nullObjectAtom };
        auto* made = static_cast<SQLStatementObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::SQLStatement)->construct(0, argv)));
        made->set_sqlConnection(on);
        made->set_text(text(sql));
        return made;
    }
    Atom get(Atom object, const char* property)
    {
        return core->toplevel()->getPublicProperty(object, core->internStringLatin1(property));
    }
    void setParameter(SQLStatementObject* on, const char* name, Atom value)
    {
        core->toplevel()->setPublicProperty(on->get_parameters(), core->internStringLatin1(name), value);
    }

    movie::PlayerContext context {};
    movie::ScriptPlayer root { &context };
};

TEST_F(ScriptSQL, WritesADatabaseAnotherReaderReads)
{
    std::string file = at("work/lab.db");
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        db->open(this->file(path("work/lab.db"))->toAtom(), text("create"), false, 1024, pondrak::nullObjectAtom);
        statement(db, "create table items (id integer primary key, name text, weight real, flag boolean)")
            ->execute(-1, pondrak::nullObjectAtom);
        db->begin(nullptr, pondrak::nullObjectAtom);
        SQLStatementObject* insert = statement(db, "insert into items (weight, name, flag) values (?, :name, @flag)");
        setParameter(insert, ":name", text("beaker")->toAtom());
        api::display::objectOfAtom(insert->get_parameters())->setUintProperty(0, core->doubleToAtom(2.5));
        setParameter(insert, "@flag", pondrak::trueAtom);
        insert->execute(-1, pondrak::nullObjectAtom);
        Atom inserted = insert->getResult()->toAtom();
        EXPECT_EQ(core->atomToNumber(get(inserted, "rowsAffected")), 1);
        EXPECT_EQ(core->atomToNumber(get(inserted, "lastInsertRowID")), 1);
        db->commit(pondrak::nullObjectAtom);

        SQLStatementObject* select = statement(db, "select name, weight, flag, id from items");
        select->execute(-1, pondrak::nullObjectAtom);
        Atom result = select->getResult()->toAtom();
        Atom data = get(result, "data");
        EXPECT_EQ(core->atomToNumber(get(data, "length")), 1);
        Atom row = api::display::objectOfAtom(data)->getUintProperty(0);
        EXPECT_EQ(utf8(core->atomToString(get(row, "name"))), "beaker");
        EXPECT_EQ(core->atomToNumber(get(row, "weight")), 2.5);
        EXPECT_EQ(get(row, "flag"), pondrak::trueAtom);
        EXPECT_EQ(get(result, "complete"), pondrak::trueAtom);
        db->close(pondrak::nullObjectAtom);
        EXPECT_FALSE(db->get_connected());
    }),
        0)
        << lastMessage;
    std::string read = pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/sql_database_reader.py", "'" + file + "'");
    EXPECT_EQ(read, "3300101 [(1, 'beaker', 2.5, 1)]");
}

TEST_F(ScriptSQL, BadCallsAndBadSQLGiveTheirErrors)
{
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
    };
    auto openMemory = [&]() {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        return db;
    };
    const Case cases[] = {
        { "upper-case mode", [&] { connection()->open(pondrak::nullObjectAtom, text("CREATE"), false, 1024, pondrak::nullObjectAtom); }, 3114 },
        { "read with another page size", [&] { connection()->open(pondrak::nullObjectAtom, text("read"), false, 2048, pondrak::nullObjectAtom); }, 3139 },
        { "a string for a file", [&] { connection()->open(text("x.db")->toAtom(), text("create"), false, 1024, pondrak::nullObjectAtom); }, 3113 },
        { "open twice", [&] { openMemory()->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom); }, 3101 },
        { "missing file in update mode", [&] { connection()->open(file(path("work/none.db"))->toAtom(), text("update"), false, 1024, pondrak::nullObjectAtom); }, 3125 },
        { "not a database", [&] { connection()->open(file(path("work/a.txt"))->toAtom(), text("update"), false, 1024, pondrak::nullObjectAtom); }, 3138 },
        { "bad lock type", [&] { openMemory()->begin(core->internStringLatin1("DEFERRED"), pondrak::nullObjectAtom); }, 3112 },
        { "commit without a transaction", [&] { openMemory()->commit(pondrak::nullObjectAtom); }, 3105 },
        { "begin on a closed connection", [&] { connection()->begin(nullptr, pondrak::nullObjectAtom); }, 3104 },
        { "statement without text", [&] { statement(openMemory(), "")->execute(-1, pondrak::nullObjectAtom); }, 3108 },
        { "statement without connection", [&] { statement(nullptr, "select 1")->execute(-1, pondrak::nullObjectAtom); }, 3109 },
        { "statement on a closed connection", [&] { statement(connection(), "select 1")->execute(-1, pondrak::nullObjectAtom); }, 3104 },
        { "syntax error", [&] { statement(openMemory(), "selec 1")->execute(-1, pondrak::nullObjectAtom); }, 3115 },
        { "pragma refused", [&] { statement(openMemory(), "pragma user_version")->execute(-1, pondrak::nullObjectAtom); }, 3115 },
        { "constraint", [&] {
              SQLConnectionObject* db = openMemory();
              statement(db, "create table u (k integer unique)")->execute(-1, pondrak::nullObjectAtom);
              statement(db, "insert into u values (1)")->execute(-1, pondrak::nullObjectAtom);
              statement(db, "insert into u values (1)")->execute(-1, pondrak::nullObjectAtom);
          }, 3131 },
        { "named parameter the text lacks", [&] {
              SQLStatementObject* s = statement(openMemory(), "select 1");
              setParameter(s, ":a", core->intToAtom(1));
              s->execute(-1, pondrak::nullObjectAtom);
          }, 3115 },
        { "responder", [&] { openMemory()->close(text("x")->toAtom()); }, 1001 },
        { "asynchronous open", [&] {
              Atom made = connection()->toAtom();
              Atom argv[1] = { made };
              core->toplevel()->callFunction(get(made, "openAsync"), 0, argv);
          }, 1001 },
        { "asynchronous open of an open connection", [&] {
              Atom made = openMemory()->toAtom();
              Atom argv[1] = { made };
              core->toplevel()->callFunction(get(made, "openAsync"), 0, argv);
          }, 3101 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.work(); }), c.error) << c.what << ": " << lastMessage;
}

// A parameter mismatch is thrown as a SQLError whose details name the parameters.
TEST_F(ScriptSQL, ParameterMismatchDetails)
{
    std::string printed;
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        SQLStatementObject* mismatched = statement(db, "select :a, :b");
        Atom thrown = pondrak::undefinedAtom;
        pondrak::ExceptionFrame frame;
        frame.beginTry(core, pondrak::ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            mismatched->execute(-1, pondrak::nullObjectAtom);
            frame.endTry();
        } else {
            frame.beginCatch();
            thrown = core->pendingException()->atom;
        }
        Atom argv[1] = { thrown };
        printed = utf8(core->atomToString(core->toplevel()->callFunction(get(thrown, "toString"), 0, argv)));
        EXPECT_EQ(utf8(core->atomToString(get(thrown, "detailArguments"))), "2,0,:a,:b");
    }),
        0)
        << lastMessage;
    EXPECT_EQ(printed,
        "SQLError: 'Error #3115: SQL Error.', details:'Mismatch in parameter count. Found 2 in SQL specified and 0 "
        "value(s) set in parameters property.\nExpecting values for ':a' and ':b'', operation:'execute', detailID:'1004'");
}

} // namespace
} // namespace player::testing
