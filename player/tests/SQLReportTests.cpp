// The SQL report classes as scripts see them: SQLError's fields and text, SQLResult's
// defaults and row count, the events' fields and clones, and the constant classes' values.

#include "api/display/EventSystem.h"
#include "player/library/data/SQLReports.h"
#include "player/tests/ScriptPlayerTest.h"
#include "vm/core/Multiname.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

// Builds SQL error, result and event objects through their script classes and reads them back by
// property name, so the checks see what a script would see. A test passes its body to errorOf,
// which runs it as one script entry; inside it, make constructs an object, get and call reach its
// members, and text and string convert between C++ and script strings. An expected 0 from errorOf
// shows only that nothing was thrown, since field mismatches are recorded by the EXPECT lines
// inside the body. The result code mapping is tested without the fixture because it is a plain
// function.
class SQLReports : public ScriptPlayerTest {
protected:
    // Runs work as a script entry; the error's number, 0 when it completed.
    int32_t errorOf(const std::function<void()>& work)
    {
        // The checks run while this call is active, so an ASSERT inside the work leaves only the
        // lambda; the entry then still completes and 0 is returned.
        pondrak::embed::Report report = core->runNative(work);
        lastMessage = report.message;
        // A failure that carries no number becomes -1, so that 0 can only mean completion.
        return report.completed() ? 0 : (report.errorNumber ? report.errorNumber : -1);
    }
    // The following run within a script entry.
    Atom text(const char* value)
    {
        // A null pointer becomes script null, which lets a case pass null as distinct from the
        // empty string; strlen could not take it.
        if (!value)
            return pondrak::nullObjectAtom;
        return pondrak::String::createUTF8(core, reinterpret_cast<const uint8_t*>(value), int32_t(std::strlen(value)))->toAtom();
    }
    Atom make(ApiClass kind, std::initializer_list<Atom> list)
    {
        // Slot 0 is the receiver's place and the arguments start at slot 1, so at most seven fit.
        // The count given to construct leaves slot 0 out: five arguments fill slots 1 to 5 and
        // pass 5.
        Atom argv[8] = { pondrak::nullObjectAtom };
        std::copy(list.begin(), list.end(), argv + 1);
        return core->events().apiClass(kind)->construct(int32_t(list.size()), argv);
    }
    Atom get(Atom object, const char* property)
    {
        pondrak::Toplevel* toplevel = core->toplevel();
        pondrak::Multiname name(core->findPublicNamespace(), core->internStringLatin1(property));
        return toplevel->getProperty(object, name, toplevel->vtableOf(object));
    }
    Atom call(Atom object, const char* method)
    {
        // The object itself is the receiver in slot 0, and the count of 0 says that no arguments
        // follow it.
        Atom argv[1] = { object };
        return core->toplevel()->callFunction(get(object, method), 0, argv);
    }
    std::string string(Atom value)
    {
        pondrak::String* s = core->atomToStringOrNull(value);
        // A missing string reads as "null", so a comparison fails with readable output instead of
        // dereferencing a null pointer. The text "null" itself would look the same.
        return s ? PlayerAvmCore::utf8(s) : std::string("null");
    }

    // Overwritten by each errorOf call. The assertions stream it only after their comparison has
    // failed, by which time it holds the message of that very run.
    std::string lastMessage;
};

