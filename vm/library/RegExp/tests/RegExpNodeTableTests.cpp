// RegExp exec, test, match, replace, search and split against what Node.js answers for the
// patterns both dialects read alike (RegExpNodeTable.inc, made by make_regexp_table.js).

#include "vm/library/RegExp/tests/RegExpFixture.h"

namespace pondrak::test {
namespace {

struct NodeCase {
    const char* operation;
    const char* pattern;
    const char* flags;
    const char* subject;
    const char* argument;
    const char* expected;
};

const NodeCase nodeCases[] = {
#include "vm/library/RegExp/tests/RegExpNodeTable.inc"
};

// The replacement function of the table: every argument joined by "|" in angle brackets.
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

using RegExpNodeTable = RegExpFixture;

TEST_F(RegExpNodeTable, AgreesWithNodeOnTheSharedDialect)
{
    for (const NodeCase& c : nodeCases) {
        std::string op = c.operation;
        SCOPED_TRACE(op + " /" + c.pattern + "/" + c.flags + " on " + c.subject + " with " + c.argument);
        RegExpObject* re = regexp(c.pattern, c.flags);
        String* subject = str(c.subject);
        std::string actual;
        if (op == "exec" || op == "test") {
            for (int i = 0; i < 6; ++i) {
                Atom result = re->exec(subject);
                bool found = result != nullObjectAtom;
                if (i)
                    actual += " ; ";
                actual += (op == "exec" ? show(result) : found ? "true" : "false") + " "
                    + std::to_string(re->get_lastIndex());
                if (!found || !re->get_global())
                    break;
            }
        } else if (op == "match") {
            actual = show(reinterpret_cast<ScriptObject*>(stringClass->_match(subject, re->toAtom()))->toAtom());
        } else if (op == "replace") {
            actual = show(stringClass->_replace(subject, re->toAtom(), strAtom(c.argument))->toAtom());
        } else if (op == "replaceFn") {
            Traits* functionTraits = core->builtinTraits().functionTraits;
            auto* function = new (ScriptObject::allocInstance(core->gc(), functionTraits, sizeof(JoiningFunction)))
                JoiningFunction(functionTraits, core);
            actual = show(stringClass->_replace(subject, re->toAtom(), function->toAtom())->toAtom());
        } else if (op == "search") {
            actual = std::to_string(stringClass->_search(subject, re->toAtom()));
        } else if (op == "split") {
            uint32_t limit = *c.argument ? uint32_t(std::stoul(c.argument)) : 0xFFFFFFFF;
            actual = show(reinterpret_cast<ScriptObject*>(stringClass->_split(subject, re->toAtom(), limit))->toAtom());
        }
        EXPECT_EQ(actual, c.expected);
    }
}

} // namespace
} // namespace pondrak::test
