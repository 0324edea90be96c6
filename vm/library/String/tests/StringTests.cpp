// String's own behaviour where it parts from Node.js, the compiled half's conversions and
// the errors of the prototype functions.

#include "vm/library/RegExp/tests/RegExpFixture.h"

namespace pondrak::test {
namespace {

// A replacement function that records its arguments and answers undefined.
class RecordingFunction : public PlainObject {
public:
    using PlainObject::PlainObject;
    // argv[0] holds the receiver, so the argc arguments start at argv[1]. The tests read calls,
    // count and arguments afterwards.
    Atom call(int32_t argc, Atom* argv) override
    {
        calls++;
        count = argc;
        // Bounded by argc as well as by the array. A later call with fewer arguments leaves the
        // older values in the remaining slots.
        for (int32_t i = 0; i < argc && i < 3; ++i)
            arguments[i] = argv[i + 1];
        return undefinedAtom;
    }
    int calls { 0 };
    int32_t count { 0 };
    Atom arguments[3] {};
};

// Adds to the RegExp fixture the method environment that the compiled functions take as their last
// parameter.
class StringTest : public RegExpFixture {
protected:
    // The base class must run first: the environment is built from its pool and toplevel.
    void SetUp() override
    {
        RegExpFixture::SetUp();
        // The environment of split serves the calls of the other compiled functions in these tests
        // as well.
        env = std::make_unique<MethodEnv>(pool->methods[corelib::methodIndex_String_GS3_split].get(), toplevel, nullptr);
    }
    // Answers the resulting array as text, so that an expectation can state elements and quotes in
    // one literal.
    std::string split(const char* subject, Atom delimiter, Atom limit)
    {
        ArrayObject* result = corelib::String_GS3_split(str(subject), delimiter, limit, env.get());
        return show(reinterpret_cast<ScriptObject*>(result)->toAtom());
    }
    std::unique_ptr<MethodEnv> env;
};

TEST_F(StringTest, StringPatternsAreLiteral)
{
    // Only the first occurrence, and "$&" is no pattern in the replacement.
    EXPECT_EQ(utf8(stringClass->_replace(str("a-b-c"), strAtom("-"), strAtom("$&$&"))), "a$&$&b-c");
    // A function gets the matched text, its index and the subject; undefined becomes text.
    Traits* functionTraits = core->builtinTraits().functionTraits;
    auto* function = new (ScriptObject::allocInstance(core->gc(), functionTraits, sizeof(RecordingFunction)))
        RecordingFunction(functionTraits);
    EXPECT_EQ(utf8(stringClass->_replace(str("xaby"), strAtom("ab"), function->toAtom())), "xundefinedy");
    // A string pattern has no capture groups, so the count is exactly text, index and subject.
    EXPECT_EQ(function->count, 3);
    EXPECT_EQ(show(function->arguments[0]), "\"ab\"");
    EXPECT_EQ(function->arguments[1], AvmCore::intToAtom(1));
    EXPECT_EQ(show(function->arguments[2]), "\"xaby\"");
    // Not found: the subject unchanged, the function not called.
    EXPECT_EQ(utf8(stringClass->_replace(str("xy"), strAtom("ab"), function->toAtom())), "xy");
    // Still one call, the one from "xaby": the search that found nothing added none.
    EXPECT_EQ(function->calls, 1);
    // An undefined pattern and replacement are their texts.
    EXPECT_EQ(utf8(stringClass->_replace(str("is undefined"), undefinedAtom, undefinedAtom)), "is undefined");
    // match and search with undefined look for the word.
    EXPECT_EQ(stringClass->_search(str("x undefined"), undefinedAtom), 2);
    // The part after "@" is the index of the match: "x undefined" has the word at 2.
    EXPECT_EQ(show(reinterpret_cast<ScriptObject*>(stringClass->_match(str("x undefined"), undefinedAtom))->toAtom()),
        "[\"undefined\"]@2");
}

TEST_F(StringTest, SplitLimitsAndTheEmptySubject)
{
    // Here an empty subject gives one empty string even with an empty delimiter, where JavaScript
    // gives an empty array.
    EXPECT_EQ(split("", strAtom(""), undefinedAtom), "[\"\"]");
    EXPECT_EQ(split("", regexp("x", nullptr)->toAtom(), undefinedAtom), "[\"\"]");
    // A null limit means no limit. JavaScript would turn it into 0 and answer an empty array.
    EXPECT_EQ(split("a,b,c", strAtom(","), nullObjectAtom), "[\"a\",\"b\",\"c\"]");
    // As an unsigned number -1 is 4294967295, more than the three parts, so nothing is cut off.
    EXPECT_EQ(split("a,b,c", strAtom(","), AvmCore::intToAtom(-1)), "[\"a\",\"b\",\"c\"]");
    // The fraction is dropped: 2.5 keeps two parts.
    EXPECT_EQ(split("a,b,c", strAtom(","), core->doubleToAtom(2.5)), "[\"a\",\"b\"]");
    EXPECT_EQ(split("a,b,c", strAtom(","), AvmCore::intToAtom(0)), "[]");
    EXPECT_EQ(split("a,b,c", regexp(",", nullptr)->toAtom(), AvmCore::intToAtom(0)), "[]");
    // A missing delimiter splits on the word undefined.
    EXPECT_EQ(split("aundefinedb", undefinedAtom, undefinedAtom), "[\"a\",\"b\"]");
}

TEST_F(StringTest, CompiledHalfConvertsAndForwards)
{
    Atom values[2] = { nullObjectAtom, undefinedAtom };
    EXPECT_EQ(utf8(corelib::String_GS3_concat(str("x"), values, 2, env.get())), "xnullundefined");
    // The count decides, not the array: with 0 the two values stay unread.
    EXPECT_EQ(utf8(corelib::String_GS3_concat(str("x"), values, 0, env.get())), "x");
    EXPECT_EQ(utf8(corelib::String_closure_concat(AvmCore::intToAtom(7), values, 1, env.get())), "7null");

    // 72 and 105 are the character codes of "H" and "i".
    Atom codes[2] = { AvmCore::intToAtom(72), AvmCore::intToAtom(105) };
    EXPECT_EQ(utf8(corelib::String_closure_fromCharCode(undefinedAtom, codes, 2, env.get())), "Hi");
    EXPECT_EQ(utf8(corelib::String_closure_fromCharCode(undefinedAtom, codes, 0, env.get())), "");
    // A code above 0xFF does not fit an 8-bit string, so the result must be 16 bits wide, yet it
    // still counts as one character.
    Atom wide[1] = { AvmCore::intToAtom(0x263A) };
    String* smile = corelib::String_closure_fromCharCode(undefinedAtom, wide, 1, env.get());
    EXPECT_EQ(smile->length(), 1);
    EXPECT_TRUE(smile->is16Bit());

    // The prototype functions convert any receiver to its string.
    EXPECT_EQ(utf8(corelib::String_closure_charAt(AvmCore::intToAtom(12345), 1, env.get())), "2");
    // The null receiver becomes "null", in which "ul" starts at 1.
    EXPECT_EQ(corelib::String_closure_indexOf(nullObjectAtom, str("ul"), 0, env.get()), 1);
    EXPECT_EQ(utf8(corelib::String_closure_toUpperCase(trueAtom, env.get())), "TRUE");
    // The text is two accented letters around a "t", given as UTF-8. The expected value comes from
    // toUpperCase, so the test asks only that both agree.
    EXPECT_EQ(utf8(corelib::String_GS3_toLocaleUpperCase(str("\xC3\xA9t\xC3\xA9"), env.get())),
        utf8(str("\xC3\xA9t\xC3\xA9")->toUpperCase()));
    // 1020 becomes "1020". Its last character is a delimiter, hence the empty string at the end.
    EXPECT_EQ(show(reinterpret_cast<ScriptObject*>(
                       corelib::String_closure_split(AvmCore::intToAtom(1020), strAtom("0"), undefinedAtom, env.get()))
                       ->toAtom()),
        "[\"1\",\"2\",\"\"]");
}

TEST_F(StringTest, PrototypeToStringAndValueOfRefuseOtherReceivers)
{
    // The prototype itself is an accepted receiver and stands for the empty string.
    Atom prototype = stringClass->prototypePtr()->toAtom();
    EXPECT_EQ(utf8(corelib::String_closure_toString(prototype, env.get())), "");
    EXPECT_EQ(show(corelib::String_closure_valueOf(prototype, env.get())), "\"\"");
    EXPECT_EQ(utf8(corelib::String_closure_toString(strAtom("s"), env.get())), "s");
    // Unlike charAt or indexOf above, these two do not convert a number, null or a boolean; they
    // raise an error.
    EXPECT_EQ(raisedError([&] { corelib::String_closure_toString(AvmCore::intToAtom(1), env.get()); }),
        kIncompatibleReceiverError);
    EXPECT_EQ(raisedError([&] { corelib::String_closure_valueOf(nullObjectAtom, env.get()); }),
        kIncompatibleReceiverError);
    std::string message;
    EXPECT_EQ(raisedError([&] { corelib::String_closure_valueOf(trueAtom, env.get()); }, &message),
        kIncompatibleReceiverError);
    // The error text must name the method that was called.
    EXPECT_NE(message.find("String.prototype.valueOf"), std::string::npos) << message;
}

} // namespace
} // namespace pondrak::test
