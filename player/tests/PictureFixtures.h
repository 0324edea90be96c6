#pragma once

// The pictures the picker's and the camera screen's tests hand over: one scene stored in each
// of the eight EXIF orientations, written with Pillow by make_picker_fixtures.py beside this
// file, with Pillow's upright reading of each; the comparison of a picture as Pillow reads it
// with one of those readings; and the reading of a promise's stream that a media event carried.

#include "gc/GCRootedMember.h"
#include "player/library/media/CameraRollObjects.h"
#include "player/tests/PythonReader.h"
#include "player/tests/ScriptNetworkTest.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace player::testing {

// The folder of the fixtures, written once for the test process; empty when Pillow failed.
inline const std::string& pictureFixtures()
{
    static const std::string folder = [] {
        std::string made = (std::filesystem::temp_directory_path() / ("glimt-picker-" + std::to_string(getpid()))).string();
        std::string command = std::string(GLIMT_TEST_PYTHON) + " " + GLIMT_PLAYER_TEST_DIR + "/make_picker_fixtures.py '" + made + "'";
        return std::system(command.c_str()) == 0 ? made : std::string();
    }();
    return folder;
}

inline std::string orientationFixture(int orientation)
{
    return pictureFixtures() + "/orientation_" + std::to_string(orientation) + ".jpg";
}

// Pillow's upright reading of the fixture, as picture_pixels.py prints pictures.
inline std::string uprightReading(int orientation)
{
    std::ifstream in(pictureFixtures() + "/orientation_" + std::to_string(orientation) + ".txt");
    std::string line;
    std::getline(in, line);
    return line;
}

// How Pillow reads the bytes of a picture: "FORMAT W H AARRGGBB ...".
inline std::string pillowReading(const std::vector<uint8_t>& bytes)
{
    std::string path = pictureFixtures() + "/read_back";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/picture_pixels.py", "'" + path + "'");
}

// Two readings show the same scene: the same format and size, and every channel of every pixel
// inside the scene's 16 x 16 blocks (4 pixels or more from a block's edge) within the tolerance.
// JPEG's subsampled colour blurs the edges between blocks, never their insides.
inline bool sameSceneWithin(const std::string& read, const std::string& expected, int tolerance)
{
    std::istringstream a(read), b(expected);
    std::string format, formatB;
    int width = 0, height = 0, widthB = 0, heightB = 0;
    if (!(a >> format >> width >> height) || !(b >> formatB >> widthB >> heightB))
        return false;
    if (format != formatB || width != widthB || height != heightB)
        return false;
    std::string wordA, wordB;
    for (int at = 0; at < width * height; ++at) {
        if (!(a >> wordA) || !(b >> wordB))
            return false;
        int x = at % width, y = at / width;
        if (x % 16 < 4 || x % 16 >= 12 || y % 16 < 4 || y % 16 >= 12)
            continue;
        uint32_t pixelA = uint32_t(std::stoul(wordA, nullptr, 16)), pixelB = uint32_t(std::stoul(wordB, nullptr, 16));
        for (int shift = 0; shift < 32; shift += 8) {
            if (std::abs(int((pixelA >> shift) & 255) - int((pixelB >> shift) & 255)) > tolerance)
                return false;
        }
    }
    return !(a >> wordA) && !(b >> wordB);
}

// The player's test scripts, with the media events of objects logged and their promises read.
class ScriptMediaTest : public ScriptNetworkTest {
protected:
    using ScriptNetworkTest::ScriptNetworkTest;

    // The target's events of the type are traced ("type") and logged (the event itself); the
    // log starts afresh.
    void logEvents(pondrak::ScriptObject* target, const char* type)
    {
        pondrak::Atom none[] = { pondrak::nullObjectAtom };
        scripts.assign(core, "eventLog", core->toplevel()->builtinClass(pondrak::BuiltinClassId::Array)->construct(0, none));
        core->events().addListener(target, text(type), scripts.function(core, "onSoundEvent"), false, 0, false);
        core->events().addListener(target, text(type), scripts.function(core, "onLoggedEvent"), false, 1, false);
    }
    // The promise of the newest logged event (inside a script entry).
    MediaPromiseObject* newestPromise()
    {
        auto* log = static_cast<pondrak::ArrayObject*>(api::display::objectOfAtom(scripts.value(core, "eventLog")));
        if (!log || log->get_length() == 0)
            return nullptr;
        pondrak::ScriptObject* event = api::display::objectOfAtom(log->getUintProperty(log->get_length() - 1));
        return dynamic_cast<MediaPromiseObject*>(
            api::display::objectOfAtom(core->toplevel()->getPublicProperty(event->toAtom(), text("data"))));
    }
    // The newest promise's stream opened and read to its end; empty when there is none.
    std::vector<uint8_t> promisedBytes(std::string* mediaType = nullptr)
    {
        std::vector<uint8_t> bytes;
        bool opened = false;
        EXPECT_EQ(errorOf([&] {
            MediaPromiseObject* promise = newestPromise();
            if (!promise || !promise->getMediaStreamObject())
                return;
            if (mediaType)
                *mediaType = PlayerAvmCore::utf8(promise->get_mediaType());
            m_stream = std::make_unique<grumel::GCRootedMember<pondrak::ScriptObject>>(core->gc());
            *m_stream = promise->getMediaStreamObject();
            core->events().addListener(m_stream->get(), text("complete"), scripts.function(core, "onSoundEvent"), false, 0, false);
            platform.traceLines.clear();
            static_cast<InputMediaStreamObject*>(m_stream->get())->open();
            opened = true;
        }),
            0)
            << lastMessage;
        if (!opened || !pumpUntil("complete"))
            return bytes;
        EXPECT_EQ(errorOf([&] {
            auto* stream = static_cast<InputMediaStreamObject*>(m_stream->get());
            auto* read = static_cast<pondrak::ByteArrayObject*>(
                core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
            stream->readBytes(read->toAtom(), 0, 0);
            bytes.assign(read->store().data(), read->store().data() + read->store().length());
        }),
            0)
            << lastMessage;
        return bytes;
    }

private:
    std::unique_ptr<grumel::GCRootedMember<pondrak::ScriptObject>> m_stream;
};

} // namespace player::testing
