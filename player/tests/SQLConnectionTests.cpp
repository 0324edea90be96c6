// SQLConnection and SQLStatement on a connection opened at once: a database file written and
// read back by the sqlite3 module of Python, typed parameters, rows as objects, and the
// errors of bad calls and bad SQL.

#include "player/tests/SQLTestSupport.h"
#include "vm/library/XML/XMLObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace player::testing {
namespace {

// Runs SQL connections and statements inside a script core and compares what they return, throw
// and write to disk with fixed values. Test bodies run inside errorOf, which turns a script error
// into its number, gives 0 when nothing was thrown and leaves the error text in lastMessage. Data
// flows from execute to getResult, whose "data" property is an array of row objects. Files are
// closed before Python reads them, so the bytes on disk are judged by a reader outside the player.
// The error tables build a fresh connection for nearly each case, so a case can be added or moved
// without disturbing the others.
TEST_F(ScriptSQL, WritesADatabaseAnotherReaderReads)
{
    // Two kinds of path name the same file: at gives the one Python can open, path gives the one
    // the player's file object is made from.
    std::string file = at("work/lab.db");
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        // The this-> is needed because the local string named file hides the fixture's method. The
        // false and 1024 are automatic compaction and the page size, as the settings test reads
        // back from the connection.
        db->open(this->file(path("work/lab.db"))->toAtom(), text("create"), false, 1024, pondrak::nullObjectAtom);
        statement(db, "create table items (id integer primary key, name text, weight real, flag boolean)")
            ->execute(-1, pondrak::nullObjectAtom);
        db->begin(nullptr, pondrak::nullObjectAtom);
        // The three ways to mark a parameter are mixed on purpose, and the columns are listed in
        // another order than in the table, so a value bound to the wrong place would show up in
        // the rows read below.
        SQLStatementObject* insert = statement(db, "insert into items (weight, name, flag) values (?, :name, @flag)");
        setParameter(insert, ":name", text("beaker")->toAtom());
        // The unnamed parameter is set by index, counted from 0, so property 0 is the first
        // question mark. The named ones are set under their names with the leading colon or at
        // sign kept.
        api::display::objectOfAtom(insert->get_parameters())->setUintProperty(0, core->doubleToAtom(2.5));
        setParameter(insert, "@flag", pondrak::trueAtom);
        insert->execute(-1, pondrak::nullObjectAtom);
        Atom inserted = insert->getResult()->toAtom();
        EXPECT_EQ(core->atomToNumber(get(inserted, "rowsAffected")), 1);
        // The id column is an integer primary key with no value given, so SQLite numbers the first
        // row 1.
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
        // The file holds 1 for this value, as the Python line below shows, yet it must come back
        // to the script as the Boolean true and not as a number.
        EXPECT_EQ(get(row, "flag"), pondrak::trueAtom);
        EXPECT_EQ(get(result, "complete"), pondrak::trueAtom);
        db->close(pondrak::nullObjectAtom);
        EXPECT_FALSE(db->get_connected());
    }),
        0)
        << lastMessage;
    // The path is wrapped in single quotes because the argument text goes through a command line.
    std::string read = pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/sql_database_reader.py", "'" + file + "'");
    // 3300101 is the user version the player gives a database it creates. A file Python wrote
    // keeps its own, as the later test that expects 7 shows.
    EXPECT_EQ(read, "3300101 [(1, 'beaker', 2.5, 1)]");
}

// Each case runs one bad call, or a sequence whose last call is the bad one, and names the error
// number it must give. An expected 0 marks a call that must be accepted.
TEST_F(ScriptSQL, BadCallsAndBadSQLGiveTheirErrors)
{
    struct Case {
        const char* what;
        // The std::function lets lambdas with different captures share one table. They capture by
        // reference, so they must run before the test body ends.
        std::function<void()> work;
        int32_t error;
    };
    // A null file opens a database in memory, so each call gives an empty database of its own that
    // leaves nothing on disk.
    auto openMemory = [&]() {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        return db;
    };
    // Modes and lock types are compared exactly: "CREATE" is refused although "create" works. A
    // file that is absent in update mode gives 3125, but one that exists and is no database gives
    // 3138, so that case relies on work/a.txt being there. Undefined counts as no responder, while
    // a string, a number or an event gives 1034.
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
              // The first insert must succeed for the case to mean anything. The second one
              // repeats the value 1 in a unique column and is the call that gives 3131.
              SQLConnectionObject* db = openMemory();
              statement(db, "create table u (k integer unique)")->execute(-1, pondrak::nullObjectAtom);
              statement(db, "insert into u values (1)")->execute(-1, pondrak::nullObjectAtom);
              statement(db, "insert into u values (1)")->execute(-1, pondrak::nullObjectAtom);
          }, 3131 },
        { "named parameter the text lacks", [&] {
              // A value for a name the text doesn't contain is an error, not ignored: the text has
              // 0 parameters and 1 value was set.
              SQLStatementObject* s = statement(openMemory(), "select 1");
              setParameter(s, ":a", core->intToAtom(1));
              s->execute(-1, pondrak::nullObjectAtom);
          }, 3115 },
        { "a string for a responder", [&] { openMemory()->close(text("x")->toAtom()); }, 1034 },
        { "a number for a responder", [&] { connection()->openAsync(pondrak::nullObjectAtom, text("create"), core->intToAtom(3), false, 1024, pondrak::nullObjectAtom); }, 1034 },
        { "an event for a responder", [&] { statement(openMemory(), "select 1")->execute(-1, core->events().newEvent(text("result"), false, false)->toAtom()); }, 1034 },
        { "undefined for a responder", [&] { openMemory()->cancel(pondrak::undefinedAtom); }, 0 },
        { "asynchronous open", [&] {
              // Called through the script function with a count of 0, so the declared default
              // arguments are used, as when a script writes openAsync(). The first element of argv
              // is the receiver and isn't counted. The 0 expected here says just that the call
              // itself throws nothing.
              Atom made = connection()->toAtom();
              Atom argv[1] = { made };
              core->toplevel()->callFunction(get(made, "openAsync"), 0, argv);
          }, 0 },
        { "asynchronous open of an open connection", [&] {
              // The state is checked during the call, so opening twice throws at once even when
              // the opening itself would be asynchronous.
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
    // Declared outside the lambda so that the text outlives it and can be compared once errorOf
    // has confirmed that nothing else was thrown.
    std::string printed;
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        SQLStatementObject* mismatched = statement(db, "select :a, :b");
        Atom thrown = pondrak::undefinedAtom;
        // This is a native try block. The first setjmp returns 0 and the body runs; a script
        // exception jumps back here with another value and takes the else branch. A local that is
        // changed between the setjmp and the throw would have an indeterminate value after the
        // jump, so thrown is assigned in the catch branch.
        pondrak::ExceptionFrame frame;
        frame.beginTry(core, pondrak::ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            mismatched->execute(-1, pondrak::nullObjectAtom);
            // The normal path has to take the frame off again, or a later exception would jump
            // into a block that has already finished.
            frame.endTry();
        } else {
            frame.beginCatch();
            thrown = core->pendingException()->atom;
        }
        // The receiver fills the first slot and the count passed is 0, so toString runs on the
        // error object without arguments.
        Atom argv[1] = { thrown };
        printed = utf8(core->atomToString(core->toplevel()->callFunction(get(thrown, "toString"), 0, argv)));
        // The array joins as the number of parameters in the text, the number of values set, then
        // the names still waiting for a value: 2, 0, :a and :b.
        EXPECT_EQ(utf8(core->atomToString(get(thrown, "detailArguments"))), "2,0,:a,:b");
    }),
        0)
        << lastMessage;
    // The details are put between quotes without escaping, so the quote that closes ':b' stands
    // directly before the one that closes the details.
    EXPECT_EQ(printed,
        "SQLError: 'Error #3115: SQL Error.', details:'Mismatch in parameter count. Found 2 in SQL specified and 0 "
        "value(s) set in parameters property.\nExpecting values for ':a' and ':b'', operation:'execute', detailID:'1004'");
}


