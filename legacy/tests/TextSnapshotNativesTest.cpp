/*
 * Tests how textSnapshotNatives passes script calls on to a TextSnapshot and turns the answers
 * back into script values. The node of a test clip makes a fake snapshot, which writes the calls
 * it gets as lines of text into a log and returns fixed values. A test builds a script object with
 * make, calls natives on it by number through method, then compares the returned atoms and the
 * log. Fixture and snapshots share that log, so the line written when a snapshot is made stays
 * there until a test clears it.
 */
#include "ClipTestTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace legacytest;

namespace {

// A snapshot of "abcd" that logs the inclusive positions it is asked about. The log is shared: the
// player may release the snapshot after the test's own members are gone.
class TestSnapshot : public TextSnapshot {
public:
    explicit TestSnapshot(std::shared_ptr<std::vector<std::string>> log, bool glyphs = true)
        : m_log(std::move(log))
        , m_glyphs(glyphs)
    {
    }
    ~TestSnapshot() override { m_log->push_back("released"); }
    int32_t charCount() const override { return 4; }
    std::u16string text(int32_t first, int32_t last, bool lineEndings) override
    {
        // The result is "bc" whatever the range, so only the log shows which positions the native
        // passed on.
        note("text", first, last, lineEndings);
        return u"bc";
    }
    int32_t findText(int32_t start, const std::u16string& text, bool caseSensitive) override
    {
        // Copying the UTF-16 units into a std::string narrows each one to a char, which is enough
        // for ASCII such as "CD" but would mangle other text.
        m_log->push_back("find " + std::to_string(start) + " " + std::string(text.begin(), text.end()) + " "
            + (caseSensitive ? "case" : "nocase"));
        return 2;
    }
    bool hasGlyphs() const override { return m_glyphs; }
    void setSelected(int32_t first, int32_t last, bool selected) override { note("select", first, last, selected); }
    bool isSelected(int32_t first, int32_t last) override
    {
        note("selected?", first, last, false);
        return true;
    }
    std::u16string selectedText(bool lineEndings) override
    {
        // This call carries no range, so 0..0 is a fixed filler and only the line ending flag
        // changes the logged line.
        note("selectedText", 0, 0, lineEndings);
        return u"a";
    }
    int32_t hitTestTextNearPos(double x, double y, double maxDistance) override
    {
        // The casts drop fractions, so an x of 10.5 is logged as 10.
        m_log->push_back("hit " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " within "
            + std::to_string(static_cast<int>(maxDistance)));
        return 3;
    }
    void setSelectColor(uint32_t color) override { m_log->push_back("color " + std::to_string(color)); }
    bool textRunInfo(int32_t first, int32_t last, std::vector<TextRunInfo>* runs) override
    {
        note("runs", first, last, false);
        // Reversed positions fail before anything is added to runs. Method 9 called with 3 and 1
        // ends here, and the script gets null.
        if (first > last)
            return false;
        TextRunInfo run;
        run.hasFont = true;
        run.font = "Serif";
        run.color = 0xFF112233;
        run.indexInRun = 1;
        run.height = 12;
        run.a = 1024;
        run.d = 1024;
        run.tx = 5;
        run.ty = 7.5;
        run.selected = true;
        runs->push_back(run);
        // The second run is the same struct changed in place, so it still holds "Serif" while
        // hasFont is off. A font missing from its script object therefore proves that the flag
        // decides, not the string.
        run.hasFont = false;
        run.hasCell = true;
        // With x and y alternating, index 7 is 3 * 2 + 1, the y of corner 3, which the script
        // object shows as corner3y.
        run.corners[7] = 9;
        runs->push_back(run);
        return true;
    }

private:
    void note(const char* what, int32_t first, int32_t last, bool flag)
    {
        m_log->push_back(std::string(what) + " " + std::to_string(first) + ".." + std::to_string(last) + (flag ? " on" : ""));
    }
    std::shared_ptr<std::vector<std::string>> m_log;
    bool m_glyphs;
};

struct TextSnapshotNatives : ClipTreeFixture {
    TextSnapshotNatives()
    {
        texts = root.add("texts", kDepthOffset + 1);
        // The lambda reads glyphs at the moment a snapshot is made, so a test has to change it
        // before calling make. The snapshot is handed over as a raw pointer and is deleted when
        // the script object holding it is cleared.
        texts->node.makeSnapshot = [this](ScriptThread* target) {
            log.push_back(std::string("made for ") + (target == &root ? "root" : "other"));
            return new TestSnapshot(shared, glyphs);
        };
    }
    // new TextSnapshot(clip) with the root as the target timeline.
    ScriptObject* make(const ScriptAtom& argument)
    {
        ScriptObject* object = player.newScriptObject(0);
        std::vector<ScriptAtom> args { argument };
        // The info holds just a pointer into args, so args must stay alive until the native
        // returns. The second field is the target that makeSnapshot receives.
        NativeCallInfo info { &player, &root, 1, args.data(), true, ScriptAtom(), player.object(object), 0, 0, nullptr };
        textSnapshotNatives(info);
        return object;
    }
    ScriptAtom method(ScriptObject* snapshot, int64_t id, std::vector<ScriptAtom> args = {})
    {
        return player.invoke(textSnapshotNatives, id, player.object(snapshot), std::move(args));
    }
    ScriptAtom n(double x) { return player.number(x); }

