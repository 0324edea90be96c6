// The String functions against what Node.js answers (StringNodeTable.inc, made by
// make_string_table.js): the natives on the string and its class, and the compiled half
// where it converts arguments (split's limit, concat, replace, match, search).

#include "vm/library/RegExp/tests/RegExpFixture.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace pondrak::test {
namespace {

// Checks String operations row by row against a table of expected texts. AgreesWithNode walks the
// rows, and run picks the call by the operation's name and renders its result as text, so that
// strings, numbers and arrays are all compared the same way. Most operations call the String
// natives directly; split, concat, replace, match and search go through the compiled functions and
// need a MethodEnv.
struct StringCase {
    const char* operation;
    // For fromCharCode this holds the list of codes instead of a string.
    const char* subject;
    // Read as text or as a number, depending on the operation: the text to find for indexOf, the
    // index for charAt.
    const char* first;
    const char* second;
    const char* expected;
};

const StringCase stringNodeCases[] = {
#include "vm/library/String/tests/StringNodeTable.inc"
};

class StringNodeTable : public RegExpFixture {
protected:
    // An absent argument is the declared default.
    static double number(const char* text, double absent) { return *text ? std::strtod(text, nullptr) : absent; }

    // NaN is tested first because converting it to an integer is undefined in C++. Other values
    // lose their fraction, so 104.0 shows as "104".
    static std::string showNumber(double value)
    {
        if (std::isnan(value))
            return "NaN";
        return std::to_string(int64_t(value));
    }

    std::string run(const StringCase& c, MethodEnv* env)
    {
        std::string op = c.operation;
        String* s = str(c.subject);
        // A null array, as from a match that finds nothing, is shown as "null".
        auto array = [&](ArrayObject* result) { return result ? show(reinterpret_cast<ScriptObject*>(result)->toAtom()) : "null"; };
        if (op == "indexOf")
            return showNumber(s->indexOf(str(c.first), number(c.second, 0)));
        // The absent start is the largest int32_t, so the search begins at the end of the subject.
        if (op == "lastIndexOf")
            return showNumber(s->lastIndexOf(str(c.first), number(c.second, 2147483647)));
        if (op == "charAt")
            return show(s->charAt(number(c.first, 0))->toAtom());
        if (op == "charCodeAt")
            return showNumber(s->charCodeAt(number(c.first, 0)));
        if (op == "substring")
            return show(s->substring(number(c.first, 0), number(c.second, 2147483647))->toAtom());
        if (op == "substr")
            return show(s->substr(number(c.first, 0), number(c.second, 2147483647))->toAtom());
        if (op == "slice")
            return show(s->slice(number(c.first, 0), number(c.second, 2147483647))->toAtom());
        if (op == "fromCharCode") {
            std::vector<Atom> codes;
            // Reads a number, then skips one separator of any kind: "72,105" gives 72, steps over
            // the comma, gives 105 and stops at the terminator. An empty subject gives no codes.
            for (const char* p = c.subject; *p;) {
                char* end;
                codes.push_back(core->doubleToAtom(std::strtod(p, &end)));
                p = *end ? end + 1 : end;
            }
            return show(stringClass->fromCharCode(codes.data(), uint32_t(codes.size()))->toAtom());
        }
        if (op == "split") {
            // An absent limit must be undefined and not 0, which splitText would take as a real
            // limit.
            Atom limit = *c.second ? core->doubleToAtom(number(c.second, 0)) : undefinedAtom;
            return array(corelib::String_GS3_split(s, strAtom(c.first), limit, env));
        }
        if (op == "toLowerCase")
            return show(s->toLowerCase()->toAtom());
        if (op == "toUpperCase")
            return show(s->toUpperCase()->toAtom());
        if (op == "localeCompare") {
            int32_t order = s->localeCompare(strAtom(c.first));
            // Only the sign is compared, since the size of the difference is not fixed: -3 becomes
            // -1 and 5 becomes 1.
            return std::to_string((order > 0) - (order < 0));
        }
        if (op == "concat") {
            std::vector<Atom> values;
            // Empty fields are left out, so a row can pass no, one or two values.
            for (const char* value : { c.first, c.second }) {
                if (*value)
                    values.push_back(strAtom(value));
            }
            return show(corelib::String_GS3_concat(s, values.data(), uint32_t(values.size()), env)->toAtom());
        }
        if (op == "replace")
            return show(corelib::String_GS3_replace(s, strAtom(c.first), strAtom(c.second), env)->toAtom());
        if (op == "match")
            return array(corelib::String_GS3_match(s, strAtom(c.first), env));
        if (op == "search")
            return std::to_string(corelib::String_GS3_search(s, strAtom(c.first), env));
        // Fails explicitly, because the empty result could otherwise equal an empty expectation.
        ADD_FAILURE() << "no operation " << op;
        return "";
    }
};

TEST_F(StringNodeTable, AgreesWithNode)
{
    // One environment made from split's method serves all rows: the compiled functions called here
    // use it just to reach the core and the String class.
    MethodEnv env(pool->methods[corelib::methodIndex_String_GS3_split].get(), toplevel, nullptr);
    for (const StringCase& c : stringNodeCases) {
        // Names the row in a failure message; EXPECT_EQ then lets the remaining rows run.
        SCOPED_TRACE(std::string(c.operation) + " on " + c.subject + " with " + c.first + ", " + c.second);
        EXPECT_EQ(run(c, &env), c.expected);
    }
}

} // namespace
} // namespace pondrak::test