// A movie makes an encrypted database and opens it again with its key; a wrong key, no key and
// the old key after a re-encryption are refused as files that are not databases. The pages on
// disk decrypt with Python's cryptography under the key, and the key appears in no error text.
TEST_F(ScriptSQL, EncryptedDatabaseOpensOnlyWithItsKey)
{
    // Both keys are 16 characters, the length the connection takes; the 15-byte key in the next
    // test is refused with 3140.
    const std::string key = "0123456789abcdef";
    const std::string otherKey = "fedcba9876543210";
    std::string file = at("work/secret.db");
    ASSERT_EQ(errorOf([&] {
        // No mode is given here because the file doesn't exist yet. The later openings pass
        // "update", so a file that went missing would be an error and not a new empty database.
        SQLConnectionObject* db = openFile("work/secret.db", bytes(key.c_str()));
        statement(db, "create table notes (id integer primary key, body text)")->execute(-1, pondrak::nullObjectAtom);
        statement(db, "insert into notes (body) values ('titration at 25 C')")->execute(-1, pondrak::nullObjectAtom);
        // Closing comes before the raw bytes are read, so the test looks at a finished file that
        // no connection holds.
        db->close(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    std::vector<uint8_t> written = contents("work/secret.db");
    // This has to be an ASSERT: the next line takes 16 bytes from the front, which would run past
    // the end of a shorter file.
    ASSERT_GE(written.size(), 1024u);
    // A plain SQLite file begins with these 16 bytes. The length is passed explicitly because the
    // last one is a NUL, which a string made from the bare literal would drop.
    EXPECT_NE(std::string(written.begin(), written.begin() + 16), std::string("SQLite format 3\0", 16));
    const std::string check = std::string(GLIMT_PLAYER_TEST_DIR) + "/../../storage/sql/tests/page_codec_check.py";
    // The hex argument is the key's text, 30 for "0" up to 66 for "f". The hex after "ok" is the
    // decrypted start of the file, which spells "SQLite format 3" and a NUL.
    EXPECT_EQ(pythonFirstLine(check, file + " 30313233343536373839616263646566 1"), "ok 53514c69746520666f726d6174203300");
    // The last key byte is 67 in place of 66. One wrong byte must make the authentication fail,
    // not yield garbage that passes for a page.
    EXPECT_EQ(pythonFirstLine(check, file + " 30313233343536373839616263646567 1"), "tag mismatch");

    std::string read;
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = openFile("work/secret.db", bytes(key.c_str()), "update");
        // The rows are read before the key changes, which proves that the original key opens the
        // file. From the next line on that key must be refused.
        read = rows(db, "select id, body from notes", { "id", "body" });
        db->reencrypt(bytes(otherKey.c_str()), pondrak::nullObjectAtom);
        db->close(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(read, "1,titration at 25 C");

    struct Case {
        const char* what;
        std::string key;
        int32_t error;
    };
    // The cases run in turn against the one file, now under the second key. None of them writes,
    // so their order doesn't matter.
    const Case cases[] = {
        { "the new key", otherKey, 0 },
        { "the old key", key, 3138 },
        { "a wrong key", "0000000000000000", 3138 },
        { "no key", "", 3138 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] {
            // An empty string in the table is passed as null, which means no key at all and not a
            // key of length zero.
            SQLConnectionObject* db = openFile("work/secret.db", c.key.empty() ? pondrak::nullObjectAtom : bytes(c.key.c_str()), "update");
            // The select sits in the same errorOf as the opening, so the case holds whether the
            // key is refused on open or when a page is first read.
            statement(db, "select body from notes")->execute(-1, pondrak::nullObjectAtom);
            db->close(pondrak::nullObjectAtom);
        }),
            c.error)
            << c.what << ": " << lastMessage;
        // Both keys are looked for after each case, since either one may have been handed to the
        // connection by then.
        EXPECT_EQ(lastMessage.find(key), std::string::npos) << c.what;
        EXPECT_EQ(lastMessage.find(otherKey), std::string::npos) << c.what;
    }
    // Trace output is another way a key could leak, so the lines gathered during the whole test
    // are searched as well.
    for (const std::string& line : platform.traceLines) {
        EXPECT_EQ(line.find(key), std::string::npos) << line;
        EXPECT_EQ(line.find(otherKey), std::string::npos) << line;
    }
}

// Each way to misuse a key has its own error number, and several cases also fix which check comes
// first when more than one thing is wrong.
TEST_F(ScriptSQL, KeyRefusals)
{
    auto openMemory = [&]() {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        return db;
    };
    // Creates the unencrypted file that several cases below open again. It is an ASSERT because
    // those cases would otherwise fail for the wrong reason.
    ASSERT_EQ(errorOf([&] { openFile("work/plain.db", pondrak::nullObjectAtom)->close(pondrak::nullObjectAtom); }), 0) << lastMessage;
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
        // A piece of text that lastMessage must contain. For a missing argument it is the name of
        // the parameter.
        const char* message;
    };
    // A key for a plain file gives 3125, unlike a wrong key for an encrypted file, which gives
    // 3138. A short key on an unencrypted database in memory gives 3140 and not 3143, so the key
    // is judged before the database's encryption is.
    const Case cases[] = {
        { "a 15-byte key", [&] { openFile("work/k.db", bytes("0123456789abcde")); }, 3140, "" },
        { "a key for a database in memory", [&] { connection()->open(pondrak::nullObjectAtom, text("create"), false, 1024, bytes("0123456789abcdef")); }, 3141, "" },
        { "a key for a plain file", [&] { openFile("work/plain.db", bytes("0123456789abcdef"), "update"); }, 3125, "" },
        { "a key that is no ByteArray", [&] { openFile("work/k.db", text("0123456789abcdef")->toAtom()); }, 1034, "" },
        { "re-encrypting a plain database", [&] { openFile("work/plain.db", pondrak::nullObjectAtom)->reencrypt(bytes("0123456789abcdef"), pondrak::nullObjectAtom); }, 3143, "" },
        { "re-encrypting with no key", [&] { openMemory()->reencrypt(pondrak::nullObjectAtom, pondrak::nullObjectAtom); }, 2007, "newEncryptionKey" },
        { "re-encrypting with a short key", [&] { openMemory()->reencrypt(bytes("short"), pondrak::nullObjectAtom); }, 3140, "" },
        { "re-encrypting a closed connection", [&] { connection()->reencrypt(bytes("0123456789abcdef"), pondrak::nullObjectAtom); }, 3104, "" },
        { "re-encrypting in a transaction", [&] {
              // This file is unencrypted too, which alone would give 3143. Expecting 3103 fixes
              // that an open transaction is noticed first.
              SQLConnectionObject* db = openFile("work/plain.db", pondrak::nullObjectAtom, "update");
              db->begin(text("exclusive"), pondrak::nullObjectAtom);
              db->reencrypt(bytes("0123456789abcdef"), pondrak::nullObjectAtom);
          }, 3103, "" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { c.work(); }), c.error) << c.what << ": " << lastMessage;
        EXPECT_NE(lastMessage.find(c.message), std::string::npos) << c.what << ": " << lastMessage;
    }
    std::string printed;
    // thrownText catches the inner error and returns it as text, so the outer errorOf has to see
    // 0. The full text is needed because the same number also stands for a missing file, and the
    // details tell the two apart.
    ASSERT_EQ(errorOf([&] { printed = thrownText([&] { openFile("work/plain.db", bytes("0123456789abcdef"), "update"); }); }), 0);
    EXPECT_EQ(printed,
        "SQLError: 'Error #3125: Unable to open the database file.', details:'An encryption key cannot be specified when the "
        "database is not encrypted.', operation:'open', detailID:'1011'");
}

// Savepoints the connection names itself are taken back most recent first; a name of the
// script's own is quoted, so a double quote in it is part of the name.
TEST_F(ScriptSQL, SavepointsNestAndQuoteTheirNames)
{
    std::string after;
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        statement(db, "create table t (v integer)")->execute(-1, pondrak::nullObjectAtom);
        // A null name makes the connection choose one. No begin was called, so the savepoint
        // itself opens the transaction, as the next line checks.
        db->setSavepoint(nullptr, pondrak::nullObjectAtom);
        EXPECT_TRUE(db->get_inTransaction());
        statement(db, "insert into t values (1)")->execute(-1, pondrak::nullObjectAtom);
        db->setSavepoint(nullptr, pondrak::nullObjectAtom);
        statement(db, "insert into t values (2)")->execute(-1, pondrak::nullObjectAtom);
        // Goes back to the second savepoint: the row 2 is undone and the row 1 stays. The
        // connection must also forget that savepoint's name here, or the release below would reach
        // the wrong one.
        db->rollbackToSavepoint(nullptr, pondrak::nullObjectAtom);
        // With the second name taken back, null now means the first savepoint. Releasing the
        // outermost one commits and ends the transaction. Had this reached the second savepoint,
        // the transaction would still be open on the next line.
        db->releaseSavepoint(nullptr, pondrak::nullObjectAtom);
        EXPECT_FALSE(db->get_inTransaction());
        // Without quoting, the name would end at its double quote and the rest would run as SQL
        // that drops the table, which the last select needs.
        db->setSavepoint(text("a\"; drop table t; --"), pondrak::nullObjectAtom);
        statement(db, "insert into t values (3)")->execute(-1, pondrak::nullObjectAtom);
        db->rollbackToSavepoint(text("a\"; drop table t; --"), pondrak::nullObjectAtom);
        // Rolling back to a named savepoint leaves it in place, so it still has to be released to
        // end the transaction.
        db->releaseSavepoint(text("a\"; drop table t; --"), pondrak::nullObjectAtom);
        after = rows(db, "select v from t", { "v" });
    }),
        0)
        << lastMessage;
    // The values 2 and 3 were each inserted after a savepoint and rolled back, which leaves 1.
    EXPECT_EQ(after, "1");

    auto openMemory = [&]() {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        return db;
    };
    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
    };
    // A NUL would cut the name short inside SQL text, so it is refused; the byte length 3 is
    // passed so that the NUL stays in the string. Release and rollback outside a transaction give
    // 3105, even with no name at all.
    const Case cases[] = {
        { "an empty name", [&] { openMemory()->setSavepoint(text(""), pondrak::nullObjectAtom); }, 3141 },
        { "a name with a NUL", [&] { openMemory()->setSavepoint(pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>("a\0b"), 3), pondrak::nullObjectAtom); }, 3141 },
        { "release without a transaction", [&] { openMemory()->releaseSavepoint(nullptr, pondrak::nullObjectAtom); }, 3105 },
        { "rollback to without a transaction", [&] { openMemory()->rollbackToSavepoint(text("x"), pondrak::nullObjectAtom); }, 3105 },
        { "a savepoint on a closed connection", [&] { connection()->setSavepoint(nullptr, pondrak::nullObjectAtom); }, 3104 },
        { "release of an unknown savepoint", [&] {
              // The known savepoint puts the connection in a transaction, so the 3105 check passes
              // and the unknown name itself gives 3115.
              SQLConnectionObject* db = openMemory();
              db->setSavepoint(text("known"), pondrak::nullObjectAtom);
              db->releaseSavepoint(text("unknown"), pondrak::nullObjectAtom);
          }, 3115 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.work(); }), c.error) << c.what << ": " << lastMessage;
}