    TreeClip* texts { nullptr };
    // This must be declared before log: members are initialised in declaration order, and log
    // binds to the vector that this pointer owns.
    std::shared_ptr<std::vector<std::string>> shared = std::make_shared<std::vector<std::string>>();
    std::vector<std::string>& log = *shared;
    bool glyphs { true };
};

TEST_F(TextSnapshotNatives, EndIndexesBecomeInclusivePositions)
{
    ScriptObject* snapshot = make(clipAtom(texts));
    ASSERT_EQ(snapshot->kind, kKindTextSnapshot);
    struct Case {
        int64_t method;
        std::vector<ScriptAtom> args;
        // Null means the native must leave the log empty, either because the call is not logged,
        // as with the character count, or because it was rejected.
        const char* logged;
        const char* result;
    };
    // Script ranges exclude their end, so a select from 1 to 3 reaches the snapshot as 1..2. For
    // the colour, the top byte is replaced by FF: 0x12345678 arrives as 0xFF345678, which is
    // 4281620088.
    const std::vector<Case> cases = {
        { 1, {}, nullptr, "4" },
        { 2, { n(1), n(3), player.boolean(true) }, "select 1..2 on", "undefined" },
        { 3, { n(0), n(2) }, "selected? 0..1", "true" },
        { 4, { n(1), n(3) }, "text 1..2", "bc" },
        { 4, { n(1), n(3), player.boolean(true) }, "text 1..2 on", "bc" },
        { 5, {}, "selectedText 0..0", "a" },
        { 5, { player.boolean(true) }, "selectedText 0..0 on", "a" },
        { 6, { n(10.5), n(20) }, "hit 10,20 within 0", "3" },
        { 6, { n(10), n(20), n(4) }, "hit 10,20 within 4", "3" },
        { 7, { n(1), player.string("CD"), player.boolean(false) }, "find 1 CD nocase", "2" },
        { 8, { n(0x12345678) }, "color 4281620088", "undefined" },
        // Run information takes the end as it is given.
        { 9, { n(1), n(3) }, "runs 1..3", "[type Object]" },
        // Wrong argument counts do nothing.
        { 1, { n(1) }, nullptr, "undefined" },
        { 2, { n(1), n(3) }, nullptr, "undefined" },
        { 4, { n(1) }, nullptr, "undefined" },
        { 5, { n(1), n(2) }, nullptr, "undefined" },
        { 7, { n(1), player.string("CD") }, nullptr, "undefined" },
        { 9, { n(1) }, nullptr, "undefined" },
    };
    for (const Case& c : cases) {
        // Making the snapshot has already logged a line, and each case expects its own line alone.
        log.clear();
        ScriptAtom result = method(snapshot, c.method, c.args);
        // Undefined is recognised by its type, so the check does not depend on how player.text
        // would write it.
        EXPECT_EQ(result.getType() == kTypeUndefined ? "undefined" : player.text(result), c.result) << c.method;
        EXPECT_EQ(log, c.logged ? std::vector<std::string> { c.logged } : std::vector<std::string> {}) << c.method;
    }
    // A failed run walk gives null.
    EXPECT_EQ(method(snapshot, 9, { n(3), n(1) }).getType(), kTypeNull);
}

TEST_F(TextSnapshotNatives, RunInformationIsAnArrayOfGlyphObjects)
{
    ScriptObject* snapshot = make(clipAtom(texts));
    ScriptObject* runs = method(snapshot, 9, { n(0), n(3) }).getObject();
    ASSERT_NE(runs, nullptr);
    ASSERT_EQ(runs->getLength(), 2);
    ScriptAtom first;
    runs->getElement(0, &first);
    struct Case {
        const char* name;
        const char* value;
    };
    // The colour reads back as an unsigned number with its alpha kept: 0xFF112233 is 4279312947.
    const Case expected[] = {
        { "font", "Serif" }, { "color", "4279312947" }, { "indexInRun", "1" }, { "height", "12" }, { "matrix_a", "1024" },
        { "matrix_b", "0" }, { "matrix_d", "1024" }, { "matrix_tx", "5" }, { "matrix_ty", "7.5" }, { "selected", "true" },
    };
    for (const Case& c : expected)
        EXPECT_EQ(player.text(player.member(first.getObject(), c.name)), c.value) << c.name;
    // The first run was stored before hasCell was set, so its object has no corner members.
    EXPECT_EQ(player.member(first.getObject(), "corner0x").getType(), kTypeUndefined);
    ScriptAtom second;
    runs->getElement(1, &second);
    EXPECT_EQ(player.member(second.getObject(), "font").getType(), kTypeUndefined);
    EXPECT_EQ(player.text(player.member(second.getObject(), "corner3y")), "9");
}

TEST_F(TextSnapshotNatives, OnlyAClipArgumentMakesASnapshot)
{
    ScriptObject* fromNumber = make(n(3));
    EXPECT_EQ(fromNumber->kind, kKindObject);
    EXPECT_EQ(method(fromNumber, 1).getType(), kTypeUndefined);
    // The string is the name of an existing clip, yet it is not resolved as a path: the object
    // keeps its plain kind, and the empty log shows that makeSnapshot was not called.
    ScriptObject* fromPath = make(player.string("texts"));
    EXPECT_EQ(fromPath->kind, kKindObject);
    EXPECT_TRUE(log.empty());
    ScriptObject* made = make(clipAtom(texts));
    EXPECT_EQ(log, (std::vector<std::string> { "made for root" }));
    // The object's finalizer deletes the snapshot with it.
    made->clear();
    EXPECT_EQ(log.back(), "released");
}

TEST_F(TextSnapshotNatives, WhatNeedsGlyphsIsReportedAsNotBuilt)
{
    // TestSnapshot copies this flag when it is constructed, so setting it after make would have no
    // effect on the snapshot.
    glyphs = false;
    ScriptObject* snapshot = make(clipAtom(texts));
    EXPECT_EQ(player.text(method(snapshot, 4, { n(0), n(2) })), "bc");
    EXPECT_EQ(player.text(method(snapshot, 7, { n(0), player.string("c"), player.boolean(true) })), "2");
    method(snapshot, 2, { n(0), n(1), player.boolean(true) });
    method(snapshot, 9, { n(0), n(1) });
    // Reading and searching work without glyphs and add no error; the list holds exactly one entry
    // for each of the two calls that need them.
    EXPECT_EQ(errorNames(), (std::vector<std::string> { "1001 TextSnapshot.setSelected", "1001 TextSnapshot.getTextRunInfo" }));
    // A clip whose node makes no snapshots at all.
    texts->node.makeSnapshot = nullptr;
    // The errors of the earlier calls are still in the list, so only its last entry belongs to
    // this construction.
    make(clipAtom(texts));
    EXPECT_EQ(errorNames().back(), "1001 TextSnapshot");
}

} // namespace
