#include "LegacyTestPlayer.h"

#include "legacy/natives/GeometryObjects.h"
#include "legacy/natives/NativeTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

// A clip of the test tree with a display node.
class TransformClip : public TestClip {
public:
    TransformClip(const std::string& name, TestClip* parent, int32_t level = -1)
        : TestClip(name, parent, level)
    {
    }
    ClipDisplayNode* displayNode() const override { return const_cast<TestNode*>(&node); }
    // The order is left, right, top, bottom. The Transform test reads these bounds back as x 10, y
    // 20, width 60 - 10 = 50 and height 100 - 20 = 80.
    foundation::SRECT stagePixelBounds() const override { return { 10, 60, 20, 100 }; }
    TestNode node;
};

// The geometry classes as content defines them: each keeps its constructor arguments as a0, a1 ...
void keepArguments(NativeCallInfo& call)
{
    // A call without an object as its this value stores nothing, as the loop condition checks self
    // first.
    ScriptObject* self = call.thisValue.getObject();
    for (int32_t i = 0; self && i < call.argc; ++i)
        self->setVariableByName(("a" + std::to_string(i)).c_str(), call.args[i], 0);
}

struct TransformFixture : ::testing::Test {
    TestPlayer player { 10 };
    TransformClip root { "", nullptr, 0 };

    TransformFixture()
    {
        player.setLevel(0, &root);
        ScriptObject* geom = player.newScriptObject(0);
        // All three classes share one handler, so a test tells them apart by the arguments they
        // were given and not by the object made.
        for (const char* name : { "Rectangle", "Matrix", "ColorTransform" })
            geom->setVariableByName(name, player.object(player.newNativeFunction(keepArguments, 0)), 0);
        ScriptObject* package = player.newScriptObject(0);
        package->setVariableByName("geom", player.object(geom), 0);
        player.global()->setVariableByName("glimt", player.object(package), 0);
    }
    ~TransformFixture() override
    {
        // Members are destroyed in reverse order, root before player. Detaching here cuts the link
        // between root and its script object while both still exist.
        if (root.legacyObject)
            static_cast<ScriptClipObject*>(root.legacyObject)->detach(true);
    }
    ScriptAtom call(NativeFunction handler, int64_t method, const ScriptAtom& self, std::vector<ScriptAtom> args = {},
        bool construct = false)
    {
        return player.invoke(handler, method, self, std::move(args), construct);
    }
    // A ColorTransform object made by the constructor with these arguments.
    ScriptObject* colorTransform(std::vector<ScriptAtom> args)
    {
        ScriptObject* object = player.newScriptObject(0);
        call(colorTransformNatives, 0, player.object(object), std::move(args), true);
        return object;
    }
    std::vector<double> numbersOf(ScriptObject* object)
    {
        // The native data is read as eight doubles without a check, so the object must already be
        // a ColorTransform. Red, green, blue and alpha follow in turn, each as multiplier then
        // offset.
        auto* values = static_cast<double*>(object->nativeData());
        return std::vector<double>(values, values + 8);
    }
    std::string arguments(const ScriptAtom& made)
    {
        std::string text;
        ScriptObject* object = made.getObject();
        // Collects a0, a1 and so on until a name is missing, so the result also proves how many
        // arguments the constructor got. A value that is no object gives an empty text.
        for (int i = 0; object; ++i) {
            ScriptAtom value;
            if (!player.getMemberByName(object, ("a" + std::to_string(i)).c_str(), &value))
                break;
            text += (i ? "," : "") + player.text(value);
        }
        return text;
    }
};

std::vector<ScriptAtom> numberArgs(TestPlayer& player, std::initializer_list<double> values)
{
    std::vector<ScriptAtom> atoms;
    for (double v : values)
        atoms.push_back(player.number(v));
    return atoms;
}

} // namespace

using LegacyTransformNatives = TransformFixture;

TEST_F(LegacyTransformNatives, ColorTransformConstructionAndConcatenation)
{
    EXPECT_EQ(numbersOf(colorTransform({})), (std::vector<double> { 1, 0, 1, 0, 1, 0, 1, 0 }));
    // Arguments: multipliers then offsets; storage: each multiplier beside its offset.
    ScriptObject* made = colorTransform(numberArgs(player, { 1, 2, 3, 4, 5, 6, 7, 8 }));
    EXPECT_EQ(numbersOf(made), (std::vector<double> { 1, 5, 2, 6, 3, 7, 4, 8 }));
    EXPECT_EQ(numbersOf(colorTransform({ player.object(made) })), numbersOf(made));
    EXPECT_EQ(made->kind, kKindColorTransform);

    // The argument's transform is applied first and the target's after it. Red becomes 3 * 2 = 6
    // with an offset of 3 * 10 + 1 = 31; the opposite order would give an offset of 1 * 2 + 10 =
    // 12.
    ScriptObject* target = colorTransform(numberArgs(player, { 3, 1, 1, 1, 1, 0, 0, 0 }));
    ScriptObject* other = colorTransform(numberArgs(player, { 2, 1, 1, 1, 10, 0, 0, 0 }));
    call(colorTransformNatives, 1, player.object(target), { player.object(other) });
    EXPECT_EQ(numbersOf(target)[0], 6);
    EXPECT_EQ(numbersOf(target)[1], 31);
    // Something that is no colour transform changes nothing.
    call(colorTransformNatives, 1, player.object(target), { player.number(2) });
    EXPECT_EQ(numbersOf(target)[0], 6);
}

