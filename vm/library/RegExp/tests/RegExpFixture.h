#pragma once

// The tests' fixture over RegExpWorld: values printed the way the Node.js tables print
// them, table rows run, and errors caught.

#include "vm/library/RegExp/tests/RegExpWorld.h"

#include "vm/core/Exception.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Errors/ErrorNatives.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <string>

namespace pondrak::test {

// One row of a table of RegExp operations: the operation on a RegExp of the pattern and
// flags, the subject, the operation's argument, and the result as show writes it.
struct RegExpCase {
    const char* operation;
    const char* pattern;
    const char* flags;
    const char* subject;
    const char* argument;
    const char* expected;
};

// The replacement function of the tables: every argument joined by "|" in angle brackets.
class JoiningFunction : public PlainObject {
public:
    JoiningFunction(Traits* traits, AvmCore* core)
        : PlainObject(traits)
        , m_core(core)
    {
    }
    Atom call(int32_t argc, Atom* argv) override
    {
        String* text = m_core->newStringLatin1("<");
        for (int32_t i = 1; i <= argc; ++i) {
            if (i > 1)
                text = m_core->concatStrings(text, m_core->newStringLatin1("|"));
            text = m_core->concatStrings(text, m_core->atomToString(argv[i]));
        }
        return m_core->concatStrings(text, m_core->newStringLatin1(">"))->toAtom();
    }

private:
    AvmCore* m_core;
};

class RegExpFixture : public ::testing::Test, public RegExpWorld {
protected:
    void SetUp() override { ASSERT_TRUE(init()); }
    void TearDown() override { finish(); }

    // A string as the tables print it: printable ASCII as is, other units as \uXXXX.
    static std::string quote(String* text)
    {
        static const char digits[] = "0123456789abcdef";
        std::string out = "\"";
        for (int32_t i = 0; i < text->length(); ++i) {
            uint32_t c = text->charAt(i);
            if (c == '"' || c == '\\') {
                out += '\\';
                out += char(c);
            } else if (c >= 0x20 && c < 0x7f) {
                out += char(c);
            } else {
                out += "\\u";
                for (int shift = 12; shift >= 0; shift -= 4)
                    out += digits[(c >> shift) & 0xF];
            }
        }
        return out + "\"";
    }

    // A value as the tables print it; an array (an object with elements 0, 1 ...) with its
    // index property after "@" when it has one.
    std::string show(Atom value)
    {
        if (value == nullObjectAtom || (atomKind(value) == kObjectType && !atomPointer(value)))
            return "null";
        if (value == undefinedAtom)
            return "undefined";
        if (atomKind(value) == kStringType)
            return quote(static_cast<String*>(atomPointer(value)));
        if (atomKind(value) != kObjectType)
            return utf8(core->atomToString(value));
        ScriptObject* object = atomToScriptObject(value);
        std::string out = "[";
        for (uint32_t i = 0; object->hasUintProperty(i); ++i)
            out += (i ? "," : "") + show(object->getUintProperty(i));
        out += "]";
        Atom index = object->getAtomProperty(core->internConstantStringLatin1("index")->toAtom());
        if (index != undefinedAtom)
            out += "@" + utf8(core->atomToString(index));
        return out;
    }

    // The result of one row's operation as show writes it. exec and test repeat while a
    // global expression matches (six times at most), each result followed by lastIndex.
    std::string run(const RegExpCase& c)
    {
        std::string op = c.operation;
        RegExpObject* re = regexp(c.pattern, c.flags);
        String* subject = str(c.subject);
        auto array = [&](ArrayObject* result) { return result ? show(reinterpret_cast<ScriptObject*>(result)->toAtom()) : "null"; };
        if (op == "exec" || op == "test") {
            std::string actual;
            for (int i = 0; i < 6; ++i) {
                Atom result = re->exec(subject);
                bool found = result != nullObjectAtom;
                actual += (i ? " ; " : "") + (op == "exec" ? show(result) : found ? "true" : "false") + " "
                    + std::to_string(re->get_lastIndex());
                if (!found || !re->get_global())
                    break;
            }
            return actual;
        }
        if (op == "match")
            return array(stringClass->_match(subject, re->toAtom()));
        if (op == "replace")
            return show(stringClass->_replace(subject, re->toAtom(), strAtom(c.argument))->toAtom());
        if (op == "replaceFn") {
            Traits* functionTraits = core->builtinTraits().functionTraits;
            auto* function = new (ScriptObject::allocInstance(core->gc(), functionTraits, sizeof(JoiningFunction)))
                JoiningFunction(functionTraits, core);
            return show(stringClass->_replace(subject, re->toAtom(), function->toAtom())->toAtom());
        }
        if (op == "search")
            return std::to_string(stringClass->_search(subject, re->toAtom()));
        if (op == "split") {
            uint32_t limit = *c.argument ? uint32_t(std::stoul(c.argument)) : 0xFFFFFFFF;
            return array(stringClass->_split(subject, re->toAtom(), limit));
        }
        if (op == "flags")
            return std::string(re->get_global() ? "g" : "") + (re->get_ignoreCase() ? "i" : "")
                + (re->get_multiline() ? "m" : "") + (re->get_dotall() ? "s" : "") + (re->get_extended() ? "x" : "");
        ADD_FAILURE() << "no operation " << op;
        return "";
    }

    // Runs body under an exception frame; the error number it raised, 0 when none, -1 for
    // a thrown value that is no error; its message when asked.
    template <typename Body> int32_t raisedError(Body body, std::string* message = nullptr)
    {
        bool threw = false;
        ErrorObject* error = raisedObject(body, threw);
        if (!threw)
            return 0;
        if (error && message)
            *message = utf8(core->atomToString(error->message()));
        return error ? error->errorId() : -1;
    }

    // The frame itself, apart from every object with a destructor: nothing with one may live
    // in body or beside the jump.
    template <typename Body> ErrorObject* raisedObject(Body body, bool& threw)
    {
        ExceptionFrame frame;
        frame.beginTry(core, ExceptionFrame::CatchAll);
        if (setjmp(frame.jumpBuffer) == 0) {
            body();
            frame.endTry();
            threw = false;
            return nullptr;
        }
        frame.beginCatch();
        threw = true;
        Atom thrown = core->pendingException()->atom;
        if (atomKind(thrown) != kObjectType)
            return nullptr;
        return dynamic_cast<ErrorObject*>(atomToScriptObject(thrown));
    }
};

} // namespace pondrak::test