// An attached file is an ordinary database of the created user version; its name is bound,
// never part of the statement's text; an attached key encrypts it.
TEST_F(ScriptSQL, AttachedDatabases)
{
    std::string read;
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        // The quote and the semicolon would break the statement if the name were pasted into its
        // text. No key is given, so this file stays readable for Python.
        db->attach(text("x'; drop"), file(path("work/other.db"))->toAtom(), pondrak::nullObjectAtom, pondrak::nullObjectAtom);
        // In its own SQL a script must put such a name in double quotes, where the single quote
        // and the semicolon are ordinary characters.
        statement(db, "create table \"x'; drop\".samples (name text)")->execute(-1, pondrak::nullObjectAtom);
        statement(db, "insert into \"x'; drop\".samples values ('salt')")->execute(-1, pondrak::nullObjectAtom);
        // Encryption belongs to each file and not to the connection: the main database is in
        // memory without a key, and the one attached before is plain.
        db->attach(text("vault"), file(path("work/vault.db"))->toAtom(), pondrak::nullObjectAtom, bytes("0123456789abcdef"));
        statement(db, "create table vault.codes (c text)")->execute(-1, pondrak::nullObjectAtom);
        statement(db, "insert into vault.codes values ('K9')")->execute(-1, pondrak::nullObjectAtom);
        db->detach(text("x'; drop"), pondrak::nullObjectAtom);
        db->detach(text("vault"), pondrak::nullObjectAtom);
        db->close(pondrak::nullObjectAtom);
        // The attached file is now opened as a main database with the same key, so its table is
        // named without the vault prefix. This shows that the encrypted file stands on its own.
        read = rows(openFile("work/vault.db", bytes("0123456789abcdef"), "update"), "select c from codes", { "c" });
    }),
        0)
        << lastMessage;
    EXPECT_EQ(read, "K9");
    // The output is the user version and then the rows, so an attached file gets the same version
    // as one made by open.
    EXPECT_EQ(pythonQuery(at("work/other.db"), "select name from samples"), "3300101 [('salt',)]");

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
    // An empty or null name gives 3102 even on a closed connection, while a good name there gives
    // 3104, so the name is checked before the state. The NUL and the key for memory are tried on
    // an open connection.
    const Case cases[] = {
        { "an empty name before the state", [&] { connection()->attach(text(""), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom); }, 3102 },
        { "detach of null before the state", [&] { connection()->detach(nullptr, pondrak::nullObjectAtom); }, 3102 },
        { "a name with a NUL", [&] { openMemory()->attach(pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>("a\0b"), 3), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom); }, 3102 },
        { "attach on a closed connection", [&] { connection()->attach(text("a"), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom); }, 3104 },
        { "a key for memory", [&] { openMemory()->attach(text("a"), pondrak::nullObjectAtom, pondrak::nullObjectAtom, bytes("0123456789abcdef")); }, 3141 },
        { "a string for a file", [&] { openMemory()->attach(text("a"), text("x.db")->toAtom(), pondrak::nullObjectAtom, pondrak::nullObjectAtom); }, 3113 },
        { "a name attached twice", [&] {
              // The first attach succeeds and takes the name, so it is the second that gives 3125.
              SQLConnectionObject* db = openMemory();
              db->attach(text("a"), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom);
              db->attach(text("a"), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom);
          }, 3125 },
        { "detach of a name never attached", [&] { openMemory()->detach(text("nothing"), pondrak::nullObjectAtom); }, 3115 },
        { "attach in a transaction", [&] {
              // Attaching needs the connection to be outside a transaction, so callers must attach
              // before they begin.
              SQLConnectionObject* db = openMemory();
              db->begin(text("immediate"), pondrak::nullObjectAtom);
              db->attach(text("a"), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom);
          }, 3103 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.work(); }), c.error) << c.what << ": " << lastMessage;
}

