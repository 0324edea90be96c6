/*
 * Reads and writes static members of the Security, Multitouch and System class objects, then makes
 * calls that have to be refused. The first half reads several starting values before changing
 * them, all inside one runClean block. The second half walks a table of calls and matches each
 * one's message against an error number. The fixture supplies both halves: it fetches class
 * objects and turns the outcome of a run into a string.
 */
#include "api/display/tests/ApiDisplayTestSupport.h"

#include <functional>

namespace api::display::testing {
namespace {

// Security, Multitouch and System's small statics: what scripts set reads back, and the
// argument errors come first.
class ApiDisplaySecurity : public ApiDisplayTest {
protected:
    ScriptObject* cls(ApiClass id) { return events().apiClass(id); }
    // Folds a Report into one string: "none" for a completed run, otherwise the message. Callers
    // search it with find, so "Error #2007" matches wherever it stands in the message.
    std::string errorOf(const std::function<void()>& work)
    {
        Report report = run(work);
        return report.completed() ? "none" : report.message;
    }
};

TEST_F(ApiDisplaySecurity, SettingsReadBack)
{
    runClean([&] {
        ScriptObject* security = cls(ApiClass::Security);
        EXPECT_EQ(string(get(security, "sandboxType")), "localTrusted");
        EXPECT_EQ(get(security, "pageDomain"), pondrak::nullStringAtom);
        // The setting starts as true, so writing false and reading it again shows that the setter
        // stores its value.
        EXPECT_EQ(get(security, "exactSettings"), pondrak::trueAtom);
        set(security, "exactSettings", pondrak::falseAtom);
        EXPECT_EQ(get(security, "exactSettings"), pondrak::falseAtom);
        set(security, "disableGVM1Loading", pondrak::trueAtom);
        EXPECT_EQ(get(security, "disableGVM1Loading"), pondrak::trueAtom);
        call(security, "allowDomain", { textAtom("example.com"), textAtom("*") });
        call(security, "allowInsecureDomain", { textAtom("example.com") });

        ScriptObject* multitouch = cls(ApiClass::Multitouch);
        EXPECT_EQ(string(get(multitouch, "inputMode")), "gesture");
        set(multitouch, "inputMode", textAtom("touchPoint"));
        EXPECT_EQ(string(get(multitouch, "inputMode")), "touchPoint");
        EXPECT_EQ(get(multitouch, "supportsTouchEvents"), pondrak::falseAtom);
        EXPECT_EQ(core->atomToInt32(get(multitouch, "maxTouchPoints")), 0);
        EXPECT_EQ(get(multitouch, "mapTouchToMouse"), pondrak::trueAtom);
        set(multitouch, "mapTouchToMouse", pondrak::falseAtom);
        EXPECT_EQ(get(multitouch, "mapTouchToMouse"), pondrak::falseAtom);

        call(cls(ApiClass::System), "setClipboard", { textAtom("copied") });
        // The comparison is with the null string atom, so an empty string would not pass here.
        EXPECT_EQ(call(cls(ApiClass::System), "input"), pondrak::nullStringAtom);
    });
    struct Case {
        const char* what;
        std::function<void()> work;
        const char* error;
    };
    // The lambdas run in the loop below, not here, and each gets a run of its own, so an error in
    // one row does not keep the next from running.
    const Case refused[] = {
        { "allowDomain without domains", [&] { call(cls(ApiClass::Security), "allowDomain"); }, "Error #2001" },
        { "allowDomain with a NUL",
            [&] {
                // The zero stands between two letters, so the length 3 is passed explicitly;
                // reading up to a terminator would give just "a".
                const char16_t withNul[] = { u'a', 0, u'b' };
                call(cls(ApiClass::Security), "allowDomain", { core->newStringUTF16WithOrder(true, withNul, 3)->toAtom() });
            },
            "Error #2052" },
        { "null policy file", [&] { call(cls(ApiClass::Security), "loadPolicyFile", { pondrak::nullStringAtom }); },
            "Error #2007" },
        { "input mode in capitals", [&] { set(cls(ApiClass::Multitouch), "inputMode", textAtom("TOUCHPOINT")); },
            "Error #2008" },
        { "null input mode", [&] { set(cls(ApiClass::Multitouch), "inputMode", pondrak::nullStringAtom); }, "Error #2007" },
        { "null clipboard text", [&] { call(cls(ApiClass::System), "setClipboard", { pondrak::nullStringAtom }); },
            "Error #2007" },
        { "MorphShape from a script", [&] { make(ApiClass::MorphShape); }, "Error #2012" },
    };
    // The streamed text is evaluated on a mismatch alone, so a passing row runs its work once and
    // a failing row runs it a second time for the message.
    for (const Case& c : refused)
        EXPECT_NE(errorOf(c.work).find(c.error), std::string::npos) << c.what << ": " << errorOf(c.work);
}

} // namespace
} // namespace api::display::testing
