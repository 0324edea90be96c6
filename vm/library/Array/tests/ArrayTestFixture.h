#pragma once

// A core with the core library and a toplevel whose Array and vector classes exist, and the
// helpers the Array and Vector tests share.

#include "../../tests/LibraryTestCore.h"

#include "tests/support/EnteredCore.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/CoreLibrary.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <sstream>
#include <string>
#include <vector>

namespace pondrak::test {

class ArrayTestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        core = world.core;
        core->setDebugger(&debugger);
        ASSERT_FALSE(core->initBuiltinPool().has_value());
        toplevel = core->initToplevel(BuiltinInitialization::None);
        ASSERT_NE(toplevel, nullptr);
        arrayClass = static_cast<ArrayClass*>(toplevel->builtinClass(BuiltinClassId::Array));
        ASSERT_NE(arrayClass, nullptr);
    }

    static std::vector<std::string> split(const std::string& line, char separator)
    {
        std::vector<std::string> parts;
        if (line.empty())
            return parts;
        std::stringstream stream(line);
        std::string part;
        while (std::getline(stream, part, separator))
            parts.push_back(part);
        return parts;
    }

    Atom str(const char* text) { return core->internStringLatin1(text)->toAtom(); }

    // A number for a token that reads as one, "~" for undefined, else a string.
    Atom value(const std::string& token)
    {
        if (token == "~")
            return undefinedAtom;
        char* end = nullptr;
        double d = std::strtod(token.c_str(), &end);
        if (!token.empty() && end && *end == 0)
            return core->doubleToAtom(d);
        return str(token.c_str());
    }

    std::string text(Atom atom)
    {
        if (atom == undefinedAtom)
            return "";
        return utf8(core->atomToString(atom));
    }

    std::string joined(ScriptObject* array)
    {
        if (!array)
            return "";
        return utf8(joinArrayLike(toplevel, array, core->cachedChar(',')));
    }

    ScriptObject* newObject() { return toplevel->coreClasses().newPlainObject(toplevel->coreClasses().objectPrototype()); }

    // The error number body raised, -1 for a thrown value that is no error, or 0. Nothing
    // with a destructor may live in body.
    template <typename Body> int32_t raised(Body body)
    {
        return errorNumberOf(core, body);
    }

    EnteredCore<TestLibraryCore> world;
    SilentDebugger debugger;
    TestLibraryCore* core { nullptr };
    LibraryToplevel* toplevel { nullptr };
    ArrayClass* arrayClass { nullptr };
};

} // namespace pondrak::test