// Analyze, deanalyze, compact, the cache and page sizes, automatic compaction and the column
// name styles, read back through the engine's pragmas and the names of a row's properties.
TEST_F(ScriptSQL, MaintenanceAndSettings)
{
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        // Settings can be read before opening: the style is already "default" and the page size is
        // 0 until a database is there.
        EXPECT_EQ(utf8(db->get_columnNameStyle()), "default");
        EXPECT_EQ(db->get_pageSize(), 0u);
        // Automatic compaction and the page size are fixed as the file is created, so both are
        // given values unlike those in the other tests.
        db->open(file(path("work/settings.db"))->toAtom(), text("create"), true, 4096, pondrak::nullObjectAtom);
        EXPECT_EQ(db->get_pageSize(), 4096u);
        EXPECT_TRUE(db->get_autoCompact());
        db->set_cacheSize(321);
        EXPECT_EQ(db->get_cacheSize(), 321u);
        statement(db, "create table items (name text, weight real)")->execute(-1, pondrak::nullObjectAtom);
        statement(db, "create index byName on items (name)")->execute(-1, pondrak::nullObjectAtom);
        statement(db, "insert into items values ('flask', 1.5)")->execute(-1, pondrak::nullObjectAtom);
        // Null analyzes the whole database, a name just that table. Both run before deanalyze,
        // which fails with 3115 when there are no statistics yet.
        db->analyze(nullptr, pondrak::nullObjectAtom);
        db->analyze(text("items"), pondrak::nullObjectAtom);
        db->deanalyze(pondrak::nullObjectAtom);
        db->compact(pondrak::nullObjectAtom);

        SQLStatementObject* select = statement(db, "select name from items");
        // This run uses the short column names. The same statement object runs again after the
        // style changes, to show that names from the first run don't stick to it.
        select->execute(-1, pondrak::nullObjectAtom);
        db->set_columnNameStyle(text("long"));
        EXPECT_EQ(utf8(db->get_columnNameStyle()), "long");
        // A long name is the table's name, an underscore and the column's name.
        EXPECT_EQ(rows(db, "select name from items", { "items_name" }), "flask");
        select->execute(-1, pondrak::nullObjectAtom);
        // The first run's result was never fetched, yet getResult has to give the row of the
        // second run, since only that one has a property named items_name.
        EXPECT_EQ(utf8(core->atomToString(get(api::display::objectOfAtom(get(select->getResult()->toAtom(), "data"))->getUintProperty(0), "items_name"))), "flask");
        // Upper case is accepted here, unlike for the open mode, and the style reads back as
        // "default".
        db->set_columnNameStyle(text("SHORT"));
        EXPECT_EQ(utf8(db->get_columnNameStyle()), "default");
        db->close(pondrak::nullObjectAtom);
        // Reading the style works on a closed connection, while setting it there gives 3104.
        EXPECT_EQ(utf8(db->get_columnNameStyle()), "default");
    }),
        0)
        << lastMessage;
    // The count of 1 says the statistics table is still in the file: deanalyze may empty it but
    // must not remove it, and compact must keep it.
    EXPECT_EQ(pythonQuery(at("work/settings.db"), "select count(*) from sqlite_master where name = 'sqlite_stat1'"), "3300101 [(1,)]");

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
    // The hostile table name must end as an ordinary 3115 for a table that isn't there. Deanalyze
    // gives the same number on a database that was never analyzed.
    const Case cases[] = {
        { "a null column name style", [&] { openMemory()->set_columnNameStyle(nullptr); }, 2007 },
        { "a column name style when closed", [&] { connection()->set_columnNameStyle(text("long")); }, 3104 },
        { "a cache size in a transaction", [&] {
              SQLConnectionObject* db = openMemory();
              db->begin(text("exclusive"), pondrak::nullObjectAtom);
              db->set_cacheSize(10);
          }, 3103 },
        { "compact in a transaction", [&] {
              // SQLite can't run VACUUM inside a transaction, so compact has to be refused while
              // one is open.
              SQLConnectionObject* db = openMemory();
              db->begin(text("exclusive"), pondrak::nullObjectAtom);
              db->compact(pondrak::nullObjectAtom);
          }, 3103 },
        { "deanalyze before analyze", [&] { openMemory()->deanalyze(pondrak::nullObjectAtom); }, 3115 },
        { "analyze of a table that is not there", [&] { openMemory()->analyze(text("nothing\"; drop"), pondrak::nullObjectAtom); }, 3115 },
        { "analyze on a closed connection", [&] { connection()->analyze(nullptr, pondrak::nullObjectAtom); }, 3104 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorOf([&] { c.work(); }), c.error) << c.what << ": " << lastMessage;
}

