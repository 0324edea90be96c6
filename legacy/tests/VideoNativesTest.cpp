/*
 * Calls the Video natives by number on clips of a test tree and checks what they leave on the
 * clip's node: the flag byte, the picture size, the dirty marks and the attached source. The first
 * two tests need only the player and a clip. The attach test also installs fake capture, media and
 * connection hosts, whose sources are bare objects recognised by pointer. The player reaches those
 * hosts while natives run, so they are set before the first camera or stream is made and unset
 * before they go out of scope.
 */
#include "ClipTestTree.h"

#include "legacy/runtime/CaptureDevices.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/NetStream.h"
#include "legacy/runtime/VideoSources.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace legacytest;

namespace {

struct VideoNatives : ClipTreeFixture {
    // Native numbers as passed to call(). The two writable properties have their setter at the
    // getter's number plus one: 36 and 37, 38 and 39.
    enum : int64_t { kAttach = 1, kClear = 2, kWidth = 32, kHeight = 34, kSmoothing = 36, kSetSmoothing = 37,
        kDeblocking = 38, kSetDeblocking = 39 };

    // Marks both sides of the clip, the tree node and its script object. A clip straight from
    // root.add() has neither mark and serves as the counterexample in the flags test.
    TreeClip* videoClip()
    {
        TreeClip* clip = root.add("video", 0x4001);
        clip->node.video = true;
        player.timelineObject(clip)->kind = kKindVideo;
        return clip;
    }
    ScriptAtom n(double x) { return player.number(x); }
};

// Two objects share one prototype, so the second pass runs the constructor where the properties
// are already in place.
TEST_F(VideoNatives, ConstructorInstallsThePropertiesOnce)
{
    ScriptAtom constructor;
    player.makeNativeFunction(667, 0, true, &constructor);
    ScriptObject* prototype = player.member(constructor.getObject(), "prototype").getObject();
    for (int i = 0; i < 2; ++i) {
        ScriptObject* object = player.newScriptObject(0);
        // The link is made before the constructor runs. The entries are looked up on the prototype
        // afterwards, not on the object.
        object->setVariableByName("__proto__", player.object(prototype), 0);
        player.invoke(videoNatives, 0, player.object(object), {}, true);
        EXPECT_EQ(object->kind, kKindVideo);
    }
    for (const char* name : { "width", "height", "smoothing", "deblocking" }) {
        ScriptVariable* entry = prototype->findVariableByName(name);
        // Must stop here on a missing entry, as the next line dereferences it.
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
    // The rows run in order on one clip, so the flags carry over. Deblocking is cut to a whole
    // number from 0 to 7 and kept above bit 0, which is smoothing: 9 becomes 7, stored as 7 << 1 =
    // 0x0E, and 3.7 becomes 3, stored as 0x06. With smoothing on, deblocking 2 gives 4 | 1 = 0x05,
    // and turning smoothing off leaves 0x04.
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
    // Until the node has a picture size the width reads as undefined, not as 0.
    EXPECT_EQ(call(videoNatives, kWidth, clip).getType(), kTypeUndefined);
    clip->node.videoWidth = 320;
    clip->node.videoHeight = 240;
    EXPECT_EQ(player.text(call(videoNatives, kWidth, clip)), "320");
    EXPECT_EQ(player.text(call(videoNatives, kHeight, clip)), "240");
    // Clearing marks the node dirty only when a frame is held: the first call leaves the count
    // alone, the second adds one.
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

// A source that only stands for itself.
class PictureSource final : public VideoSource {
public:
    // Viewers are dropped, because the tests compare the source's pointer and never wait for a
    // frame.
    void addViewer(const std::shared_ptr<VideoViewer>&) override { }
    void removeViewer(const VideoViewer*) override { }
};

// A camera whose player shows its frames, or not (no source).
class PictureCamera final : public CameraDevice {
public:
    void setMode(int32_t, int32_t, double, bool) override { }
    void setQuality(int32_t, int32_t) override { }
    void setKeyFrameInterval(int32_t) override { }
    void setMotionLevel(int32_t, int32_t) override { }
    void setLoopback(bool) override { }
    int32_t keyFrameInterval() const override { return 15; }
    int32_t bandwidth() const override { return 0; }
    int32_t motionLevel() const override { return 50; }
    int32_t motionTimeout() const override { return 2000; }
    int32_t quality() const override { return 0; }
    bool loopback() const override { return false; }
    int32_t width() const override { return 160; }
    int32_t height() const override { return 120; }
    double fps() const override { return 15; }
    int32_t activityLevel() const override { return -1; }
    double currentFps() const override { return 0; }
    std::string name() const override { return "camera"; }
    std::string index() const override { return "0"; }
    std::shared_ptr<VideoSource> videoSource() override { return pictures; }

    // Null unless the host fills it in; a null source is what makes attaching raise 1001.
    std::shared_ptr<VideoSource> pictures;
};

// The default camera shows its frames; the one named "1" has none to show.
class PictureCaptureHost final : public CaptureHost {
public:
    PictureCaptureHost() { shown.pictures = std::make_shared<PictureSource>(); }
    // Only the presence of a name counts, not its text. The pointers lead into this host, so they
    // are valid only while it lives.
    CameraDevice* camera(const std::string* name) override { return name ? &unshown : &shown; }
    std::vector<std::string> cameraNames() override { return { "camera", "other" }; }
    MicrophoneDevice* microphone(int32_t) override { return nullptr; }
    std::vector<std::string> microphoneNames() override { return {}; }

    PictureCamera shown;
    PictureCamera unshown;
};

// A stream's media that decodes pictures when the host says so.
class PictureMedia final : public NetStreamMedia {
public:
    // A null source is allowed and stands for media that shows no pictures.
    explicit PictureMedia(std::shared_ptr<VideoSource> pictures)
        : m_pictures(std::move(pictures))
    {
    }
    void playFromServer(uint32_t, const std::string&) override { }
    bool playFile(const std::string&) override { return true; }
    void receiveMessage(std::unique_ptr<netconn::MediaTag>) override { }
    void restartAt(uint32_t) override { }
    void endOfServerData() override { }
    void pause(bool) override { }
    void seek(int32_t) override { }
    void setBufferTime(double) override { }
    void close() override { }
    double time() override { return 0; }
    uint32_t bufferLengthMs() override { return 0; }
    double currentFps() override { return 0; }
    double bytesLoaded() override { return 0; }
    double bytesTotal() override { return 0; }
    void step() override { }
    std::shared_ptr<VideoSource> videoSource() override { return m_pictures; }

private:
    std::shared_ptr<VideoSource> m_pictures;
};

class PictureMediaHost final : public NetStreamMediaHost {
public:
    std::unique_ptr<NetStreamMedia> createMedia(NetStreamMediaEvents&) override
    {
        // The source is recorded before the media takes it, null ones included, so the entries
        // follow the order in which media were made.
        made.push_back(decodes ? std::make_shared<PictureSource>() : nullptr);
        return std::make_unique<PictureMedia>(made.back());
    }
    // Read at each createMedia() call, so a change affects only media made later.
    bool decodes { true };
    std::vector<std::shared_ptr<VideoSource>> made;
};

class NullConnectionHost final : public NetConnectionHost {
public:
    std::string movieURL() const override { return "file:///lab/movie.zkt"; }
    bool mayConnect(const std::string&) override { return true; }
};

// Cameras and NetStreams of null connections attach their pictures; the node keeps the source
// it was given. What gives no pictures raises 1001; an object that is neither a camera nor a
// stream changes nothing, and anything else detaches.
TEST_F(VideoNatives, CamerasAndStreamsAttachTheirPictures)
{
    // These hosts are locals while the player belongs to the fixture, hence the three resets at
    // the end of the test.
    PictureCaptureHost capture;
    PictureMediaHost media;
    NullConnectionHost connections;
    player.setCaptureHost(&capture);
    player.setNetStreamMediaHost(&media);
    player.setNetConnectionHost(&connections);
    TreeClip* clip = videoClip();

    ScriptObject* camera = player.invoke(cameraNatives, 200, ScriptAtom(), {}).getObject();
    ASSERT_NE(camera, nullptr);
    call(videoNatives, kAttach, clip, { player.object(camera) });
    EXPECT_EQ(clip->node.videoSource, capture.shown.pictures);

    ScriptAtom null;
    null.setNull();
    ScriptObject* connection = player.newScriptObject(0);
    // Native 200 takes the new connection as an argument, native 0 takes it as the this value. The
    // null passed to the latter makes it the null connection that the streams are built on.
    player.invoke(netConnectionNatives, 200, ScriptAtom(), { player.object(connection) });
    player.invoke(netConnectionNatives, 0, player.object(connection), { null });
    auto newStream = [&] {
        ScriptObject* stream = player.newScriptObject(0);
        // The stream is passed twice, as the this value and as the first argument, followed by its
        // connection.
        player.invoke(netStreamNatives, 203, player.object(stream), { player.object(stream), player.object(connection), ScriptAtom() });
        EXPECT_EQ(stream->kind, kKindNetStream);
        return stream;
    };
    ScriptObject* decoded = newStream();
    call(videoNatives, kAttach, clip, { player.object(decoded) });
    ASSERT_EQ(media.made.size(), 1u);
    EXPECT_EQ(clip->node.videoSource, media.made[0]);

    // Neither a camera nor a stream of this player: the stream stays.
    ScriptObject* stranger = player.newScriptObject(0);
    // Carries the kind of a stream but never went through native 203, so the kind alone must not
    // be enough to attach it.
    stranger->kind = kKindNetStream;
    call(videoNatives, kAttach, clip, { player.object(stranger) });
    call(videoNatives, kAttach, clip, { player.object(player.newScriptObject(0)) });
    EXPECT_EQ(clip->node.videoSource, media.made[0]);
    EXPECT_TRUE(errorNames().empty());

    // A camera or stream whose player shows no pictures of it.
    call(videoNatives, kAttach, clip, { player.invoke(cameraNatives, 200, ScriptAtom(), { player.string("1") }) });
    // Has to come before newStream(), so that the next media gets a null source.
    media.decodes = false;
    call(videoNatives, kAttach, clip, { player.object(newStream()) });
    EXPECT_EQ(errorNames(), (std::vector<std::string> { "1001 Video.attachVideo (Camera)", "1001 Video.attachVideo (NetStream)" }));
    // A failed attach raises its error and keeps the earlier source; it does not detach.
    EXPECT_EQ(clip->node.videoSource, media.made[0]);

    // Undefined, null, a number and a string detach once each, giving 4. None of that count is
    // left for the camera source replaced earlier or for the failed attaches.
    for (const ScriptAtom& detaching : { ScriptAtom(), null, player.number(3), player.string("cam") })
        call(videoNatives, kAttach, clip, { detaching });
    EXPECT_EQ(clip->node.sourceDetaches, 4);
    player.setNetConnectionHost(nullptr);
    player.setNetStreamMediaHost(nullptr);
    player.setCaptureHost(nullptr);
}

} // namespace
