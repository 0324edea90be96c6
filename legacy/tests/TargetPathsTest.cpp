/*
 * Builds a small tree of clips on two levels and checks how a player turns path strings into
 * clips, objects and variables. Most tests share one fixture, which makes the tree afresh for each
 * test, so a test may change the content version, a security domain or a clip without touching the
 * next. Paths go in through the resolver, the variable calls or the load-target call, and the
 * answers are compared with pointers kept by the fixture. The last test stands apart: it logs the
 * clock and alert hooks of a player and checks their order.
 */
#include "LegacyTestPlayer.h"

#include "gc/SystemAlloc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

// _level0 with clips a (children b, a..b, "_root" and a 127-character name) and c; _level2.
class LegacyPathFixture : public ::testing::Test {
protected:
    // The player starts at version 7, where names must match in case;
    // CaseRulesFollowTheContentVersion lowers it to 6. Three names are chosen to trip a parser:
    // "a..b" holds dots, "_root" is also a special name, and the 127-character clip has a child of
    // 73 so that together they spell one run of 200.
    LegacyPathFixture()
        : player(7)
    {
        level0 = player.addLevel(0);
        a = level0->addChild("a");
        b = a->addChild("b");
        dotted = a->addChild("a..b");
        fakeRoot = a->addChild("_root");
        longChild = a->addChild(std::string(127, 'x'));
        longGrandChild = longChild->addChild(std::string(73, 'x'));
        c = level0->addChild("c");
        level2 = player.addLevel(2);
        // Level 2 also gets a clip named "a", so a path that wrongly stayed on level 0 would give
        // a different pointer.
        level2->addChild("a");
    }

    // Null means either that no object was found or that the object found has no timeline. Tests
    // that end on plain objects therefore call resolveTarget themselves and compare the object.
    ScriptThread* resolve(ScriptThread* from, const char* path, int flags = 0)
    {
        ScriptObject* found = player.resolveTarget(player.timelineObject(from), path, flags);
        return found ? found->getTimeline() : nullptr;
    }

    TestPlayer player;
    TestClip* level0;
    TestClip* a;
    TestClip* b;
    TestClip* dotted;
    TestClip* fakeRoot;
    TestClip* longChild;
    TestClip* longGrandChild;
    TestClip* c;
    TestClip* level2;
};

} // namespace

TEST_F(LegacyPathFixture, ResolvesTheTableOfPaths)
{
    struct Case {
        TestClip* from;
        const char* path;
        ScriptThread* expected;
    };
    // The cases keep only the c_str() pointer, so this string has to live until the loop is done.
    // A name is cut after 127 characters and the rest is read as the next name: 200 x's become 127
    // plus 73, which leads to longGrandChild.
    const std::string twoHundred = "a/" + std::string(200, 'x');
    // The start clip matters for relative paths: from b, "../../c" climbs to a, then to level 0,
    // then goes down to c. A leading slash or "_root" starts from level 0 instead. Climbing above
    // a level gives null, and one trailing slash changes nothing.
    const Case cases[] = {
        { b, "../b", b },
        { b, "../../c", c },
        { level0, "a.b", b },
        { level0, "a/b", b },
        { level0, "a/a..b", dotted },
        { level0, "a.a..b", dotted },
        { b, "_parent._parent.c", c },
        { b, "_root.a.b", b },
        { b, "/a/b", b },
        { b, "/", level0 },
        { level0, "_level2", level2 },
        { level0, "_glimt2", level2 },
        { level0, "_level2/a", level2->children()[0] },
        // Only the first name is a level name; later, a clip reads the level as a member.
        { level0, "/_level2", level2 },
        { level0, "a/_level2", level2 },
        { level0, "_level2147483000", nullptr },
        { level0, "_level7", nullptr },
        { level0, "..", nullptr },
        { a, "_root", level0 }, // the special name hides the clip named _root
        { level0, "missing", nullptr },
        { level0, twoHundred.c_str(), longGrandChild },
        { level0, "a:b", b },
        { level0, "a/b/", b },
    };
    // The loop variable hides the fixture's clip c; inside the loop c is the table row.
    for (const Case& c : cases)
        EXPECT_EQ(resolve(c.from, c.path), c.expected) << c.path;
    // An empty path resolves to nothing, not to the start object.
    EXPECT_EQ(player.resolveTarget(player.timelineObject(level0), "", 0), nullptr);
}

// The same tree is asked twice, so only the version can change the answer. At 7 both clip names
// and the level prefix must match in case; at 6 neither does.
TEST_F(LegacyPathFixture, CaseRulesFollowTheContentVersion)
{
    EXPECT_EQ(resolve(level0, "A/B"), nullptr);
    EXPECT_EQ(resolve(level0, "_LEVEL2"), nullptr);
    player.setContentVersion(6);
    EXPECT_EQ(resolve(level0, "A/B"), b);
    EXPECT_EQ(resolve(level0, "_LEVEL2"), level2);
}