// Listeners for inserts, updates and deletes receive each row a statement changed, after the
// statement ran; the count of listeners rises with every registration and falls with each
// removal that finds one.
TEST_F(ScriptSQL, RowChangesReachListeners)
{
    // The scripts must be loaded before a function can be looked up in them by name.
    scripts.load(core);
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        statement(db, "create table t (v integer)")->execute(-1, pondrak::nullObjectAtom);
        Atom listener = scripts.function(core, "onSQLUpdate")->toAtom();
        // Goes through the method a script would call, so the connection can keep its count. The
        // count of 2 leaves out the receiver in the first slot.
        auto call = [&](const char* method, const char* type) {
            Atom argv[3] = { db->toAtom(), text(type)->toAtom(), listener };
            core->toplevel()->callFunction(get(db->toAtom(), method), 2, argv);
        };
        // The insert listener is registered twice. The count goes up for both, which gives 4,
        // although the event system holds the listener once.
        for (const char* type : { "insert", "insert", "update", "delete" })
            call("addEventListener", type);
        EXPECT_EQ(db->updateNotificationCount(), 4);
        // One statement changes two rows, so it must send two events, and each reaches the doubly
        // registered listener once.
        statement(db, "insert into t values (1), (2)")->execute(-1, pondrak::nullObjectAtom);
        statement(db, "update t set v = 5 where v = 2")->execute(-1, pondrak::nullObjectAtom);
        statement(db, "delete from t where v = 1")->execute(-1, pondrak::nullObjectAtom);
        // This removes the listener, but the count falls by just one, from 4 to 3, because it
        // follows the calls and not the distinct listeners.
        call("removeEventListener", "insert");
        EXPECT_EQ(db->updateNotificationCount(), 3);
        // The first of the five removals finds the delete listener and takes the count to 2. The
        // other four find nothing and must leave it alone, or it would go down to -2.
        for (int i = 0; i < 5; ++i)
            call("removeEventListener", "delete");
        EXPECT_EQ(db->updateNotificationCount(), 2);
    }),
        0)
        << lastMessage;
    // The last number is the row id and not the value: the updated row holds 5 by then but is
    // still row 2, and the deleted one is row 1.
    const std::vector<std::string> expected = { "insert t 1", "insert t 2", "update t 2", "delete t 1" };
    ASSERT_GE(platform.traceLines.size(), expected.size());
    // Just the tail is compared, since the trace may already hold other lines. The size check
    // above keeps the iterator from moving before the start.
    EXPECT_EQ(std::vector<std::string>(platform.traceLines.end() - expected.size(), platform.traceLines.end()), expected);
}

// The schema of a database: tables with their columns, views, indices and triggers, never
// the engine's own objects; the most recent result first.
TEST_F(ScriptSQL, SchemaDescribesTheDatabase)
{
    std::string described;
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        // The autoincrement makes SQLite add a table of its own, which must not show up in the
        // description. The doubled quote makes a table whose name holds one double quote.
        for (const char* sql : {
                 "create table items (id integer primary key autoincrement, name text not null collate nocase, note text collate rtrim)",
                 "create view named as select name from items",
                 "create index byName on items (name)",
                 "create trigger stamp after insert on items begin update items set note = 'new' where id = new.id; end",
                 "create table \"odd\"\"name\" (k)",
             })
            statement(db, sql)->execute(-1, pondrak::nullObjectAtom);
        // Before anything was loaded the result is null, not an empty schema.
        EXPECT_EQ(db->getSchemaResult(), nullptr);
        // Long names would also change the property names of the queries that read the schema, so
        // loading has to work with this style set and then leave it in force.
        db->set_columnNameStyle(text("long"));
        db->loadSchema(nullptr, nullptr, text("main"), true, pondrak::nullObjectAtom);
        // The second load asks for indices alone and without columns. It follows the full one so
        // that the two results can be told apart by what they hold.
        db->loadSchema(core->events().apiClass(ApiClass::SQLIndexSchema), nullptr, text("main"), false, pondrak::nullObjectAtom);
        // Each call hands over one result and removes it. The index result comes first because it
        // is the newest, then the full one, then null.
        Atom indices = db->getSchemaResult()->toAtom();
        // A kind that wasn't asked for is an empty array and not null, so scripts can read its
        // length.
        EXPECT_EQ(core->atomToNumber(get(get(indices, "tables"), "length")), 0);
        EXPECT_EQ(utf8(core->atomToString(get(api::display::objectOfAtom(get(indices, "indices"))->getUintProperty(0), "table"))), "items");
        Atom all = db->getSchemaResult()->toAtom();
        EXPECT_EQ(db->getSchemaResult(), nullptr);
        auto describe = [&](const char* list) {
            auto* objects = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(get(all, list)));
            for (uint32_t i = 0; i < objects->get_length(); ++i) {
                Atom object = objects->getUintProperty(i);
                described += std::string(list) + ":" + utf8(core->atomToString(get(object, "name"))) + "@"
                    + utf8(core->atomToString(get(object, "database")));
                // Picks out "indices" by its first letter and "triggers" by its second. These
                // belong to a table and have no columns to list, unlike tables and views.
                if (list[0] == 'i' || list[1] == 'r') {
                    described += " on " + utf8(core->atomToString(get(object, "table"))) + "\n";
                    continue;
                }
                auto* columns = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(get(object, "columns")));
                for (uint32_t c = 0; c < columns->get_length(); ++c) {
                    Atom column = columns->getUintProperty(c);
                    described += " " + utf8(core->atomToString(get(column, "name")));
                    // The flags are written in this fixed order after each column name. A column
                    // declared without a type has a null dataType, which prints as "null".
                    for (const char* flag : { "primaryKey", "allowNull", "autoIncrement", "dataType", "defaultCollationType" })
                        described += "," + utf8(core->atomToString(get(column, flag)));
                }
                described += "\n";
            }
        };
        for (const char* list : { "tables", "views", "indices", "triggers" })
            describe(list);
        // Long names are back on after the description.
        EXPECT_EQ(rows(db, "select name from items", { "items_name" }), "");
    }),
        0)
        << lastMessage;
    // The id line reads as primary key, null not allowed, automatic numbering, type and collation.
    // The rtrim collation is reported as binary, and so is the view's column, which doesn't take
    // over the noCase or the type of the table column behind it.
    EXPECT_EQ(described,
        "tables:items@main id,true,false,true,INTEGER,binary name,false,false,false,TEXT,noCase note,false,true,false,TEXT,binary\n"
        "tables:odd\"name@main k,false,true,false,null,binary\n"
        "views:named@main name,false,true,false,null,binary\n"
        "indices:byName@main on items\n"
        "triggers:stamp@main on items\n");

    struct Case {
        const char* what;
        std::function<void()> work;
        int32_t error;
        const char* message;
    };
    auto openMemory = [&]() {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        return db;
    };
    // The messages are pieces of the details. Names in them appear exactly as given, quotes
    // included, and a missing name changes the wording from one object to a database or a type
    // with no objects.
    const Case cases[] = {
        { "another class", [&] { openMemory()->loadSchema(core->events().apiClass(ApiClass::SQLStatement), nullptr, text("main"), true, pondrak::nullObjectAtom); }, 3111, "" },
        { "a closed connection", [&] { connection()->loadSchema(nullptr, nullptr, text("main"), true, pondrak::nullObjectAtom); }, 3104, "" },
        { "an empty database", [&] { openMemory()->loadSchema(nullptr, nullptr, text("main"), true, pondrak::nullObjectAtom); }, 3115,
            "details:'No schema objects in database 'main' were found.', operation:'schema', detailID:'1010'" },
        { "a name matching nothing", [&] { openMemory()->loadSchema(nullptr, text("x' or '1'='1"), text("main"), true, pondrak::nullObjectAtom); }, 3115,
            "The schema object with name 'x' or '1'='1' in database 'main' was not found." },
        { "a database not attached", [&] { openMemory()->loadSchema(core->events().apiClass(ApiClass::SQLTableSchema), text("t"), text("other\"db"), true, pondrak::nullObjectAtom); }, 3115,
            "detailID:'1007'" },
        { "the temporary database", [&] { openMemory()->loadSchema(core->events().apiClass(ApiClass::SQLViewSchema), nullptr, text("temp"), true, pondrak::nullObjectAtom); }, 3115,
            "No schema objects with type 'view' in database 'temp' were found." },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { c.work(); }), c.error) << c.what << ": " << lastMessage;
        std::string printed;
        // The work runs a second time because thrownText has to catch the error itself to print
        // its details. A case must therefore be repeatable, which holds as each one opens a new
        // connection.
        EXPECT_EQ(errorOf([&] { printed = thrownText(c.work); }), 0);
        EXPECT_NE(printed.find(c.message), std::string::npos) << c.what << ": " << printed;
    }
}