TEST_F(SQLReports, SQLErrorKeepsItsFieldsAndPrintsThem)
{
    struct Case {
        const char* details;
        int32_t detailID;
        const char* printed;
        const char* keptDetails;
    };
    // A detailID of -1 means none and is left out of the printed text, while 0 is a real id and
    // prints as detailID:'0'. Null details are kept and printed as the empty string.
    const Case cases[] = {
        { "bad", -1, "SQLError: 'm', details:'bad', operation:'execute'", "bad" },
        { "bad", 2003, "SQLError: 'm', details:'bad', operation:'execute', detailID:'2003'", "bad" },
        { nullptr, -1, "SQLError: 'm', details:'', operation:'execute'", "" },
        { "", 0, "SQLError: 'm', details:'', operation:'execute', detailID:'0'", "" },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(errorOf([&] {
            Atom error = make(ApiClass::SQLError, { text("execute"), text(c.details), text("m"), core->intToAtom(3119),
                core->intToAtom(c.detailID) });
            EXPECT_EQ(string(call(error, "toString")), c.printed);
            EXPECT_EQ(string(get(error, "details")), c.keptDetails);
            EXPECT_EQ(core->atomToInt32(get(error, "detailID")), c.detailID);
            EXPECT_EQ(core->atomToInt32(get(error, "errorID")), 3119);
            EXPECT_EQ(string(get(error, "message")), "m");
            EXPECT_EQ(string(get(error, "operation")), "execute");
            // The static_cast checks nothing, so detailArguments has to be an array here; the null
            // check stops the lambda before the length is read.
            auto* arguments = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(get(error, "detailArguments")));
            ASSERT_NE(arguments, nullptr);
            EXPECT_EQ(arguments->get_length(), 0u);
        }),
            0)
            << lastMessage;
    }
}

TEST_F(SQLReports, SQLResultDefaultsAndRowCountModulo)
{
    ASSERT_EQ(errorOf([&] {
        // An empty list passes an argument count of 0, so the values checked next are the
        // constructor's own defaults.
        Atom plain = make(ApiClass::SQLResult, {});
        EXPECT_EQ(get(plain, "data"), pondrak::nullObjectAtom);
        EXPECT_EQ(core->atomToNumber(get(plain, "rowsAffected")), 0);
        EXPECT_EQ(get(plain, "complete"), pondrak::trueAtom);
        EXPECT_EQ(core->atomToNumber(get(plain, "lastInsertRowID")), 0);
        Atom negative = make(ApiClass::SQLResult,
            { pondrak::nullObjectAtom, core->intToAtom(-1), pondrak::falseAtom, core->doubleToAtom(7) });
        // The count is taken modulo 2^32, so -1 becomes 4294967296 - 1 = 4294967295. It is read as
        // a number because that value doesn't fit an int32.
        EXPECT_EQ(core->atomToNumber(get(negative, "rowsAffected")), 4294967295.0);
        EXPECT_EQ(get(negative, "complete"), pondrak::falseAtom);
        EXPECT_EQ(core->atomToNumber(get(negative, "lastInsertRowID")), 7);
    }),
        0)
        << lastMessage;
}

TEST_F(SQLReports, EventsCarryTheirFieldsIntoClones)
{
    ASSERT_EQ(errorOf([&] {
        Atom update = make(ApiClass::SQLUpdateEvent,
            { text("insert"), pondrak::falseAtom, pondrak::falseAtom, text("items"), core->doubleToAtom(12) });
        // Only the copy is read below, so a field that clone forgets shows up here even if the
        // original holds it.
        Atom copy = call(update, "clone");
        EXPECT_EQ(string(get(copy, "type")), "insert");
        EXPECT_EQ(string(get(copy, "table")), "items");
        EXPECT_EQ(core->atomToNumber(get(copy, "rowID")), 12);

        Atom error = make(ApiClass::SQLError, { text("open"), text("d"), text("Error #3125"), core->intToAtom(3125) });
        Atom failed = make(ApiClass::SQLErrorEvent, { text("error"), pondrak::falseAtom, pondrak::falseAtom, error });
        Atom failedCopy = call(failed, "clone");
        // Equal atoms mean the same object: the clone refers to the original SQLError and not to a
        // copy of it.
        EXPECT_EQ(get(failedCopy, "error"), error);
        // The event was given only the error object, so its errorID and text must come from that
        // object's number and message.
        EXPECT_EQ(core->atomToInt32(get(failedCopy, "errorID")), 3125);
        EXPECT_EQ(string(get(failedCopy, "text")), "Error #3125");

        Atom done = make(ApiClass::SQLEvent, { text("rollbackToSavepoint") });
        EXPECT_EQ(string(get(call(done, "clone"), "type")), "rollbackToSavepoint");
    }),
        0)
        << lastMessage;
}

