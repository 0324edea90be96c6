/*
 * Checks how script values become native records and back: rectangles, points, matrices, copied
 * arrays and filter lists, clips, and the keys that tie text fields to variables. Most tests build
 * a script object from a few members, hand it to a player's reader or copier, and compare the
 * record. Readers report failure through their return value, while copiers replace the atom they
 * are given. The last test holds two ways of reading a rectangle against each other.
 */
#include "legacy/runtime/EditTextTable.h"

#include "LegacyTestPlayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace legacytest;

namespace {

// Makes a plain object with the given numeric members. Members left out are truly absent, which
// the failure cases depend on.
ScriptObject* objectWith(TestPlayer& player, std::initializer_list<std::pair<const char*, double>> members)
{
    ScriptObject* object = player.newScriptObject(0);
    for (const auto& member : members)
        object->setVariableByName(member.first, player.number(member.second), 0);
    return object;
}

} // namespace

TEST(LegacyNativeRecords, GeometryReaders)
{
    TestPlayer player(8);
    foundation::SRECT rect {};
    ScriptObject* box = objectWith(player, { { "x", 10 }, { "y", 20 }, { "width", 30 }, { "height", 40 } });
    ASSERT_TRUE(player.toRect(player.object(box), &rect));
    EXPECT_EQ(rect.xmin, 10);
    // The record keeps edges, not sizes: xmax is x + width, 10 + 30 = 40, and ymax is 20 + 40 =
    // 60.
    EXPECT_EQ(rect.xmax, 40);
    EXPECT_EQ(rect.ymin, 20);
    EXPECT_EQ(rect.ymax, 60);
    // A rectangle needs its four members, and a value that is no object is refused as well.
    EXPECT_FALSE(player.toRect(player.object(objectWith(player, { { "x", 1 } })), &rect));
    EXPECT_FALSE(player.toRect(player.number(3), &rect));

    // The same box now has an object as its width while the other three stay numeric, so the
    // message must name exactly this member.
    box->setVariableByName("width", player.object(player.newScriptObject(0)), 0);
    EXPECT_FALSE(player.safeToRect(player.object(box), &rect));
    EXPECT_NE(player.console().find("SafeToRect(): 'width' must be numeric."), std::string::npos);

    foundation::SPOINT point {};
    ASSERT_TRUE(player.toPoint(player.object(objectWith(player, { { "x", 1.9 }, { "y", -2.9 } })), &point));
    // Fractions are cut towards zero, not rounded: 1.9 gives 1 and -2.9 gives -2.
    EXPECT_EQ(point.x, 1);
    EXPECT_EQ(point.y, -2);

    foundation::MATRIX matrix {};
    ScriptObject* m = objectWith(player, { { "a", 2 }, { "b", 0 }, { "c", 0 }, { "d", 0.5 }, { "tx", 1.5 }, { "ty", -3 } });
    ASSERT_TRUE(player.toMatrix(player.object(m), &matrix));
    // Translations are scaled by 20 on the way in: 1.5 becomes 30 and -3 becomes -60. The factors
    // a and d keep their value.
    EXPECT_EQ(matrix.tx, 30);
    EXPECT_EQ(matrix.ty, -60);
    EXPECT_DOUBLE_EQ(matrix.getA(), 2);
    EXPECT_DOUBLE_EQ(matrix.getD(), 0.5);
}