// Dates are stored as Julian day numbers and read back as Dates; any other object (a ByteArray
// too) is stored serialized as a blob and read back equal; XML comes back as XML.
// Rows made of a sealed class with typed properties: each column is stored through the class's
// own property, converted to its type; a column the class has no property for is reported as
// an uncaught error and the row keeps the other columns.
TEST_F(ScriptSQL, RowsOfATypedItemClass)
{
    std::string read;
    // Remembers how many lines were traced so far, so that the one added by the query can be told
    // from earlier output.
    size_t traced = platform.traceLines.size();
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        // The column that Point lacks stands in the middle, so y is stored only if the row goes on
        // after the failure. The text '4.5' has to pass through the typed property.
        SQLStatementObject* select = statement(db, "select 3 as x, 'abc' as extra, '4.5' as y");
        select->set_itemClass(core->events().apiClass(ApiClass::Point));
        select->execute(-1, pondrak::nullObjectAtom);
        Atom row = api::display::objectOfAtom(get(select->getResult()->toAtom(), "data"))->getUintProperty(0);
        read = utf8(core->atomToString(get(row, "x"))) + "," + utf8(core->atomToString(get(row, "y")));
        // Checks the row's class as well, since a plain object with x and y would print the same
        // two values.
        read += core->isOfType(row, core->events().apiClass(ApiClass::Point)->instanceTraits()) ? " Point" : " other";
    }),
        0)
        << lastMessage;
    EXPECT_EQ(read, "3,4.5 Point");
    // One line more, for the one unknown column. The query itself still succeeds, as the errorOf
    // above requires, and the ASSERT makes sure there is a last line to read.
    ASSERT_EQ(platform.traceLines.size(), traced + 1);
    EXPECT_NE(platform.traceLines.back().find("ReferenceError"), std::string::npos) << platform.traceLines.back();
}

