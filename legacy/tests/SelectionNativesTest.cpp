/*
 * Calls the selection class by method number on a small clip tree and checks what it reports.
 * Method 4 resolves a path and gives that clip the focus, 3 returns the focused path, 5 sets the
 * field's selection, and 0 to 2 read its start, end and caret. The focus is kept with the player
 * between calls, so 4 has to succeed before the selection methods have a field to work on.
 */
#include "ClipTestTree.h"

#include "legacy/runtime/DisplayFocus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace legacytest;

namespace {

// A text field of the tree with a selection.
class FieldClip : public TreeClip {
public:
    using TreeClip::TreeClip;
    int characterType() const override { return 9; }
    // Gives both ends as they were set, so the anchor may lie after the caret; the natives put
    // them in order.
    bool textSelection(int32_t* anchorOut, int32_t* caretOut) const override
    {
        *anchorOut = anchor;
        *caretOut = caret;
        return true;
    }
    void setTextSelection(int32_t begin, int32_t end) override
    {
        anchor = begin;
        caret = end;
    }
    int32_t anchor { 0 };
    int32_t caret { 0 };
};

class FocusPlayer : public TestPlayer {
public:
    DisplayFocus* displayFocusOf(ScriptThread*) override { return &focus; }
    DisplayFocus focus { this };
};

struct SelectionNatives : ::testing::Test {
    FocusPlayer player;
    TreeClip root { "", nullptr, 0 };
    FieldClip* field = nullptr;
    TreeClip* clip = nullptr;

    SelectionNatives()
    {
        player.setLevel(0, &root);
        // owned holds the field's lifetime while children lists it in the tree, so it goes into
        // both.
        root.owned.push_back(std::make_unique<FieldClip>("field", &root));
        field = static_cast<FieldClip*>(root.owned.back().get());
        root.children.push_back(field);
        clip = root.add("clip", 0x4002);
    }
    // Runs while the player still exists, since members are destroyed after this body.
    ~SelectionNatives() override { root.detachObjects(); }
    ScriptAtom call(int64_t method, std::vector<ScriptAtom> args = {})
    {
        NativeCallInfo info { &player, &root, static_cast<int32_t>(args.size()), args.data(), false, ScriptAtom(),
            ScriptAtom(), method, 0, nullptr };
        selectionNatives(info);
        return info.result;
    }
    std::string text(const ScriptAtom& value) { return player.text(value); }
};

TEST_F(SelectionNatives, NothingFocused)
{
    EXPECT_EQ(text(call(0)) + " " + text(call(1)) + " " + text(call(2)), "-1 -1 -1");
    EXPECT_EQ(call(3).getType(), kTypeNull);
}

TEST_F(SelectionNatives, FocusAndSelectionOfAField)
{
    EXPECT_TRUE(call(4, { player.string("field") }).isTrue());
    EXPECT_EQ(text(call(3)), "_level0.field");
    // A backward selection: anchor 5 and caret 2 read as start 2, end 5, caret 2.
    call(5, { player.number(5), player.number(2) });
    EXPECT_EQ(text(call(0)) + " " + text(call(1)) + " " + text(call(2)), "2 5 2");
    call(5, { player.number(2), player.number(5) });
    EXPECT_EQ(text(call(0)) + " " + text(call(1)) + " " + text(call(2)), "2 5 5");
    // A clip takes the focus only when it is focus-enabled or acts as a button.
    EXPECT_FALSE(call(4, { player.string("clip") }).isTrue());
    player.timelineObject(clip)->setVariableByName("focusEnabled", player.boolean(true), 0);
    EXPECT_TRUE(call(4, { player.string("clip") }).isTrue());
    // The clip has the focus but no text selection, so the start is -1, as with no focus at all.
    EXPECT_EQ(text(call(0)), "-1");
    EXPECT_FALSE(call(4, { player.string("missing") }).isTrue());
    // An undefined argument drops the focus and counts as success, unlike a path that names
    // nothing.
    EXPECT_TRUE(call(4, { ScriptAtom() }).isTrue());
    EXPECT_EQ(call(3).getType(), kTypeNull);
}

TEST(SelectionNativesWithoutFocus, ReportNotBuilt)
{
    TestPlayer player;
    TreeClip root("", nullptr, 0);
    player.setLevel(0, &root);
    // Method 0 gives -1 when nothing is focused; on this plain player it raises an error that
    // names the class.
    NativeCallInfo info { &player, &root, 0, nullptr, false, ScriptAtom(), ScriptAtom(), 0, 0, nullptr };
    selectionNatives(info);
    ASSERT_EQ(player.raisedErrors().size(), 1u);
    EXPECT_EQ(player.raisedErrors()[0].name, "Selection");
    root.detachObjects();
}

} // namespace