TEST_F(LegacyTransformNatives, ColorTransformAccessorsAndCombinedRgb)
{
    ScriptObject* made = colorTransform({});
    ScriptAtom self = player.object(made);
    struct Case {
        int64_t getter;
        int slot;
    };
    // Each getter has its setter at the next number. The slots are not in getter order, because
    // alpha comes first among the getters but last in storage: 101 reads slot 6 and 109 reads slot
    // 7.
    const Case cases[] = { { 101, 6 }, { 103, 0 }, { 105, 2 }, { 107, 4 }, { 109, 7 }, { 111, 1 }, { 113, 3 }, { 115, 5 } };
    for (const Case& c : cases) {
        // The value is given as a string, so the setter has to convert it to a number.
        call(colorTransformNatives, c.getter + 1, self, { player.string("0.5") });
        EXPECT_EQ(numbersOf(made)[static_cast<size_t>(c.slot)], 0.5) << c.getter;
        EXPECT_EQ(call(colorTransformNatives, c.getter, self).getNumber(), 0.5) << c.getter;
    }
    // Setting the combined colour zeroes the red, green and blue multipliers and puts the bytes
    // FF, 80 and 00 in their offsets. Alpha keeps the 0.5 values left by the loop above.
    call(colorTransformNatives, 118, self, { player.number(0xFF8000) });
    EXPECT_EQ(numbersOf(made), (std::vector<double> { 0, 255, 0, 128, 0, 0, 0.5, 0.5 }));
    EXPECT_EQ(call(colorTransformNatives, 117, self).getNumber(), 0xFF8000);
    // Offsets outside a byte spill into the neighbouring bits.
    call(colorTransformNatives, 114, self, { player.number(0x101) });
    EXPECT_EQ(call(colorTransformNatives, 117, self).getNumber(), 0xFF0100);
    // Plain objects and a constructor called without new get nothing.
    ScriptObject* plain = player.newScriptObject(0);
    EXPECT_EQ(call(colorTransformNatives, 103, player.object(plain)).getType(), kTypeUndefined);
    call(colorTransformNatives, 0, player.object(plain), {}, false);
    EXPECT_EQ(plain->kind, kKindObject);
}

TEST_F(LegacyTransformNatives, TransformReadsAndWritesTheClip)
{
    TransformClip* child = new TransformClip("child", &root);
    std::unique_ptr<TransformClip> owned(child);
    root.node.color.redMultiplier = 128;
    // The fields were written directly, so the header flags have to be brought up to date before
    // the natives use the record.
    root.node.color.calcFlags();
    child->node.color.redOffset = 10;
    child->node.color.calcFlags();
    ScriptObject* transform = player.newScriptObject(0);
    player.timelineObject(child);
    ScriptAtom clipAtom;
    clipAtom.initClip(child);
    EXPECT_EQ(call(transformNatives, 0, player.object(transform), { clipAtom }, true).getObject(), transform);
    EXPECT_EQ(transform->kind, kKindTransform);
    ScriptAtom self = player.object(transform);

    EXPECT_EQ(arguments(call(transformNatives, 105, self)), "1,1,1,1,10,0,0,0");
    // Seen through the parent: the parent's half red multiplier scales the child's offset too.
    EXPECT_EQ(arguments(call(transformNatives, 107, self)), "0.5,1,1,1,5,0,0,0");
    EXPECT_EQ(arguments(call(transformNatives, 101, self)), "1,0,0,1,0,0");
    EXPECT_EQ(arguments(call(transformNatives, 109, self)), "10,20,50,80");

    ScriptObject* matrix = player.newScriptObject(0);
    for (auto [name, value] : { std::pair { "a", 2.0 }, { "b", 0.0 }, { "c", 0.0 }, { "d", 3.0 }, { "tx", 10.0 }, { "ty", 5.0 } })
        matrix->setVariableByName(name, player.number(value), 0);
    // A plain object with the right member names serves as the matrix. Its translation is in
    // pixels and the node stores twips, 20 to a pixel, so a tx of 10 becomes 200.
    call(transformNatives, 102, self, { player.object(matrix) });
    EXPECT_EQ(child->node.matrixStores, 1);
    EXPECT_EQ(child->node.matrix.tx, 200);
    EXPECT_EQ(child->node.matrix.getD(), 3);
    EXPECT_TRUE(child->node.flaggedByScript);

    // The new transform replaces the old one and is not combined with it: the offset is -20, not
    // -20 + 10. The multiplier 0.5 is stored as 0.5 * 256 = 128.
    call(transformNatives, 106, self, { player.object(colorTransform(numberArgs(player, { 0.5, 1, 1, 1, -20, 0, 0, 0 }))) });
    EXPECT_EQ(child->node.color.redMultiplier, 128);
    EXPECT_EQ(child->node.color.redOffset, -20);
    // One change for the matrix and one for the colour; the getters called earlier added none.
    EXPECT_EQ(child->node.scriptChanges, 2);

    // new Transform of something that is no clip yields undefined.
    ScriptObject* other = player.newScriptObject(0);
    EXPECT_EQ(call(transformNatives, 0, player.object(other), { player.number(1) }, true).getType(), kTypeUndefined);
    // The fixture's destructor detaches only root, and child is deleted at the end of this body,
    // so its script object has to be detached here.
    static_cast<ScriptClipObject*>(child->legacyObject)->detach(true);
}