// Values of four kinds are written through parameters and read back by a script-side view of the
// row, then Python looks at how the first three were stored.
TEST_F(ScriptSQL, DatesObjectsAndMarkupRoundTrip)
{
    std::string read;
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = openFile("work/typed.db", pondrak::nullObjectAtom);
        // The declared types tell the connection what to rebuild on reading, as SQLite itself
        // stores just numbers, text and blobs.
        statement(db, "create table log (at date, data object, raw bytearray, doc xml)")->execute(-1, pondrak::nullObjectAtom);
        SQLStatementObject* insert = statement(db, "insert into log values (:at, :data, :raw, :doc)");
        // The first slot is for the receiver and isn't counted among the 7 arguments. Months count
        // from 0, so the 2 is March and the date is 4 March 2012, 5:06:07.
        Atom dateArgv[8] = { pondrak::nullObjectAtom, core->intToAtom(2012), core->intToAtom(2), core->intToAtom(4),
            core->intToAtom(5), core->intToAtom(6), core->intToAtom(7), core->intToAtom(0) };
        setParameter(insert, ":at", core->toplevel()->builtinClass(pondrak::BuiltinClassId::Date)->construct(7, dateArgv));
        Atom object = core->toplevel()->objectClass()->newInstance()->toAtom();
        core->toplevel()->setPublicProperty(object, core->internStringLatin1("mass"), core->doubleToAtom(2.5));
        setParameter(insert, ":data", object);
        setParameter(insert, ":raw", bytes("AB"));
        Atom xmlArgv[2] = { pondrak::nullObjectAtom, text("<flask volume=\"250\"/>")->toAtom() };
        setParameter(insert, ":doc", core->toplevel()->builtinClass(pondrak::BuiltinClassId::XML)->construct(1, xmlArgv));
        insert->execute(-1, pondrak::nullObjectAtom);

        SQLStatementObject* select = statement(db, "select at, data, raw, doc from log");
        select->execute(-1, pondrak::nullObjectAtom);
        Atom row = api::display::objectOfAtom(get(select->getResult()->toAtom(), "data"))->getUintProperty(0);
        Atom at = get(row, "at");
        Atom argv[1] = { at };
        // The parts are read with the Date's own script methods, so a bare number coming back in
        // place of a Date would fail here. The month is printed uncorrected, which is why March
        // shows as 2.
        read = utf8(core->atomToString(core->toplevel()->callFunction(get(at, "getFullYear"), 0, argv))) + "-"
            + utf8(core->atomToString(core->toplevel()->callFunction(get(at, "getMonth"), 0, argv))) + "-"
            + utf8(core->atomToString(core->toplevel()->callFunction(get(at, "getDate"), 0, argv))) + " "
            + utf8(core->atomToString(core->toplevel()->callFunction(get(at, "getHours"), 0, argv))) + ":"
            + utf8(core->atomToString(core->toplevel()->callFunction(get(at, "getMinutes"), 0, argv))) + ":"
            + utf8(core->atomToString(core->toplevel()->callFunction(get(at, "getSeconds"), 0, argv)));
        read += " " + utf8(core->atomToString(get(get(row, "data"), "mass")));
        Atom raw = get(row, "raw");
        read += " " + utf8(core->atomToString(get(raw, "length"))) + ":" + utf8(core->atomToString(raw));
        // The cast gives null if the column came back as anything but XML, such as its text, and
        // the comparison then fails with a readable "not XML".
        auto* doc = dynamic_cast<pondrak::XMLObject*>(api::display::objectOfAtom(get(row, "doc")));
        read += " " + (doc ? utf8(doc->toXMLString()) : std::string("not XML"));
        db->close(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(read, "2012-2-4 5:6:7 2.5 2:AB <flask volume=\"250\"/>");
    // Python sees a real Julian day number (local time, so only its type and the day are
    // checked) and blobs holding the serialized values.
    EXPECT_EQ(pythonQuery(at("work/typed.db"), "select typeof(at), cast(at as integer) = 2455990, typeof(data), hex(raw) from log"),
        "3300101 [('real', 1, 'blob', '0C054142')]");
}


// A prefetch count reads that many rows; next reads on, and the statement stays executing
// until its last row was read or it is cancelled.
TEST_F(ScriptSQL, PrefetchAndNext)
{
    std::string batches;
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
        statement(db, "create table t (v integer)")->execute(-1, pondrak::nullObjectAtom);
        statement(db, "insert into t values (1), (2), (3), (4), (5)")->execute(-1, pondrak::nullObjectAtom);
        SQLStatementObject* select = statement(db, "select v from t order by v");
        // Takes one result and notes how many rows it has and whether it was the last, so each
        // execute or next must be followed by exactly one call of this.
        auto batch = [&] {
            Atom result = select->getResult()->toAtom();
            Atom data = get(result, "data");
            batches += pondrak::isNullOrUndefined(data) ? std::string("none") : utf8(core->atomToString(get(data, "length")));
            batches += get(result, "complete") == pondrak::trueAtom ? " complete;" : " more;";
        };
        // A count of 0 runs the statement without handing over rows: the data is null and not an
        // empty array, and the statement counts as finished.
        select->execute(0, pondrak::nullObjectAtom);
        batch();
        EXPECT_FALSE(select->get_executing());
        select->execute(2, pondrak::nullObjectAtom);
        batch();
        EXPECT_TRUE(select->get_executing());
        // Reading goes on where the last batch stopped, so this gives the rows 3 and 4. Row 5 is
        // still unread and the result isn't complete.
        select->next(2, pondrak::nullObjectAtom);
        batch();
        // With -1 the rest is read in one go, here the single row 5, and the statement stops
        // executing.
        select->next(-1, pondrak::nullObjectAtom);
        batch();
        EXPECT_FALSE(select->get_executing());
        select->execute(3, pondrak::nullObjectAtom);
        batch();
        // Two rows are still unread at this point. Without the cancel the next execute would give
        // 3110, and after it the query starts again from the first row.
        select->cancel();
        EXPECT_FALSE(select->get_executing());
        select->execute(-1, pondrak::nullObjectAtom);
        batch();
    }),
        0)
        << lastMessage;
    EXPECT_EQ(batches, "none complete;2 more;2 more;1 complete;3 more;5 complete;");

    struct Case {
        const char* what;
        std::function<void(SQLStatementObject*)> work;
        int32_t error;
    };
    const Case cases[] = {
        { "next when not executing", [&](SQLStatementObject* s) { s->next(1, pondrak::nullObjectAtom); }, 3107 },
        { "execute while executing", [&](SQLStatementObject* s) {
              s->execute(1, pondrak::nullObjectAtom);
              s->execute(1, pondrak::nullObjectAtom);
          }, 3110 },
        { "another text while executing", [&](SQLStatementObject* s) {
              s->execute(1, pondrak::nullObjectAtom);
              s->set_text(text("select 2"));
          }, 3106 },
    };
    // The query has two rows, so execute with a count of 1 leaves one unread and keeps the
    // statement executing, which the last two cases depend on.
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] {
            SQLConnectionObject* db = connection();
            db->open(pondrak::nullObjectAtom, text("create"), false, 1024, pondrak::nullObjectAtom);
            c.work(statement(db, "select 1 union all select 2"));
        }),
            c.error)
            << c.what << ": " << lastMessage;
    }
}


