#pragma once

// A player whose calling code is the application's, for the tests of SQLConnection and
// SQLStatement: connections, statements, parameters and the texts of results and errors, all
// made inside script entries.

#include "player/library/data/SQLObjects.h"
#include "player/tests/FileTestSupport.h"
#include "player/tests/PythonReader.h"
#include "vm/core/Exception.h"
#include "vm/core/Multiname.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

namespace player::testing {

using pondrak::Atom;

class ScriptSQL : public ScriptFilesOfMovie {
protected:
    using ScriptFilesOfMovie::ScriptFilesOfMovie;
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
    // A ByteArray of the bytes of the text. (A C string: a temporary std::string would be
    // skipped, and leaked, by an error thrown within the same call.)
    Atom bytes(const char* value)
    {
        Atom argv[1] = { pondrak::nullObjectAtom };
        auto* made = static_cast<pondrak::ByteArrayObject*>(
            api::display::objectOfAtom(core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->construct(0, argv)));
        made->set_length(uint32_t(std::strlen(value)));
        std::memcpy(made->store().data(), value, std::strlen(value));
        return made->toAtom();
    }
    SQLConnectionObject* openFile(const char* relative, Atom key, const char* mode = "create")
    {
        SQLConnectionObject* db = connection();
        db->open(file(path(relative))->toAtom(), text(mode), false, 1024, key);
        return db;
    }
    // The rows of a query as text: the named columns' values joined by ",", the rows by ";".
    std::string rows(SQLConnectionObject* on, const char* sql, std::initializer_list<const char*> columns)
    {
        SQLStatementObject* select = statement(on, sql);
        select->execute(-1, pondrak::nullObjectAtom);
        Atom data = get(select->getResult()->toAtom(), "data");
        std::string out;
        if (pondrak::isNullOrUndefined(data))
            return out;
        auto* list = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(data));
        for (uint32_t i = 0; i < list->get_length(); ++i) {
            std::string line;
            for (const char* column : columns)
                line += (line.empty() ? "" : ",") + utf8(core->atomToString(get(list->getUintProperty(i), column)));
            out += (out.empty() ? "" : ";") + line;
        }
        return out;
    }
    // The text of the error the work throws (its toString, which for a SQLError holds the
    // details and the detail id), within a script entry; "none" when nothing is thrown.
    std::string thrownText(const std::function<void()>& work)
    {
        Atom thrown = pondrak::undefinedAtom;
        bool caught = false;
        pondrak::ExceptionFrame frame;
        frame.beginTry(core, pondrak::ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            work();
            frame.endTry();
        } else {
            frame.beginCatch();
            thrown = core->pendingException()->atom;
            caught = true;
        }
        if (!caught)
            return "none";
        Atom argv[1] = { thrown };
        return utf8(core->atomToString(core->toplevel()->callFunction(get(thrown, "toString"), 0, argv)));
    }
    std::string pythonQuery(const std::string& file, const std::string& query)
    {
        return pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/sql_query.py", "'" + file + "' \"" + query + "\"");
    }
};

} // namespace player::testing