// With slash syntax on, a dot is an ordinary character: "a.b" is looked up as one name, which
// level 0 does not have. "_root" loses its special meaning too and finds the clip of that name,
// where the table above gets level 0.
TEST_F(LegacyPathFixture, SlashSyntaxKeepsDotsInNames)
{
    player.m_slashSyntax = true;
    EXPECT_EQ(resolve(level0, "a.b"), nullptr);
    EXPECT_EQ(resolve(level0, "a/a..b"), dotted);
    EXPECT_EQ(resolve(a, "_root"), fakeRoot);
}

// A path may leave the clips and go on through object variables, here from clip a to holder and
// then to inner.
TEST_F(LegacyPathFixture, ObjectsAlongThePath)
{
    ScriptObject* holder = player.newScriptObject(0);
    ScriptObject* inner = player.newScriptObject(0);
    holder->setVariableByName("inner", player.object(inner), 0);
    player.timelineObject(a)->setVariableByName("data", player.object(holder), 0);
    player.timelineObject(a)->setVariableByName("count", player.number(3), 0);
    EXPECT_EQ(player.resolveTarget(player.timelineObject(level0), "a.data.inner", 0), inner);
    // The same kind of path that resolves without flags is refused under kClipsOnly, because it
    // ends on an object that is no clip.
    EXPECT_EQ(player.resolveTarget(player.timelineObject(level0), "a.data", CorePlayer::kClipsOnly), nullptr);
    // A number on the path is not turned into an object. The result is null and the console gets a
    // message, so the console has to be read after this call.
    EXPECT_EQ(player.resolveTarget(player.timelineObject(level0), "a.count", 0), nullptr);
    EXPECT_NE(player.console().find("no longer coerced"), std::string::npos);
    player.globalObject()->setVariableByName("shared", player.object(holder), 0);
    // "_global" starts at the global object whatever the start clip is; b itself has no variable
    // named shared.
    EXPECT_EQ(player.resolveTarget(player.timelineObject(b), "_global.shared.inner", 0), inner);
}