TEST(LegacyNativeRecords, CopiesAndClips)
{
    TestPlayer player(8);
    ScriptAtom value = player.object(objectWith(player, { { "x", 1 }, { "width", 2 }, { "other", 3 } }));
    // The atom is rewritten to refer to a new object that holds rectangle members only, so "other"
    // is gone. Missing members do not stop the copy.
    player.copyRectMembers(value);
    ScriptObject* copy = value.getObject();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(player.member(copy, "width").getNumber(), 2);
    EXPECT_EQ(player.member(copy, "other").getType(), kTypeUndefined);

    ScriptObject* array = player.newScriptArray(0);
    array->pushElement(player.string("7"), 0);
    array->pushElement(player.number(8), 0);
    ScriptAtom list = player.object(array);
    // Returns the number of elements and points the atom at a new array; the script's own array is
    // no longer the one the caller works with.
    EXPECT_EQ(player.copyArray(list, 0), 2);
    EXPECT_NE(list.getObject(), array);
    EXPECT_EQ(list.getObject()->getLength(), 2);

    ScriptObject* filters = player.newScriptArray(0);
    ScriptObject* filter = player.newScriptObject(0);
    filter->setVariableByName("description", player.string("Images"), 0);
    filter->setVariableByName("extension", player.string("*.png"), 0);
    filters->pushElement(player.object(filter), 0);
    ScriptAtom filterList = player.object(filters);
    player.copyFileFilterList(filterList);
    ScriptObject* first = player.member(filterList.getObject(), "0").getObject();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(player.text(player.member(first, "extension")), "*.png");

    TestClip* level2 = player.addLevel(2);
    TestClip* root = player.addLevel(0);
    // A number names a level, so 2 finds the clip added there even though the search starts from
    // level 0. A name that matches nothing gives null.
    EXPECT_EQ(player.toClip(player.timelineObject(root), player.number(2)), player.timelineObject(level2));
    EXPECT_EQ(player.toClip(player.timelineObject(root), player.string("nothing")), nullptr);
    // Without a Number class on _global a number has no object form.
    EXPECT_EQ(player.toObjectValue(player.number(1)).getType(), kTypeUndefined);
    // Wrapping a primitive needs its class on the global object, so the same call gives a Number
    // object only from here on.
    player.installPrimitiveClasses();
    EXPECT_EQ(player.toObjectValue(player.number(1)).getObject()->kind, kKindNumber);
}

TEST(LegacyNativeRecords, BoundVariableKeysAgreeEitherWay)
{
    TestPlayer player(6);
    TestClip* root = player.addLevel(0);
    TestClip* b = root->addChild("b");
    TestClip* c = b->addChild("c");
    struct Case {
        ScriptThread* timeline;
        const char* text;
        const char* key;
    };
    // A key is the slash path of the clip, a colon and the variable. Dot and slash spellings of
    // one target must agree: from the root "b.c.v" and "/b/c:v" both give "_level0/b/c:v". A
    // relative path starts at the given timeline, so "_parent.w" from c ends at b, while a text
    // that names a level ignores the timeline.
    const Case cases[] = {
        { c, "v", "_level0/b/c:v" },
        { root, "b.c.v", "_level0/b/c:v" },
        { root, "/b/c:v", "_level0/b/c:v" },
        { c, "_parent.w", "_level0/b:w" },
        { root, "v", "_level0:v" },
        { c, "missing.v", "_level0/b/c/missing:v" }, // no such clip: the key is built from the text
        { c, "_level3/x:v", "_level3/x:v" },
    };
    for (const Case& k : cases)
        EXPECT_EQ(player.boundVariableKeyForText(k.timeline, k.text), k.key) << k.text;

    // Fields under one key form a chain through their own nextBound, newest first. The table keeps
    // pointers to them, so a field must be taken out before it goes away.
    EditTextTable table;
    BoundTextField one;
    BoundTextField two;
    table.addField("_level0:v", &one);
    table.addField("_level0:v", &two);
    EXPECT_EQ(table.first("_level0:v"), &two);
    EXPECT_EQ(two.nextBound, &one);
    table.removeField("_level0:v", &one);
    // Removing the tail must clear the link in the field before it, or the chain would still lead
    // to a field that has left.
    EXPECT_EQ(two.nextBound, nullptr);
    table.removeField("_level0:v", &two);
    // Removing the last field of a key drops the key too.
    EXPECT_TRUE(table.empty());
}