TEST_F(LegacyTransformNatives, ColorSetsRgbAndPercentTransforms)
{
    ScriptObject* color = player.newScriptObject(0);
    player.timelineObject(&root);
    ScriptAtom clipAtom;
    clipAtom.initClip(&root);
    // The Color natives find their clip through this member at each call, which is why changing it
    // later redirects the same object.
    color->setVariableByName("target", clipAtom, 0);
    ScriptAtom self = player.object(color);
    call(colorNatives, 0, self, { player.number(0x336699) });
    EXPECT_EQ(root.node.color.redMultiplier, 0);
    EXPECT_EQ(root.node.color.redOffset, 0x33);
    EXPECT_EQ(root.node.color.blueOffset, 0x99);
    // The header holds two flags: 1 for multipliers that differ from 256 and 2 for offsets that
    // differ from 0. A set colour has both, so it is 3.
    EXPECT_EQ(root.node.color.header, 3);
    EXPECT_EQ(call(colorNatives, 2, self).getNumber(), 0x336699);

    // The reset removes the zero multipliers and the offsets set above, so that the checks below
    // see only what the percent object does.
    root.node.color = glimt::render::ColorTransform::identity();
    ScriptObject* percent = player.newScriptObject(0);
    // Only red is given. 50 percent is stored as 128 of 256 and reads back as 50, while green
    // stays at 256 and reads back as 100.
    percent->setVariableByName("ra", player.number(50), 0);
    call(colorNatives, 1, self, { player.object(percent) });
    EXPECT_EQ(root.node.color.redMultiplier, 128);
    EXPECT_EQ(root.node.color.greenMultiplier, 256);
    EXPECT_EQ(root.node.color.header, 1);
    ScriptObject* read = call(colorNatives, 3, self).getObject();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(player.member(read, "ra").getNumber(), 50);
    EXPECT_EQ(player.member(read, "ga").getNumber(), 100);

    // A target naming no clip does nothing.
    color->setVariableByName("target", player.string("nowhere"), 0);
    EXPECT_EQ(call(colorNatives, 2, self).getType(), kTypeUndefined);
    call(colorNatives, 0, self, { player.number(0) });
    // Had the call reached the clip, the multiplier would now be 0, as after the first colour was
    // set.
    EXPECT_EQ(root.node.color.redMultiplier, 128);
}

TEST(LegacyGeometryObjects, ColorTransformNumbersToTheDisplayRecord)
{
    struct Case {
        double values[8];
        int16_t redMultiplier;
        int16_t redOffset;
        int32_t header;
    };
    // Conversion cuts towards zero and does not round: -20.7 gives -20, and 2.999 * 256 = 767.744
    // gives 767. The last column follows from the other two: 0 for identity, 1 for a changed
    // multiplier, 2 for an offset, 3 for both.
    const Case cases[] = {
        { { 1, 0, 1, 0, 1, 0, 1, 0 }, 256, 0, 0 },
        { { 0.5, 0, 1, 0, 1, 0, 1, 0 }, 128, 0, 1 },
        { { 1, -20.7, 1, 0, 1, 0, 1, 0 }, 256, -20, 2 },
        { { 2.999, 1, 1, 0, 1, 0, 1, 0 }, 767, 1, 3 },
    };
    for (const Case& c : cases) {
        glimt::render::ColorTransform t = colorTransformFromNumbers(c.values);
        EXPECT_EQ(t.redMultiplier, c.redMultiplier);
        EXPECT_EQ(t.redOffset, c.redOffset);
        EXPECT_EQ(t.header, c.header);
    }
}