TEST_F(LegacyPathFixture, LevelNames)
{
    struct Case {
        const char* name;
        int mode;
        int32_t expected;
    };
    // In mode 0 the number must fill the rest of the name, though one trailing slash or one
    // fraction is let through: "_level1.5" gives 1, "_level1.2.3" gives -1. Mode 1 takes the
    // leading digits and ignores what follows, so "_level12abc" gives 12 and a bare "_level" gives
    // 0. A number too large for int32_t stops at 2147483647 instead of wrapping.
    const Case cases[] = {
        { "_level1/", 0, 1 },
        { "_level1/a", 0, -1 },
        { "_level1.5", 0, 1 },
        { "_level1.2.3", 0, -1 },
        { "_level", 1, 0 },
        { "_level12abc", 1, 12 },
        { "_glimt3", 1, 3 },
        { "_levelx", 0, -1 },
        { "level1", 1, -1 },
        { "_level99999999999", 1, 2147483647 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(player.parseLevelName(c.name, c.mode), c.expected) << c.name;
    // The number 15999 is written as "_global", not as "_level15999".
    EXPECT_EQ(CorePlayer::levelName(15999), "_global");
    EXPECT_EQ(CorePlayer::levelName(3), "_level3");
}

TEST_F(LegacyPathFixture, TargetPathsAndClipHandles)
{
    // The dotted form spells out the level, while the slash form of a level 0 clip leaves it out,
    // so level 0 itself is just "/". A clip turned into text uses the dotted form.
    EXPECT_EQ(player.getTargetPath(b, '.'), "_level0.a.b");
    EXPECT_EQ(player.getTargetPath(b, '/'), "/a/b");
    EXPECT_EQ(player.getTargetPath(level0, '/'), "/");
    EXPECT_EQ(player.text(player.object(player.timelineObject(b))), "_level0.a.b");

    // A reference taken before the clip is replaced at the same path finds the new clip.
    ScriptAtom reference = player.object(player.timelineObject(c));
    EXPECT_EQ(reference.tag(), kTagClip);
    // The clip's script object is detached first, while the clip is still a child of level 0, and
    // only then is the clip taken out. The cast is not checked at run time, so legacyObject has to
    // be a ScriptClipObject here. After this the fixture's c is the removed clip; use replacement
    // instead.
    static_cast<ScriptClipObject*>(c->legacyObject)->detach(false);
    level0->removeChild(c);
    TestClip* replacement = level0->addChild("c");
    EXPECT_EQ(reference.toScriptThread(), replacement);
    ScriptAtom second = player.object(player.timelineObject(replacement));
    // The two references were taken from different clips but lead to the same one now, so they
    // compare equal.
    EXPECT_TRUE(player.valuesEqual(reference, second));

    // A plain object's handle has no path and resolves to nothing once cleared.
    ScriptObject* plain = player.newScriptObject(0);
    ScriptObjectHandle* handle = plain->getHandle();
    EXPECT_EQ(handle->resolve(ScriptObjectHandle::Check::Apply), plain);
    // A different domain makes the handle answer null under Apply, while Skip still gives the
    // object. The last check uses Skip because the domain is still 1: its null can then come only
    // from clear().
    plain->securityDomain = 1;
    EXPECT_EQ(handle->resolve(ScriptObjectHandle::Check::Apply), nullptr);
    EXPECT_EQ(handle->resolve(ScriptObjectHandle::Check::Skip), plain);
    plain->clear();
    EXPECT_EQ(handle->resolve(ScriptObjectHandle::Check::Skip), nullptr);
}

TEST_F(LegacyPathFixture, VariablesByPath)
{
    ScriptAtom value;
    value.initInt(5, &player);
    // The value is set with slash and colon and read back with dots, so both spellings must reach
    // the same variable on b.
    EXPECT_TRUE(player.setVariableByPath(player.timelineObject(level0), player.string("a/b:x"), value));
    EXPECT_EQ(player.timelineObject(b)->findVariableByName("x")->value.getNumber(), 5);
    ScriptAtom out;
    EXPECT_TRUE(player.getVariableByPath(player.timelineObject(level0), player.string("a.b.x"), &out));
    EXPECT_EQ(out.getNumber(), 5);
    // A path that names a clip and no variable yields the clip itself.
    EXPECT_TRUE(player.getVariableByPath(player.timelineObject(level0), player.string("/a/b"), &out));
    EXPECT_EQ(out.toScriptThread(), b);
    // A separator with no path before it is refused; it does not mean a variable of the start
    // clip.
    EXPECT_FALSE(player.getVariableByPath(player.timelineObject(level0), player.string(":x"), &out));
    EXPECT_FALSE(player.getVariableByPath(player.timelineObject(level0), player.string(".x"), &out));
    // A bare name falls back to _global.
    player.globalObject()->setVariableByName("g", value, 0);
    EXPECT_TRUE(player.getVariableByPath(player.timelineObject(b), player.string("g"), &out));
    EXPECT_EQ(out.getNumber(), 5);
}

// The clip forms of the resolver: from a start clip (null: the context's root, here level 0),
// checked against the running code's access, level names as members, the clip of a load's
// target in its canonical form.
TEST_F(LegacyPathFixture, ClipsByPathLevelMembersAndLoadTargets)
{
    EXPECT_EQ(player.findClipByPath(nullptr, "a.b"), b);
    EXPECT_EQ(player.findClipByPath(b, "../../c"), c);
    EXPECT_EQ(player.findClipByPath(level0, ""), nullptr);
    EXPECT_EQ(player.findClipByPath(level0, "missing"), nullptr);
    EXPECT_EQ(player.findClipByPathChecked(level0, "a"), a);
    // A clip of another context is found by the player's own walk, not by the running code.
    player.timelineObject(a)->securityDomain = 1;
    EXPECT_EQ(player.findClipByPathChecked(level0, "a"), nullptr);
    // The domain is put back because the load targets below walk through a again.
    player.timelineObject(a)->securityDomain = 0;

    struct Level {
        const char* name;
        int answer;
        ScriptThread* clip;
    };
    // The answer has three values: 1 for a level that exists, 0 for a level name without such a
    // level, and 2 for a name that is no level name at all. The clip is compared only where one is
    // expected.
    const Level levels[] = { { "_level2", 1, level2 }, { "_glimt0", 1, level0 }, { "_level5", 0, nullptr },
        { "_level2147483000", 0, nullptr }, { "other", 2, nullptr } };
    for (const Level& l : levels) {
        ScriptAtom out;
        EXPECT_EQ(player.getLevelMember(player.name(l.name), &out), l.answer) << l.name;
        if (l.clip)
            EXPECT_EQ(out.toScriptThread(), l.clip) << l.name;
    }
    // A clip reads a level as a member.
    ScriptAtom member;
    EXPECT_TRUE(player.getMember(player.timelineObject(b), player.rep("_level2"), &member));
    EXPECT_EQ(member.toScriptThread(), level2);
    EXPECT_FALSE(player.getMember(player.timelineObject(b), player.rep("_level5"), &member));

    struct Target {
        const char* given;
        int32_t flags;
        bool named;
        const char* canonical;
        int32_t flagsAfter;
    };
    // A level gets its "_levelN" name and loses bit 0x40, so "/" and "_root" both end as "_level0"
    // with flags 0. A clip deeper in the tree gets its slash path and keeps the bit. An unknown
    // target returns false and leaves name and flags as they were.
    const Target targets[] = {
        { "_level2", 0x40, true, "_level2", 0 },
        { "a.b", 0x40, true, "/a/b", 0x40 },
        { "/", 0x40, true, "_level0", 0 },
        { "_root", 0x40, true, "_level0", 0 },
        { "missing", 0x40, false, "missing", 0x40 },
    };
    for (const Target& t : targets) {
        std::string target = t.given;
        int32_t flags = t.flags;
        EXPECT_EQ(player.normalizeLoadTarget(&target, level0, &flags), t.named) << t.given;
        EXPECT_EQ(target, t.canonical) << t.given;
        EXPECT_EQ(flags, t.flagsAfter) << t.given;
    }
    std::string unchanged = "a.b";
    // Without a flags pointer the call still reports that the clip exists but does not rewrite the
    // name.
    EXPECT_TRUE(player.normalizeLoadTarget(&unchanged, level0, nullptr));
    EXPECT_EQ(unchanged, "a.b");
}

// Variables by 8-bit names: read as text, set from text in the start's version, and the
// separator of path and variable.
TEST_F(LegacyPathFixture, VariablesByTextNames)
{
    EXPECT_TRUE(player.setVariableFromCStrings(level0, "a/b:word", "hello"));
    // The caller owns the returned text and must release it with systemFree; a variable that does
    // not exist gives null.
    char* read = player.getVariableAsCString(player.timelineObject(level0), "a.b.word");
    ASSERT_NE(read, nullptr);
    EXPECT_STREQ(read, "hello");
    grumel::systemFree(read);
    EXPECT_EQ(player.getVariableAsCString(player.timelineObject(level0), "a.b.none"), nullptr);
    // Only the last colon parts path from variable; the first one here separates two clip names.
    char* asString = player.getVariableAsString(player.timelineObject(level0), player.string("a:b:word"));
    ASSERT_NE(asString, nullptr);
    EXPECT_STREQ(asString, "hello");
    grumel::systemFree(asString);
    const char* name = "a/b:word";
    // The result points at the separator itself, inside the string passed in: the colon of
    // "a/b:word" is at index 3.
    EXPECT_EQ(player.findVarSeparatorChars(name), name + 3);
    EXPECT_EQ(player.findVarSeparatorChars("plain"), nullptr);
}

// The script-timeout clock stops for the flag and for the outermost of nested platform waits;
// the end of the outermost wait restarts the frame clock and lets the timeout clock go on
// unless the flag still holds it.
TEST(LegacyPlatformWaits, NestedWaitsAndThePausedFlagStopTheTimeoutClock)
{
    // The hooks write to one log, so the order between the two clocks and the alert can be checked
    // as well as the number of calls.
    struct WaitPlayer : TestPlayer {
        void pauseScriptTimeoutClock(bool paused) override { calls.push_back(paused ? "pause" : "resume"); }
        void restartFrameClock() override { calls.push_back("frame clock"); }
        void platformAlert(const std::string& title, const std::string& text) override { calls.push_back(title + ": " + text); }
        std::vector<std::string> calls;
    } player;
    player.beginPlatformWait();
    player.beginPlatformWait();
    player.endPlatformWait();
    // The inner end must leave the clock stopped, so after two begins and one end the log holds a
    // single pause.
    EXPECT_EQ(player.calls, (std::vector<std::string> { "pause" }));
    player.endPlatformWait();
    EXPECT_EQ(player.calls, (std::vector<std::string> { "pause", "frame clock", "resume" }));
    // An end without a begin is ignored: the depth stays at 0, and a later begin would still count
    // as the outermost.
    player.endPlatformWait();
    EXPECT_EQ(player.platformWaitDepth(), 0);

    // Two settings of the flag and one wait give two pauses in total. The end of the wait restarts
    // the frame clock but logs no resume, because the flag is still set; the resume comes when the
    // flag is cleared. The alert is shown before the call returns and adds no clock entries.
    player.calls.clear();
    player.setScriptTimerPaused(true);
    player.setScriptTimerPaused(true);
    player.beginPlatformWait();
    player.endPlatformWait();
    player.setScriptTimerPaused(false);
    player.showAlertFromAnyThread("Title", "Text", 0);
    EXPECT_EQ(player.calls, (std::vector<std::string> { "pause", "pause", "frame clock", "resume", "Title: Text" }));
}
