// CameraRoll: pictures saved into the pictures folder and read back by Pillow, the permission
// refusals, the asynchronous results and their errors, the browse options; browsing through a
// picker that hands over fixtures in the eight EXIF orientations (upright as Pillow reads them),
// cancels, and one browse at a time; InputMediaStream: the stepping of a picked image's bytes,
// its events and reads.

#include "api/display/BitmapDataObject.h"
#include "gc/GCRootedMember.h"
#include "player/core/ComponentFactory.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlatformImagePicker.h"
#include "player/library/media/CameraRollObjects.h"
#include "player/tests/PictureFixtures.h"
#include "player/tests/PythonReader.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <sstream>
#include <unistd.h>

namespace player::testing {
namespace {

using api::display::ApiClass;
using pondrak::Atom;

// The host's answers, as a test sets them; requests are answered at once with the status.
class FakePermissions final : public DevicePermissions {
public:
    // Kinds other than PhotoLibrary read "unknown", so code that asked about the wrong device
    // would be refused here even while answer is "granted".
    std::string status(int kind) override { return kind == PhotoLibrary ? answer : "unknown"; }
    // Requests of every kind are counted, and done runs before this returns. An event seen only
    // later has therefore been postponed by the object under test, not by the host.
    void request(int kind, std::function<void(const std::string&)> done) override
    {
        ++requests;
        done(kind == PhotoLibrary ? requestAnswer : "denied");
    }
    // Looked up on each status call, so a test may change it between two calls without installing
    // the host again.
    std::string answer { "granted" };
    // Kept apart from answer, so that a request can be denied while the status still says
    // "granted". A test can then tell which of the two an event carries.
    std::string requestAnswer { "granted" };
    int requests { 0 };
};

// Gives each test a pictures folder, a permission host and one rooted script object on top of the
// media fixture. Saves go to the folder named in the environment, and results come back as trace
// lines written by the test script's listeners.
class ScriptCameraRoll : public ScriptMediaTest {
protected:
    // The address decides where the content counts as loaded from. The default lies inside the
    // application, and RemoteCameraRoll passes a web address instead.
    explicit ScriptCameraRoll(const char* url = "app:/roll.zkt")
        : ScriptMediaTest(url)
    {
    }
    void SetUp() override
    {
        ScriptMediaTest::SetUp();
        // The process id keeps test processes that run side by side out of each other's folder.
        // Tests within one process share the name, which is why it is removed both before and
        // after each of them.
        folder = std::filesystem::temp_directory_path() / ("glimt-camera-roll-" + std::to_string(getpid()));
        // The folder is removed but not made again: making it is left to the save, and
        // savedFiles() reads a missing folder as no files.
        std::filesystem::remove_all(folder);
        setenv("GLIMT_PICTURES_DIR", folder.c_str(), 1);
        // The host gets a pointer to a member of this fixture, so TearDown has to uninstall it
        // before the fixture goes away.
        DevicePermissions::install(&permissions);
    }
    void TearDown() override
    {
        // The root was made on the core's collector, so it is dropped first, before the base
        // fixture's tear-down runs.
        kept.reset();
        DevicePermissions::install(nullptr);
        unsetenv("GLIMT_PICTURES_DIR");
        std::filesystem::remove_all(folder);
        ScriptMediaTest::TearDown();
    }
    // A new object of the library class that the test script's function answers.
    pondrak::ScriptObject* construct(const char* classFunction)
    {
        // Slot 0 of an argument array is the receiver and isn't counted. A call without arguments
        // therefore passes a count of 0 and an array of one atom.
        Atom self[] = { pondrak::nullObjectAtom };
        pondrak::ScriptObject* cls = api::display::objectOfAtom(scripts.function(core, classFunction)->call(0, self));
        // When constructing, the class itself takes the receiver's slot.
        Atom argv[] = { cls->toAtom() };
        return api::display::objectOfAtom(cls->construct(0, argv));
    }
    // A new CameraRoll kept across script entries, its events traced.
    CameraRollObject* cameraRoll()
    {
        // A new root replaces the previous one, so an object from an earlier call is no longer
        // held by the fixture. A test that needs both must move kept away first.
        kept = std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(core->gc());
        *kept = construct("cameraRollClass");
        // These two are traced by their bare type. Errors and permission answers have listeners of
        // their own, which add the detail, as in "error 2038" or "permissionStatus denied".
        for (const char* type : { "complete", "cancel" })
            core->events().addListener(kept->get(), text(type), scripts.function(core, "onSoundEvent"), false, 0, false);
        core->events().addListener(kept->get(), text("error"), scripts.function(core, "onSoundError"), false, 0, false);
        core->events().addListener(
            kept->get(), text("permissionStatus"), scripts.function(core, "onPermissionStatus"), false, 0, false);
        // The cast is unchecked and relies on the script's function answering the CameraRoll
        // class.
        return static_cast<CameraRollObject*>(kept->get());
    }
    api::display::BitmapDataObject* bitmap(int32_t width, int32_t height, bool transparent, uint32_t fill)
    {
        auto* bitmapClass = core->events().apiClass(ApiClass::BitmapData);
        // Five atoms for a count of 4: the class in the receiver's slot, then width, height,
        // transparency and fill.
        Atom argv[] = { bitmapClass->toAtom(), core->intToAtom(width), core->intToAtom(height),
            transparent ? pondrak::trueAtom : pondrak::falseAtom, core->uintToAtom(fill) };
        return static_cast<api::display::BitmapDataObject*>(api::display::objectOfAtom(bitmapClass->construct(4, argv)));
    }
    // Lists the folder in whatever order the file system gives, so callers compare the number of
    // files, or look at the first when there is just one.
    std::vector<std::string> savedFiles() const
    {
        std::vector<std::string> files;
        if (std::filesystem::is_directory(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                files.push_back(entry.path());
        }
        return files;
    }
    // Counts trace lines of every type, errors included.
    size_t traceCount() const { return platform.traceLines.size(); }

    std::string folder;
    FakePermissions permissions;
    // Holds whichever object the test made last, a CameraRoll or a stream. The casts elsewhere
    // depend on the test knowing which it is.
    std::unique_ptr<grumel::GCRootedMember<pondrak::ScriptObject>> kept;
};

// Two "FORMAT W H AARRGGBB..." lines describe the same picture: the same format, size and
// alphas, and colours equal where opaque, within one step where partly transparent (the
// bitmap keeps them premultiplied, and un-multiplying may round either way).
bool samePicture(const std::string& read, const std::string& expected)
{
    std::istringstream a(read), b(expected);
    std::string wordA, wordB;
    // Format, width and height are compared as text. An empty reading fails here, before any word
    // is parsed as a number.
    for (int header = 0; header < 3; ++header) {
        if (!(a >> wordA) || !(b >> wordB) || wordA != wordB)
            return false;
    }
    // The expected words drive the loop: a reading that is too short fails inside it, and one with
    // words left over fails at the final return.
    while (b >> wordB) {
        if (!(a >> wordA))
            return false;
        uint32_t pixelA = uint32_t(std::stoul(wordA, nullptr, 16)), pixelB = uint32_t(std::stoul(wordB, nullptr, 16));
        uint32_t alpha = pixelB >> 24;
        // Alpha has to match exactly even where the colours have some tolerance, because
        // premultiplying changes only the colours.
        if (pixelA >> 24 != alpha)
            return false;
        // Premultiplying by an alpha of 0 loses the colour, so two clear pixels match whatever
        // their other digits say.
        if (alpha == 0)
            continue;
        int tolerance = alpha == 255 ? 0 : 1;
        // Shifts 0, 8 and 16 pick blue, green and red. With alpha 80, FF against FE in one channel
        // passes and FF against FD fails; with alpha FF both fail.
        for (int shift = 0; shift < 24; shift += 8) {
            if (std::abs(int((pixelA >> shift) & 255) - int((pixelB >> shift) & 255)) > tolerance)
                return false;
        }
    }
    return !(a >> wordA);
}

// The saved file is a PNG whose pixels, read by Pillow, are the bitmap's as scripts read them.
TEST_F(ScriptCameraRoll, SavedPictureReadsBackAsTheBitmap)
{
    struct Case {
        const char* name;
        bool transparent;
    };
    const Case cases[] = { { "opaque", false }, { "transparent", true } };
    for (const Case& c : cases) {
        // Each case starts without a folder, so the one file found afterwards must come from this
        // case's save.
        std::filesystem::remove_all(folder);
        // Without this the first case's "complete" would satisfy the second case's wait.
        platform.traceLines.clear();
        std::string expected;
        ASSERT_EQ(errorOf([&] {
            api::display::BitmapDataObject* picture = bitmap(5, 3, c.transparent, 0xFF204060);
            // Colours and, for a transparent bitmap, alphas from clear to opaque.
            const uint32_t colors[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FF8000, 0x00000000, 0x40102030,
                0xFFFFFFFF, 0xC0123456, 0x01FFFFFF };
            // Nine colours cover row 0 and the first four pixels of row 1: i = 7 lands at x 2, y
            // 1. The remaining six pixels keep the fill.
            for (int32_t i = 0; i < 9; ++i)
                picture->setPixel32(i % 5, i / 5, colors[i]);
            std::ostringstream words;
            // The same three leading words that samePicture() compares first, followed by one word
            // for each pixel, row by row.
            words << "PNG 5 3";
            for (int32_t y = 0; y < 3; ++y) {
                for (int32_t x = 0; x < 5; ++x) {
                    char word[12];
                    // The expected value is what the bitmap answers, not the colour that was set,
                    // so whatever storing does to a colour is already counted in. A word takes ten
                    // bytes: a space, eight digits and the terminator.
                    std::snprintf(word, sizeof word, " %08X", picture->getPixel32(x, y));
                    words << word;
                }
            }
            expected = words.str();
            cameraRoll()->addBitmapData(picture);
        }),
            0)
            << c.name << ": " << lastMessage;
        // The result never arrives inside the call.
        EXPECT_FALSE(traced("complete")) << c.name;
        // The folder is read only after "complete", since the call itself returns before the
        // result is known.
        ASSERT_TRUE(pumpUntil("complete")) << c.name;
        std::vector<std::string> files = savedFiles();
        ASSERT_EQ(files.size(), 1u) << c.name;
        EXPECT_EQ(files[0].substr(files[0].size() - 4), ".png") << files[0];
        std::string read = pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/picture_pixels.py", "'" + files[0] + "'");
        EXPECT_TRUE(samePicture(read, expected)) << c.name << "\n  read:     " << read << "\n  expected: " << expected;
    }
}

// Both saves start in one script entry, before either result has arrived, so the second name has
// to differ even though the first save has not been reported yet.
TEST_F(ScriptCameraRoll, SecondPictureTakesANewFile)
{
    ASSERT_EQ(errorOf([&] {
        CameraRollObject* roll = cameraRoll();
        roll->addBitmapData(bitmap(2, 2, false, 0xFF00FF00));
        roll->addBitmapData(bitmap(2, 2, false, 0xFFFF0000));
    }),
        0)
        << lastMessage;
    // Any two trace lines end this wait, errors too; the file count below is what shows that both
    // pictures were written.
    ASSERT_TRUE(pumpUntil([&] { return traceCount() >= 2; }));
    EXPECT_EQ(savedFiles().size(), 2u);
}

// Without the album's permission nothing starts: PermissionError 3800 naming the class.
TEST_F(ScriptCameraRoll, MissingPermissionRefusesSavingAndBrowsing)
{
    struct Case {
        const char* status;
        bool installed;
    };
    // The last case has a host that would grant, but it isn't installed: having no host at all
    // counts as a refusal.
    const Case cases[] = { { "denied", true }, { "unknown", true }, { "granted", false } };
    for (const Case& c : cases) {
        permissions.answer = c.status;
        DevicePermissions::install(c.installed ? &permissions : nullptr);
        EXPECT_EQ(errorOf([&] { cameraRoll()->addBitmapData(bitmap(2, 2, false, 0)); }), 3800) << c.status;
        // The message is checked before the next errorOf() call, which would replace it.
        EXPECT_NE(lastMessage.find("PermissionError"), std::string::npos) << lastMessage;
        EXPECT_NE(lastMessage.find("This call requires CameraRoll permission."), std::string::npos) << lastMessage;
        // This platform has no picker either, yet the answer is 3800 and not the 2037 event, so
        // the permission is looked at before the picker.
        EXPECT_EQ(errorOf([&] { cameraRoll()->browseForImage(nullptr); }), 3800) << c.status;
    }
    // Refusals are reported as the script errors they are; nothing else follows.
    platform.traceLines.clear();
    // Lets pending messages run, so that an event sent in addition to the script error would show
    // up in the trace.
    player->processASyncMessages(1000);
    EXPECT_TRUE(platform.traceLines.empty());
    EXPECT_TRUE(savedFiles().empty());
}

TEST_F(ScriptCameraRoll, BadArgumentsAndFailedSavesAnswerTheirErrors)
{
    // The permission is granted by default here, so the call gets as far as checking its argument.
    // A null bitmap and a disposed one have different errors, and both are thrown inside the call.
    EXPECT_EQ(errorOf([&] { cameraRoll()->addBitmapData(nullptr); }), 2007) << lastMessage;
    EXPECT_EQ(errorOf([&] {
        api::display::BitmapDataObject* disposed = bitmap(2, 2, false, 0);
        disposed->dispose();
        cameraRoll()->addBitmapData(disposed);
    }),
        2015)
        << lastMessage;

    // A folder that cannot be made: the save ends in "error" 2038.
    std::filesystem::create_directories(std::filesystem::path(folder).parent_path());
    // An ordinary file under the folder's own name keeps the folder from being made. TearDown's
    // remove_all deletes it like a folder.
    std::FILE* blocker = std::fopen(folder.c_str(), "w");
    ASSERT_NE(blocker, nullptr);
    std::fclose(blocker);
    // The call succeeds, because the failure is found only while saving and can then be reported
    // only as an event.
    ASSERT_EQ(errorOf([&] { cameraRoll()->addBitmapData(bitmap(2, 2, false, 0)); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("error 2038"));
    EXPECT_FALSE(traced("complete"));

    // No album picker on this platform.
    ASSERT_EQ(errorOf([&] { cameraRoll()->browseForImage(nullptr); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("error 2037"));
}

TEST_F(ScriptCameraRoll, PermissionRequestsAnswerWithAnEventLater)
{
    struct Case {
        const char* answer;
        const char* traced;
    };
    const Case cases[] = { { "granted", "permissionStatus granted" }, { "denied", "permissionStatus denied" } };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        // Only the request's answer changes; the status stays "granted". The traced "denied" must
        // therefore come from the answer handed to the callback.
        permissions.requestAnswer = c.answer;
        ASSERT_EQ(errorOf([&] { cameraRoll()->requestPermission(); }), 0) << lastMessage;
        // The host has already answered inside requestPermission(), so an empty trace shows that
        // the event is put off until messages are processed.
        EXPECT_TRUE(platform.traceLines.empty()) << c.answer;
        ASSERT_TRUE(pumpUntil(c.traced)) << c.answer;
    }
    EXPECT_EQ(permissions.requests, 2);
}

TEST_F(ScriptCameraRoll, ClassAnswersTheHostsStatus)
{
    permissions.answer = "denied";
    ASSERT_EQ(errorOf([&] {
        Atom self[] = { pondrak::nullObjectAtom };
        auto* cls = static_cast<CameraRollClass*>(
            api::display::objectOfAtom(scripts.function(core, "cameraRollClass")->call(0, self)));
        // Support is about the platform, not the permission: saving is supported although the
        // status is "denied". Browsing isn't, because no component factory offers a picker here.
        EXPECT_TRUE(cls->get_supportsAddBitmapData());
        EXPECT_FALSE(cls->get_supportsBrowseForImage());
        EXPECT_EQ(PlayerAvmCore::utf8(cls->get_permissionStatus()), "denied");
    }),
        0)
        << lastMessage;
}

TEST_F(ScriptCameraRoll, BrowseOptionsCheckAndRoundTheirValues)
{
    struct Case {
        const char* name;
        double value;
        int32_t error;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // Infinity is accepted, and 320.5 comes back unrounded: sizes are kept as given, and rounding
    // applies to the origin alone.
    const Case cases[] = { { "negative", -1, 2004 }, { "NaN", nan, 2004 }, { "infinity", infinity, 0 }, { "zero", 0, 0 },
        { "size", 320.5, 0 } };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] {
            auto* options = static_cast<CameraRollBrowseOptionsObject*>(construct("cameraRollBrowseOptionsClass"));
            // For a refused value the error leaves the lambda here, so the height and the reading
            // back are checked only for accepted values.
            options->set_width(c.value);
            options->set_height(c.value);
            EXPECT_EQ(options->get_width(), c.value);
        }),
            c.error)
            << c.name << ": " << lastMessage;
    }

    struct Edges {
        double x, y, width, height;
        foundation::SRECT expected;
    };
    // Edges are rounded, not sizes. In the first row the right edge is 10.4 + 30.2 = 40.6, so 41,
    // and the bottom is 20.6 + 40.5 = 61.1, so 61. In the second, halves go to the even number:
    // 0.5 to 0, 1.5 to 2 and 2.5 to 2. The third is clamped to plus or minus 2^30 - 1.
    const Edges edges[] = {
        { 10.4, 20.6, 30.2, 40.5, { 10, 41, 21, 61 } },
        { 0.5, 1.5, 2, 1, { 0, 2, 2, 2 } },
        { -2e9, 0, 4e9, 0, { -1073741823, 1073741823, 0, 0 } },
    };
    for (const Edges& e : edges) {
        foundation::SRECT made = rectangleToSRECT(e.x, e.y, e.width, e.height);
        EXPECT_EQ(made.xmin, e.expected.xmin) << e.x;
        EXPECT_EQ(made.xmax, e.expected.xmax) << e.x;
        EXPECT_EQ(made.ymin, e.expected.ymin) << e.y;
        EXPECT_EQ(made.ymax, e.expected.ymax) << e.y;
    }

    ASSERT_EQ(errorOf([&] {
        auto* options = static_cast<CameraRollBrowseOptionsObject*>(construct("cameraRollBrowseOptionsClass"));
        Atom argv[] = { pondrak::nullObjectAtom, core->doubleToAtom(10.4), core->doubleToAtom(20.6),
            core->doubleToAtom(30.2), core->doubleToAtom(40.5) };
        // The rectangle is stored by its rounded edges, and the getter builds its answer from
        // them, so fractions are gone after one round trip.
        options->set_origin(api::display::objectOfAtom(core->events().apiClass(ApiClass::Rectangle)->construct(4, argv)));
        pondrak::ScriptObject* origin = options->get_origin();
        auto number = [&](const char* name) {
            return core->atomToNumber(core->toplevel()->getPublicProperty(origin->toAtom(), text(name)));
        };
        EXPECT_EQ(number("x"), 10);
        EXPECT_EQ(number("y"), 21);
        // The edges 10 and 41 give 31, although 30.2 rounded by itself would be 30. The height is
        // 61 - 21 = 40.
        EXPECT_EQ(number("width"), 31);
        EXPECT_EQ(number("height"), 40);
    }),
        0)
        << lastMessage;
    EXPECT_EQ(errorOf([&] {
        auto* options = static_cast<CameraRollBrowseOptionsObject*>(construct("cameraRollBrowseOptionsClass"));
        Atom argv[] = { pondrak::nullObjectAtom, core->doubleToAtom(0), core->doubleToAtom(0), core->doubleToAtom(-1),
            core->doubleToAtom(1) };
        options->set_origin(api::display::objectOfAtom(core->events().apiClass(ApiClass::Rectangle)->construct(4, argv)));
    }),
        2004);
}

// Content outside the application sandbox may not make a CameraRoll.
class RemoteCameraRoll : public ScriptCameraRoll {
protected:
    // Nothing but the address differs from the base fixture. The permission is still granted, so
    // the refusal comes from where the content was loaded.
    RemoteCameraRoll()
        : ScriptCameraRoll("http://example.com/roll.zkt")
    {
    }
};

TEST_F(RemoteCameraRoll, ConstructionIsASecurityError)
{
    for (const char* cls : { "cameraRollClass", "cameraRollBrowseOptionsClass" })
        EXPECT_EQ(errorOf([&] { construct(cls); }), 3205) << cls;
}

// --- InputMediaStream

class ScriptMediaStream : public ScriptCameraRoll {
protected:
    // A new stream kept across script entries, its events traced, over the source.
    InputMediaStreamObject* stream(std::unique_ptr<MediaBufferSource> source)
    {
        // Uses the same root as cameraRoll(), so a test holds either a roll or a stream here, and
        // a second stream replaces the first.
        kept = std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(core->gc());
        *kept = construct("inputMediaStreamClass");
        auto* made = static_cast<InputMediaStreamObject*>(kept->get());
        for (const char* type : { "complete", "close" })
            core->events().addListener(made, text(type), scripts.function(core, "onSoundEvent"), false, 0, false);
        core->events().addListener(made, text("progress"), scripts.function(core, "onSoundProgress"), false, 0, false);
        core->events().addListener(made, text("ioError"), scripts.function(core, "onSoundError"), false, 0, false);
        // Without a source the stream stays as constructed, with nothing to read from. Otherwise
        // ownership of the source passes to the stream.
        if (source)
            made->attachSource(std::move(source));
        return made;
    }
    // Valid only after stream() was the last to set kept, since the cast does not check the type.
    InputMediaStreamObject* kept_stream() const { return static_cast<InputMediaStreamObject*>(kept->get()); }
    static std::unique_ptr<MediaBufferSource> bytesSource(size_t count)
    {
        std::vector<uint8_t> bytes(count);
        // A pattern whose neighbouring bytes differ, so a wrong offset or byte order shows: 1, 8,
        // 15, 22, 29, 36 and so on, wrapping past 255 (byte 37 is 260, stored as 4).
        for (size_t i = 0; i < count; ++i)
            bytes[i] = uint8_t(i * 7 + 1);
        return std::make_unique<MediaBufferSource>(std::move(bytes));
    }
};

TEST_F(ScriptMediaStream, StreamWithoutAReaderRefusesReads)
{
    struct Case {
        const char* name;
        std::function<void(InputMediaStreamObject*)> call;
        int32_t error;
    };
    // Opening and closing without a source are quiet, while anything that needs loaded bytes is
    // 2029. That check comes before the argument's: readBytes with null gives 2029 here but 2007
    // on a loaded stream. The two setters check only their value.
    const Case cases[] = {
        { "open", [](InputMediaStreamObject* s) { s->open(); }, 0 },
        { "close", [](InputMediaStreamObject* s) { s->close(); }, 0 },
        { "readInt", [](InputMediaStreamObject* s) { s->readInt(); }, 2029 },
        { "bytesAvailable", [](InputMediaStreamObject* s) { s->get_bytesAvailable(); }, 2029 },
        { "readBytes null", [](InputMediaStreamObject* s) { s->readBytes(pondrak::nullObjectAtom, 0, 0); }, 2029 },
        { "endian bad", [&](InputMediaStreamObject* s) { s->set_endian(text("middleEndian")); }, 2008 },
        { "endian null", [](InputMediaStreamObject* s) { s->set_endian(nullptr); }, 2007 },
        { "endian little", [&](InputMediaStreamObject* s) { s->set_endian(text("littleEndian")); }, 0 },
        { "objectEncoding 1", [](InputMediaStreamObject* s) { s->set_objectEncoding(1); }, 2008 },
        { "objectEncoding 0", [](InputMediaStreamObject* s) { s->set_objectEncoding(0); }, 0 },
    };
    for (const Case& c : cases) {
        // Every case gets a new stream, so a close or a changed byte order does not carry over
        // into the next.
        EXPECT_EQ(errorOf([&] { c.call(stream(nullptr)); }), c.error) << c.name << ": " << lastMessage;
    }
    platform.traceLines.clear();
    // Shows that open and close on a stream without a source send no events either.
    player->processASyncMessages(1000);
    EXPECT_TRUE(platform.traceLines.empty());
}

// Bytes come in steps of 8192, one "progress" each, then "complete".
TEST_F(ScriptMediaStream, BytesArriveInStepsWithProgressThenComplete)
{
    struct Case {
        size_t size;
        std::vector<std::string> events;
    };
    // 20000 bytes are two full steps and one of 3616. Exactly 8192 bytes make a single step, with
    // no empty one after it, while an empty source still reports its one "progress 0 0".
    const Case cases[] = {
        { 20000, { "progress 8192 20000", "progress 16384 20000", "progress 20000 20000", "complete" } },
        { 8192, { "progress 8192 8192", "complete" } },
        // An encoding of no bytes ends the stream at once.
        { 0, { "progress 0 0", "complete" } },
    };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        ASSERT_EQ(errorOf([&] { stream(bytesSource(c.size))->open(); }), 0) << lastMessage;
        ASSERT_TRUE(pumpUntil("complete")) << c.size;
        // The whole trace is compared, so an extra, missing or misplaced event fails as well.
        EXPECT_EQ(platform.traceLines, c.events) << c.size;
        uint32_t available = 0;
        // The bytes stay readable after "complete". Nothing has been read yet, so the full size is
        // available, and an empty stream answers 0 instead of 2029.
        ASSERT_EQ(errorOf([&] { available = kept_stream()->get_bytesAvailable(); }), 0) << lastMessage;
        EXPECT_EQ(available, c.size);
    }
}

TEST_F(ScriptMediaStream, ReadsFollowTheByteOrderAndEndAtTheLoadedBytes)
{
    // Two bytes more than one step, so the long read below crosses from the first step's bytes
    // into the second's.
    ASSERT_EQ(errorOf([&] { stream(bytesSource(8194))->open(); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("complete"));
    ASSERT_EQ(errorOf([&] {
        InputMediaStreamObject* s = kept_stream();
        // Bytes 1, 8, 15, 22: big endian by default; then 29, 36 little endian.
        EXPECT_EQ(s->readUnsignedInt(), 0x01080F16u);
        // The new order holds from the current position on: bytes 29 and 36 (1D and 24) read as
        // 0x241D. Six bytes are now used, leaving 8194 - 6 = 8188.
        s->set_endian(text("littleEndian"));
        EXPECT_EQ(s->readUnsignedShort(), 0x241Du);
        EXPECT_EQ(s->get_bytesAvailable(), 8188u);
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        // Takes all but the last two bytes, so the four-byte read further down runs past the end.
        s->readBytes(bytes->toAtom(), 0, 8186);
        EXPECT_EQ(bytes->store().length(), 8186u);
        EXPECT_EQ(s->get_bytesAvailable(), 2u);
    }),
        0)
        << lastMessage;
    // Two bytes are left and four are needed: 2030, the end of the loaded data, as opposed to 2029
    // for a stream that has none.
    EXPECT_EQ(errorOf([&] { kept_stream()->readInt(); }), 2030) << lastMessage;
    EXPECT_EQ(errorOf([&] { kept_stream()->readBytes(pondrak::nullObjectAtom, 0, 0); }), 2007) << lastMessage;
}

// A picture is encoded on the worker: PNG with transparency, JPEG without; a source that
// cannot be encoded ends in one "ioError" 2032.
TEST_F(ScriptMediaStream, PicturesAreEncodedByTheirTransparency)
{
    struct Case {
        const char* name;
        bool transparent;
        size_t pixels;
        uint8_t firstBytes[2];
        const char* last;
    };
    // The first two bytes tell the formats apart: 89 and "P" begin a PNG, FF D8 a JPEG. Three
    // pixels cannot fill a 16 by 16 picture, so the last case fails while encoding.
    const Case cases[] = {
        { "transparent", true, 16 * 16, { 0x89, 'P' }, "complete" },
        { "opaque", false, 16 * 16, { 0xFF, 0xD8 }, "complete" },
        { "too few pixels", false, 3, { 0, 0 }, "ioError 2032" },
    };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        // The pixels have alpha 80 in the opaque case too, so it is the flag and not the pixel
        // values that chooses the format.
        std::vector<uint32_t> pixels(c.pixels, 0x80336699);
        ASSERT_EQ(errorOf([&] {
            stream(std::make_unique<MediaBufferSource>(std::move(pixels), 16, 16, c.transparent))->open();
        }),
            0)
            << lastMessage;
        ASSERT_TRUE(pumpUntil(c.last)) << c.name;
        int32_t first = -1, second = -1;
        // The error is kept instead of asserted, because the failed case expects one: its first
        // read throws, and the stream answers 2029 as if it had no source.
        int32_t error = errorOf([&] {
            first = int32_t(kept_stream()->readUnsignedByte());
            second = int32_t(kept_stream()->readUnsignedByte());
        });
        if (std::string(c.last) != "complete") {
            EXPECT_EQ(error, 2029) << c.name;
            EXPECT_EQ(std::count(platform.traceLines.begin(), platform.traceLines.end(), "ioError 2032"), 1) << c.name;
            continue;
        }
        EXPECT_EQ(first, c.firstBytes[0]) << c.name;
        EXPECT_EQ(second, c.firstBytes[1]) << c.name;
    }
}

// A close while the worker steps stops it: "close" and no "complete".
TEST_F(ScriptMediaStream, CloseDuringSteppingSendsClose)
{
    // A hundred steps of data, opened and closed in one script entry, so the close comes long
    // before the stepping could reach the end.
    ASSERT_EQ(errorOf([&] {
        InputMediaStreamObject* s = stream(bytesSource(100 * 8192));
        s->open();
        s->close();
    }),
        0)
        << lastMessage;
    ASSERT_TRUE(pumpUntil("close"));
    EXPECT_FALSE(traced("complete"));
    // Opened again, a new pass runs from byte 0 to the end.
    platform.traceLines.clear();
    // The same stream and source are used again, so a close must not use up the source.
    ASSERT_EQ(errorOf([&] { kept_stream()->open(); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("complete"));
    EXPECT_TRUE(traced("progress 819200 819200"));
}

TEST_F(ScriptMediaStream, PromiseOpensItsStream)
{
    ASSERT_EQ(errorOf([&] {
        auto* promise = static_cast<MediaPromiseObject*>(construct("mediaPromiseClass"));
        // Until setStream() is called a promise answers null for everything instead of raising an
        // error.
        EXPECT_EQ(promise->getURI(), nullptr);
        EXPECT_EQ(promise->getMediaStreamObject(), nullptr);
        EXPECT_EQ(promise->get_mediaType(), nullptr);
        promise->setStream(stream(bytesSource(10)), text("image"));
        EXPECT_EQ(PlayerAvmCore::utf8(promise->get_mediaType()), "image");
        // The promise hands out the very stream it was given, so the listeners added by stream()
        // see the events of an open made through the promise.
        EXPECT_EQ(promise->getMediaStreamObject(), kept_stream());
        promise->getMediaStreamObject()->open();
    }),
        0)
        << lastMessage;
    ASSERT_TRUE(pumpUntil("complete"));
    EXPECT_TRUE(traced("progress 10 10"));
}

// --- Browsing

// A picker that hands over what the test chose, at once or when the test finishes it.
class FixturePicker final : public PlatformImagePicker {
public:
    // The placement is recorded before any answer, so a cancelled browse leaves one too. With
    // atOnce the callback runs inside the browse call, the earliest a picker could answer.
    void browse(const ImagePickerPlacement& placement, Done done) override
    {
        placements.push_back(placement);
        pending = std::move(done);
        if (atOnce)
            finish();
    }
    void finish()
    {
        // The callback is taken out and pending emptied before it is called, so a browse started
        // from within the callback could store its own without losing it. A browse has to be
        // pending when a test calls this.
        Done done = std::move(pending);
        pending = nullptr;
        done(choice);
    }
    // Read when the picker finishes, not when the browse starts.
    Choice choice;
    bool atOnce { true };
    Done pending;
    // Grows by one for each browse that reaches the picker, so its size also shows when one was
    // turned away.
    std::vector<ImagePickerPlacement> placements;
};

class PickerFactory final : public ComponentFactory {
public:
    // Hands out the address of a member: the factory keeps ownership, and the picker lives exactly
    // as long as the factory.
    PlatformImagePicker* imagePicker() override { return &picker; }
    FixturePicker picker;
};

class ScriptImagePicker : public ScriptCameraRoll {
protected:
    void SetUp() override
    {
        ScriptCameraRoll::SetUp();
        auto factory = std::make_unique<PickerFactory>();
        // Taken before the factory is moved into the player. Moving the owning pointer does not
        // move the object, so the address stays good.
        picker = &factory->picker;
        player->setComponentFactory(std::move(factory));
        // A fatal failure here keeps the test body from running, so no test goes on to browse
        // without its pictures.
        ASSERT_FALSE(pictureFixtures().empty());
    }
    void TearDown() override
    {
        // Takes the factory away from the player while the player is still set up; the picker
        // pointer must not be used after this.
        player->setComponentFactory(nullptr);
        ScriptCameraRoll::TearDown();
    }
    // A CameraRoll whose "select" events are traced and logged too.
    CameraRollObject* browsingRoll()
    {
        CameraRollObject* roll = cameraRoll();
        logEvents(roll, "select");
        return roll;
    }

    FixturePicker* picker { nullptr };
};

// Each orientation's picture arrives as a "select" whose promise streams JPEG bytes of the
// upright scene, as Pillow reads the fixture after its EXIF transposition.
TEST_F(ScriptImagePicker, PickedPicturesArriveUpright)
{
    // From version 56 on pictures are turned upright; the next test covers 55, the last version
    // that gets them as stored.
    player->setContentVersion(56);
    for (int orientation = 1; orientation <= 8; ++orientation) {
        platform.traceLines.clear();
        picker->choice = { true, orientationFixture(orientation) };
        ASSERT_EQ(errorOf([&] { browsingRoll()->browseForImage(nullptr); }), 0) << lastMessage;
        // The picker answered inside the call; the event still waits for the message.
        EXPECT_FALSE(traced("select")) << orientation;
        ASSERT_TRUE(pumpUntil("select")) << orientation;
        std::string mediaType;
        std::vector<uint8_t> bytes = promisedBytes(&mediaType);
        EXPECT_EQ(mediaType, "image");
        ASSERT_GT(bytes.size(), 2u) << orientation;
        EXPECT_EQ(bytes[0], 0xFF);
        EXPECT_EQ(bytes[1], 0xD8);
        std::string read = pillowReading(bytes);
        std::string expected = uprightReading(orientation);
        // JPEG is lossy and the picture has been encoded again, so the scenes are compared with a
        // tolerance of 8 instead of exactly.
        EXPECT_TRUE(sameSceneWithin(read, expected, 8))
            << orientation << "\n  read:     " << read.substr(0, 120) << "\n  expected: " << expected.substr(0, 120);
    }
    // Eight browses in a row have each released the one-at-a-time flag; had one kept it, the next
    // would have ended in error 2041.
    EXPECT_FALSE(CameraRollObject::isBrowsing());
}

// Content of version 55 and earlier gets the picture as stored: a quarter-turned fixture keeps
// its stored sides.
TEST_F(ScriptImagePicker, EarlierContentGetsThePictureAsStored)
{
    player->setContentVersion(55);
    // Orientation 6 is a quarter turn, so the sides tell the outcomes apart: 32 by 64 as stored,
    // 64 by 32 if it had been turned.
    picker->choice = { true, orientationFixture(6) };
    ASSERT_EQ(errorOf([&] { browsingRoll()->browseForImage(nullptr); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("select"));
    std::string read = pillowReading(promisedBytes());
    EXPECT_EQ(read.substr(0, 10), "JPEG 32 64") << read.substr(0, 40);
}

// A cancel, and a picked file that is no picture, each end in one "cancel"; no picker at all
// is error 2037.
TEST_F(ScriptImagePicker, CancelsAndUnreadableFilesEndInCancel)
{
    struct Case {
        const char* name;
        PlatformImagePicker::Choice choice;
    };
    // The second file exists but is a script, and the third does not exist. In both the user did
    // choose something, yet the content sees the same event as for a cancel.
    const Case cases[] = {
        { "cancelled", { false, "" } },
        { "not a picture", { true, std::string(GLIMT_PLAYER_TEST_DIR) + "/make_picker_fixtures.py" } },
        { "missing file", { true, pictureFixtures() + "/none.jpg" } },
    };
    for (const Case& c : cases) {
        platform.traceLines.clear();
        picker->choice = c.choice;
        ASSERT_EQ(errorOf([&] { browsingRoll()->browseForImage(nullptr); }), 0) << lastMessage;
        ASSERT_TRUE(pumpUntil("cancel")) << c.name;
        // Runs further messages after the first "cancel", so that a second one or a late error
        // would break the exact comparison.
        player->processASyncMessages(1000);
        EXPECT_EQ(platform.traceLines, std::vector<std::string>({ "cancel" })) << c.name;
    }
}

// While one browse is up, another (on any CameraRoll) ends in "error" 2041 and leaves the
// first running; the first still ends in its "select".
TEST_F(ScriptImagePicker, OneBrowseAtATime)
{
    // The picker now holds its callback until finish(), which keeps the first browse open while
    // the second is tried.
    picker->atOnce = false;
    picker->choice = { true, orientationFixture(1) };
    ASSERT_EQ(errorOf([&] { browsingRoll()->browseForImage(nullptr); }), 0) << lastMessage;
    EXPECT_TRUE(CameraRollObject::isBrowsing());
    // cameraRoll() below replaces kept, so the first roll's root is moved to a local. Otherwise
    // nothing in the test would keep the roll that still waits for its answer.
    std::unique_ptr<grumel::GCRootedMember<pondrak::ScriptObject>> first = std::move(kept);
    // Made without a "select" listener, so the "select" awaited at the end can only come from the
    // first roll.
    ASSERT_EQ(errorOf([&] { cameraRoll()->browseForImage(nullptr); }), 0) << lastMessage;
    ASSERT_TRUE(pumpUntil("error 2041"));
    // Still one placement: the second browse was refused before it reached the picker.
    EXPECT_EQ(picker->placements.size(), 1u);
    EXPECT_TRUE(CameraRollObject::isBrowsing());
    picker->finish();
    // The flag falls as soon as the picker answers, before the "select" event has been delivered.
    EXPECT_FALSE(CameraRollObject::isBrowsing());
    ASSERT_TRUE(pumpUntil("select"));
}

// Options place a tablet's picker: the width clamped into 320..600, the height as given, the
// origin's rectangle; options all zero ask for nothing.
TEST_F(ScriptImagePicker, OptionsPlaceThePicker)
{
    struct Case {
        double width, height, x, y, originWidth, originHeight;
        bool customized;
        double placedWidth;
    };
    // Widths of 100 and 1000 are clamped to 320 and 600, and 450 stays. The fourth row has no size
    // at all, but its origin alone makes the placement customized, and the width of 0 is then
    // raised to 320. The all-zero row is not clamped and stays 0.
    const Case cases[] = {
        { 100, 200, 0, 0, 0, 0, true, 320 },
        { 1000, 0, 0, 0, 0, 0, true, 600 },
        { 450, 300, 10, 20, 30, 40, true, 450 },
        { 0, 0, 10, 20, 0, 5, true, 320 },
        { 0, 0, 0, 0, 0, 0, false, 0 },
    };
    // Where the picker goes is all that matters here, and that is recorded before the answer, so a
    // cancel will do.
    picker->choice = { false, "" };
    for (const Case& c : cases) {
        ASSERT_EQ(errorOf([&] {
            auto* options = static_cast<CameraRollBrowseOptionsObject*>(construct("cameraRollBrowseOptionsClass"));
            options->set_width(c.width);
            options->set_height(c.height);
            Atom argv[] = { pondrak::nullObjectAtom, core->doubleToAtom(c.x), core->doubleToAtom(c.y),
                core->doubleToAtom(c.originWidth), core->doubleToAtom(c.originHeight) };
            // The origin passes through the edge rounding, which leaves the whole numbers of these
            // cases as they are.
            options->set_origin(api::display::objectOfAtom(core->events().apiClass(ApiClass::Rectangle)->construct(4, argv)));
            browsingRoll()->browseForImage(options);
        }),
            0)
            << lastMessage;
        // Refers into the picker's list, so it is used only until the next browse adds an entry.
        const ImagePickerPlacement& placed = picker->placements.back();
        EXPECT_EQ(placed.customized, c.customized) << c.width;
        EXPECT_EQ(placed.width, c.placedWidth) << c.width;
        // Without customization only the flag and the zero width are checked.
        if (!c.customized)
            continue;
        EXPECT_EQ(placed.height, c.height) << c.width;
        EXPECT_EQ(placed.x, c.x) << c.width;
        EXPECT_EQ(placed.y, c.y) << c.width;
        EXPECT_EQ(placed.originWidth, c.originWidth) << c.width;
        EXPECT_EQ(placed.originHeight, c.originHeight) << c.width;
    }
}

TEST_F(ScriptImagePicker, ClassSupportsBrowsingWithAPicker)
{
    ASSERT_EQ(errorOf([&] {
        Atom self[] = { pondrak::nullObjectAtom };
        auto* cls = static_cast<CameraRollClass*>(
            api::display::objectOfAtom(scripts.function(core, "cameraRollClass")->call(0, self)));
        // The counterpart of the check in ClassAnswersTheHostsStatus: the only difference that
        // matters is the component factory, which offers a picker here.
        EXPECT_TRUE(cls->get_supportsBrowseForImage());
    }),
        0)
        << lastMessage;
}

} // namespace
} // namespace player::testing