// Reading a rectangle's members in place gives what the copy and then toRect give, for every kind of
// member value, and fails where they fail.
TEST(LegacyNativeRecords, RectangleReadInPlaceEqualsTheCopyRead)
{
    TestPlayer player(8);
    player.installPrimitiveClasses();
    // Makes a Number object around 7.5, so that a case can hold members that are objects yet have
    // a numeric value.
    ScriptAtom wrapped = player.callMember(player.global(), "Number", { player.number(7.5) }, true);
    struct Case {
        const char* label;
        std::vector<std::pair<const char*, ScriptAtom>> members;
    };
    const Case cases[] = {
        { "integers", { { "x", player.number(10) }, { "y", player.number(20) }, { "width", player.number(30) }, { "height", player.number(40) } } },
        { "fractions and negatives",
            { { "x", player.number(-1.7) }, { "y", player.number(2.9) }, { "width", player.number(-3.5) }, { "height", player.number(0.2) } } },
        { "texts and NaN", { { "x", player.string("5") }, { "y", player.string("a") }, { "width", player.number(std::nan("")) },
            { "height", ScriptAtom() } } },
        { "huge", { { "x", player.number(1e12) }, { "y", player.number(-1e12) }, { "width", player.number(0) },
            { "height", player.number(-2147483648.0) } } },
        { "wrapper object", { { "x", wrapped }, { "y", player.boolean(true) }, { "width", wrapped }, { "height", player.number(1) } } },
        { "height missing", { { "x", player.number(1) }, { "y", player.number(2) }, { "width", player.number(3) } } },
        { "nothing", {} },
    };
    for (const Case& c : cases) {
        ScriptObject* object = player.newScriptObject(0);
        for (const auto& [name, value] : c.members)
            object->setVariableByName(name, value, 0);
        ScriptAtom copied = player.object(object);
        // Rewrites only the atom; the object itself stays as the script made it, so the read in
        // place below works on the untouched members.
        player.copyRectMembers(copied);
        foundation::SRECT fromCopy {};
        bool copyRead = player.toRect(copied, &fromCopy);
        foundation::SRECT inPlace {};
        bool placeRead = player.readRectMembers(player.object(object), &inPlace);
        // Both ways must agree on failure too. After a failed read the edges mean nothing, so the
        // comparison is skipped.
        ASSERT_EQ(placeRead, copyRead) << c.label;
        if (!copyRead)
            continue;
        EXPECT_EQ(inPlace.xmin, fromCopy.xmin) << c.label;
        EXPECT_EQ(inPlace.ymin, fromCopy.ymin) << c.label;
        EXPECT_EQ(inPlace.xmax, fromCopy.xmax) << c.label;
        EXPECT_EQ(inPlace.ymax, fromCopy.ymax) << c.label;
    }
    // Far edges past the integers saturate.
    ScriptObject* far = objectWith(player, { { "x", 2e9 }, { "y", -2e9 }, { "width", 2e9 }, { "height", -2e9 } });
    foundation::SRECT rect {};
    ASSERT_TRUE(player.readRectMembers(player.object(far), &rect));
    // 2e9 + 2e9 is 4e9, beyond the largest 32-bit integer, so the edge stops at 2147483647 instead
    // of wrapping to a negative number. The lower edge, -4e9, stops at the smallest integer,
    // written as a subtraction because 2147483648 itself does not fit an int.
    EXPECT_EQ(rect.xmax, 2147483647);
    EXPECT_EQ(rect.ymax, -2147483647 - 1);
    ASSERT_TRUE(player.toRect(player.object(far), &rect));
    EXPECT_EQ(rect.xmax, 2147483647);
    // Values that are not objects, null included, are refused by the read in place as well.
    EXPECT_FALSE(player.readRectMembers(player.number(3), &rect));
    EXPECT_FALSE(player.readRectMembers(ScriptAtom { kNullWord }, &rect));
}