TEST_F(SQLReports, ConstantsNameTheOperations)
{
    struct Case {
        ApiClass cls;
        const char* name;
        const char* value;
    };
    const Case cases[] = {
        { ApiClass::SQLEvent, "ROLLBACK_TO_SAVEPOINT", "rollbackToSavepoint" },
        { ApiClass::SQLEvent, "OPEN", "open" },
        { ApiClass::SQLEvent, "RESULT", "result" },
        { ApiClass::SQLEvent, "CANCEL", "cancel" },
        { ApiClass::SQLErrorOperation, "SET_SAVEPOINT", "setSavepoint" },
        { ApiClass::SQLErrorOperation, "EXECUTE", "execute" },
        { ApiClass::SQLUpdateEvent, "DELETE", "delete" },
        { ApiClass::SQLErrorEvent, "ERROR", "error" },
    };
    for (const Case& c : cases) {
        // The constants are read from the class object itself, with no instance made. The name is
        // streamed so that a mismatch tells which row failed.
        ASSERT_EQ(errorOf([&] { EXPECT_EQ(string(get(core->events().apiClass(c.cls)->toAtom(), c.name)), c.value) << c.name; }), 0)
            << lastMessage;
    }
}

TEST(SQLResultCodes, MapToErrorNumbers)
{
    struct Case {
        int32_t code;
        int32_t id;
    };
    // An id of -1 stands for no error number, expected for 0, 100 and 101 as well as for 9, 12, 27
    // and -1. The ids follow no fixed offset from the codes: 8 gives 3122, 10 gives 3128 and 11
    // gives 3123, so each pair is listed.
    const Case cases[] = { { 0, -1 }, { 1, 3115 }, { 4, 3118 }, { 8, 3122 }, { 9, -1 }, { 10, 3128 }, { 11, 3123 },
        { 12, -1 }, { 13, 3124 }, { 14, 3125 }, { 16, 3127 }, { 17, 3129 }, { 26, 3138 }, { 27, -1 }, { 100, -1 },
        { 101, -1 }, { 102, 3143 }, { -1, -1 } };
    for (const Case& c : cases)
        EXPECT_EQ(sqlErrorIdForResult(c.code), c.id) << c.code;
}

// A failure becomes a thrown SQLError with the operation's name, the message of its number
// (with its text while a debugger is attached, as in these tests), the details and arguments.
TEST_F(SQLReports, AFailureIsThrownAsSQLError)
{
    // The operation is given as the constant's name and must come out as its value,
    // "rollbackToSavepoint". Code 1 yields error 3115. The failure lives outside the script entry,
    // so the throw doesn't skip its destructor.
    SQLFailure failure { "ROLLBACK_TO_SAVEPOINT", 1, 0, "no such savepoint: x", 2100, { "x" } };
    pondrak::embed::Report report = core->runNative([&] { throwSQLError(*core, failure); });
    ASSERT_FALSE(report.completed());
    EXPECT_EQ(report.errorNumber, 3115);
    // The same failure is now built without being thrown, so that its fields can be read within a
    // normal entry.
    ASSERT_EQ(errorOf([&] {
        Atom error = newSQLError(*core, failure)->toAtom();
        EXPECT_EQ(string(get(error, "operation")), "rollbackToSavepoint");
        EXPECT_EQ(string(get(error, "message")), "Error #3115: SQL Error.");
        EXPECT_EQ(string(get(error, "details")), "no such savepoint: x");
        EXPECT_EQ(core->atomToInt32(get(error, "detailID")), 2100);
        Atom arguments = get(error, "detailArguments");
        // The length is compared as text, so the single argument "x" gives "1".
        EXPECT_EQ(string(get(arguments, "length")), "1");
        // Code 9 has no error number, so errorID is -1, in line with the mapping test. The fields
        // left out of the braces take their defaults.
        Atom interrupted = newSQLError(*core, SQLFailure { "EXECUTE", 9 })->toAtom();
        EXPECT_EQ(core->atomToInt32(get(interrupted, "errorID")), -1);
        EXPECT_EQ(string(get(interrupted, "operation")), "execute");
    }),
        0)
        << lastMessage;
}

} // namespace
} // namespace player::testing
