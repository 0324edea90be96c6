#include "ClipTestTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

struct VideoNatives : ClipTreeFixture {
    enum : int64_t { kAttach = 1, kClear = 2, kWidth = 32, kHeight = 34, kSmoothing = 36, kSetSmoothing = 37,
        kDeblocking = 38, kSetDeblocking = 39 };

    TreeClip* videoClip()
    {
        TreeClip* clip = root.add("video", 0x4001);
        clip->node.video = true;
        player.timelineObject(clip)->kind = kKindVideo;
        return clip;
    }
    ScriptAtom n(double x) { return player.number(x); }
};

TEST_F(VideoNatives, ConstructorInstallsThePropertiesOnce)
{
    ScriptAtom constructor;
    player.makeNativeFunction(667, 0, true, &constructor);
    ScriptObject* prototype = player.member(constructor.getObject(), "prototype").getObject();
    for (int i = 0; i < 2; ++i) {
        ScriptObject* object = player.newScriptObject(0);
        object->setVariableByName("__proto__", player.object(prototype), 0);
        player.invoke(videoNatives, 0, player.object(object), {}, true);
        EXPECT_EQ(object->kind, kKindVideo);
    }
    for (const char* name : { "width", "height", "smoothing", "deblocking" }) {
        ScriptVariable* entry = prototype->findVariableByName(name);
        ASSERT_NE(entry, nullptr) << name;
        EXPECT_TRUE(entry->getFlags() & kVarHasProperty) << name;
    }
}

TEST_F(VideoNatives, FlagsSizeAndClearing)
{
    TreeClip* clip = videoClip();
    struct Case {
        int64_t setter;
        ScriptAtom value;
        int64_t getter;
        const char* read;
        uint8_t flags;
    };
    const Case cases[] = {
        { kSetDeblocking, n(9), kDeblocking, "7", 0x0E },
        { kSetDeblocking, n(-2), kDeblocking, "0", 0x00 },
        { kSetDeblocking, n(3.7), kDeblocking, "3", 0x06 },
        { kSetDeblocking, player.string("x"), kDeblocking, "0", 0x00 },
        { kSetSmoothing, player.boolean(true), kSmoothing, "true", 0x01 },
        { kSetDeblocking, n(2), kSmoothing, "true", 0x05 },
        { kSetSmoothing, n(0), kSmoothing, "false", 0x04 },
    };
    for (const Case& c : cases) {
        call(videoNatives, c.setter, clip, { c.value });
        EXPECT_EQ(player.text(call(videoNatives, c.getter, clip)), c.read) << c.read;
        EXPECT_EQ(clip->node.flags, c.flags) << c.read;
    }
    EXPECT_EQ(call(videoNatives, kWidth, clip).getType(), kTypeUndefined);
    clip->node.videoWidth = 320;
    clip->node.videoHeight = 240;
    EXPECT_EQ(player.text(call(videoNatives, kWidth, clip)), "320");
    EXPECT_EQ(player.text(call(videoNatives, kHeight, clip)), "240");
    int marks = clip->node.dirtyMarks;
    call(videoNatives, kClear, clip);
    EXPECT_EQ(clip->node.dirtyMarks, marks);
    clip->node.frameHeld = true;
    call(videoNatives, kClear, clip);
    EXPECT_EQ(clip->node.dirtyMarks, marks + 1);
    // A clip that is no video is left alone.
    TreeClip* plain = root.add("plain", 0x4002);
    call(videoNatives, kSetDeblocking, plain, { n(5) });
    EXPECT_EQ(plain->node.flags, 0);
}

TEST_F(VideoNatives, SourcesNeedTheStreamClasses)
{
    TreeClip* clip = videoClip();
    call(videoNatives, kAttach, clip, { ScriptAtom() });
    EXPECT_EQ(clip->node.sourceDetaches, 1);
    ScriptObject* camera = player.newScriptObject(0);
    camera->kind = kKindCamera;
    call(videoNatives, kAttach, clip, { player.object(camera) });
    call(videoNatives, kAttach, clip, { player.object(player.newScriptObject(0)) });
    EXPECT_EQ(errorNames(), (std::vector<std::string> { "1001 Camera", "1001 NetStream" }));
    EXPECT_EQ(clip->node.sourceDetaches, 1);
}

} // namespace