// Each operation that succeeds on a connection that works at once reports its event, in the
// order of the calls; a begin inside an open transaction sends nothing and reports nothing.
TEST_F(ScriptSQL, SuccessesAreReportedAsEvents)
{
    // Loads the script that holds the listener, which traces the type of each event it receives.
    scripts.load(core);
    const char* const types[] = { "open", "begin", "setSavepoint", "releaseSavepoint", "rollbackToSavepoint", "commit", "rollback",
        "attach", "detach", "analyze", "deanalyze", "compact", "reencrypt", "schema", "close" };
    // Events are compared from this point on, so anything traced while loading doesn't count.
    size_t before = platform.traceLines.size();
    EXPECT_EQ(errorOf([&] {
        SQLConnectionObject* db = connection();
        for (const char* type : types)
            core->events().addListener(db, core->internStringLatin1(type), scripts.function(core, "onSQLEvent"), false, 0, false);
        // The database gets a key because reencrypt further down refuses a plain one with 3143.
        db->open(file(path("work/events.db"))->toAtom(), text("create"), false, 1024, bytes("0123456789abcdef"));
        statement(db, "create table t (v integer)")->execute(-1, pondrak::nullObjectAtom);
        db->begin(nullptr, pondrak::nullObjectAtom);
        // The transaction is already open, so this call must neither throw nor trace. The expected
        // list has one "begin" for the two calls.
        db->begin(nullptr, pondrak::nullObjectAtom);
        db->setSavepoint(text("a"), pondrak::nullObjectAtom);
        db->setSavepoint(text("b"), pondrak::nullObjectAtom);
        // The inner savepoint goes first and leaves the outer one open for the rollback. The
        // commit then ends the transaction together with that outer savepoint.
        db->releaseSavepoint(text("b"), pondrak::nullObjectAtom);
        db->rollbackToSavepoint(text("a"), pondrak::nullObjectAtom);
        db->commit(pondrak::nullObjectAtom);
        db->begin(text("immediate"), pondrak::nullObjectAtom);
        db->rollback(pondrak::nullObjectAtom);
        // Attaching comes after the rollback since it is refused inside a transaction. Likewise
        // deanalyze must follow analyze, which creates the statistics it clears.
        db->attach(text("other"), pondrak::nullObjectAtom, pondrak::nullObjectAtom, pondrak::nullObjectAtom);
        db->detach(text("other"), pondrak::nullObjectAtom);
        db->analyze(nullptr, pondrak::nullObjectAtom);
        db->deanalyze(pondrak::nullObjectAtom);
        db->compact(pondrak::nullObjectAtom);
        db->reencrypt(bytes("fedcba9876543210"), pondrak::nullObjectAtom);
        // The table made at the start is needed here, because loading the schema of an empty
        // database is an error.
        db->loadSchema(nullptr, nullptr, text("main"), false, pondrak::nullObjectAtom);
        db->close(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    std::vector<std::string> traced(platform.traceLines.begin() + long(before), platform.traceLines.end());
    EXPECT_EQ(traced,
        std::vector<std::string>({ "open", "begin", "setSavepoint", "setSavepoint", "releaseSavepoint", "rollbackToSavepoint",
            "commit", "begin", "rollback", "attach", "detach", "analyze", "deanalyze", "compact", "reencrypt", "schema", "close" }));
}


// A file Python's sqlite3 wrote opens here: dates as Julian day numbers become Dates, blobs
// holding a serialized value become the value, and the user version stays the writer's.
TEST_F(ScriptSQL, ReadsADatabasePythonWrote)
{
    std::string file = at("work/python.db");
    // The SQL is in double quotes on the command line so that its own single quotes survive. The
    // ASSERT stops the test if Python couldn't write the file.
    ASSERT_EQ(pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/sql_write.py",
                  "'" + file + "' \"pragma user_version = 7; create table samples (id integer primary key, name text, "
                               "made date, raw bytearray); insert into samples values (1, 'quartz', 2455990.5, x'0C054142');\""),
        "ok");
    std::string read;
    ASSERT_EQ(errorOf([&] {
        // Update mode insists on an existing file, so the rows read below can only be the ones
        // Python wrote.
        SQLConnectionObject* db = openFile("work/python.db", pondrak::nullObjectAtom, "update");
        SQLStatementObject* select = statement(db, "select name, made, raw from samples");
        select->execute(-1, pondrak::nullObjectAtom);
        Atom row = api::display::objectOfAtom(get(select->getResult()->toAtom(), "data"))->getUintProperty(0);
        Atom made = get(row, "made");
        Atom argv[1] = { made };
        read = utf8(core->atomToString(get(row, "name"))) + " "
            + utf8(core->atomToString(core->toplevel()->callFunction(get(made, "getFullYear"), 0, argv))) + "-"
            + utf8(core->atomToString(core->toplevel()->callFunction(get(made, "getMonth"), 0, argv))) + "-"
            + utf8(core->atomToString(core->toplevel()->callFunction(get(made, "getDate"), 0, argv))) + " "
            + utf8(core->atomToString(get(row, "raw")));
        db->close(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    // Day 2455990.5 is midnight on 4 March 2012, with the month counted from 0. The blob has the
    // same bytes the player wrote for "AB" in the round trip test.
    EXPECT_EQ(read, "quartz 2012-2-4 AB");
    // Opening in update mode must not stamp the player's own version on the file, so Python still
    // finds its 7.
    EXPECT_EQ(pythonQuery(file, "select count(*) from samples"), "7 [(1,)]");
}

// Day numbers another writer stored that no calendar date has (past the year 9999, before
// 4714 BC, infinities, an integer near 2^62) read as invalid Dates, the others as the dates
// Python's sqlite3 gives them with date().
TEST_F(ScriptSQL, DayNumbersOutsideTheCalendarReadAsInvalidDates)
{
    std::string file = at("work/far.db");
    // The ninth thousands are split closely: 5373484.25 is the evening of 31 December 9999 and
    // still valid, while 5373484.5 is the first moment of the year 10000 and isn't. SQLite reads
    // 9e999 as infinity.
    ASSERT_EQ(pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/sql_write.py",
                  "'" + file
                      + "' \"create table days (id integer primary key, made date); insert into days (made) values "
                        "(2455990.5), (5373484.25), (1e308), (9e999), (-9e999), (4611686018427387904), (5373484.5), "
                        "(-1), (1.07e11);\""),
        "ok");
    // Starts the text in the form pythonQuery prints: a user version of 0, as this file never sets
    // one, and the bracket of the Python list.
    std::string read = "0 [";
    ASSERT_EQ(errorOf([&] {
        SQLConnectionObject* db = openFile("work/far.db", pondrak::nullObjectAtom, "read");
        SQLStatementObject* select = statement(db, "select made from days order by id");
        select->execute(-1, pondrak::nullObjectAtom);
        auto* rows = api::display::objectOfAtom(get(select->getResult()->toAtom(), "data"));
        // The 9 is the number of values inserted above and has to change with them.
        for (uint32_t i = 0; i < 9; ++i) {
            Atom made = get(rows->getUintProperty(i), "made");
            auto field = [&](const char* getter) {
                Atom argv[1] = { made };
                return core->atomToNumber(core->toplevel()->callFunction(get(made, getter), 0, argv));
            };
            char text[32];
            // An invalid Date has NaN as its time, where SQLite's date() gives NULL and Python
            // prints None. It is tested first because converting a NaN to int for the other branch
            // is undefined.
            if (std::isnan(field("getTime")))
                std::snprintf(text, sizeof text, "(None,)");
            else
                std::snprintf(text, sizeof text, "('%04d-%02d-%02d',)", int(field("getFullYear")),
                    int(field("getMonth")) + 1, int(field("getDate")));
            read += std::string(i ? ", " : "") + text;
        }
        db->close(pondrak::nullObjectAtom);
    }),
        0)
        << lastMessage;
    // The expected text comes from SQLite itself and isn't written out here, so the two readers
    // have to agree on each of the nine values.
    EXPECT_EQ(read + "]", pythonQuery(file, "select date(made) from days order by id"));
}

} // namespace
// Content outside the application sandbox may not make SQL objects.
class RemoteScriptSQL : public ScriptSQL {
protected:
    // The base class takes the address the content was loaded from. One from the web places the
    // script outside the application sandbox.
    RemoteScriptSQL()
        : ScriptSQL("http://example.com/lab.zkt")
    {
    }
};

TEST_F(RemoteScriptSQL, ConstructionIsASecurityError)
{
    // Both classes are refused on construction, before there is any object to call.
    for (ApiClass cls : { ApiClass::SQLConnection, ApiClass::SQLStatement }) {
        EXPECT_EQ(errorOf([&] {
            Atom argv[1] = { pondrak::nullObjectAtom };
            // A count of 0 means no arguments, and the one slot is for the receiver, so the 3205
            // can't come from a bad argument.
            core->events().apiClass(cls)->construct(0, argv);
        }),
            3205)
            << int(cls);
    }
}

} // namespace player::testing
