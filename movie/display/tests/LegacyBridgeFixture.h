/*
 * Loads a named movie, plays one frame and binds its root object to level 0 of both the display
 * bridge and the legacy test player, so that natives called by a test act on the movie's real
 * display list. If loading fails, the constructor stops early with loaded false and root and
 * rootClip null, so a test has to check loaded first. Natives run through call, with the clip
 * wrapped as their this value, and their effect is read back from the result, the rendered pixels
 * or the player's raised errors.
 */
#pragma once

// A fixture movie played one frame, its root level 0 of a legacy test player through a bridge
// over the display list, and calls of the legacy natives on its clips.
#include "DisplayTestSupport.h"

#include "legacy/tests/ClipTestTree.h"
#include "movie/display/HeadlessMoviePlayer.h"
#include "movie/display/LegacyDisplayBridge.h"
#include "movie/display/SObject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace movie::testing {

// The canvas pixel as 0xRRGGBB.
inline uint32_t canvasPixel(HeadlessMoviePlayer& host, int32_t x, int32_t y)
{
    std::vector<uint8_t> rgba = host.display().rgba();
    size_t i = (static_cast<size_t>(y) * static_cast<size_t>(host.width()) + static_cast<size_t>(x)) * 4;
    return uint32_t(rgba[i]) << 16 | uint32_t(rgba[i + 1]) << 8 | rgba[i + 2];
}

struct LegacyBridgeFixture : ::testing::Test {
    explicit LegacyBridgeFixture(const char* movieName)
    {
        std::string error;
        loaded = movieHost.load(readMovie(movieName), &error);
        if (!loaded)
            return;
        movieHost.playFrame();
        root = asSObject(movieHost.movie()->rootObject());
        bridge.setLevel(root, 0);
        rootClip = bridge.clipOf(root);
        player.setLevel(0, rootClip);
    }
    legacy::ScriptAtom clipAtom(legacy::ScriptThread* clip)
    {
        player.timelineObject(clip);
        legacy::ScriptAtom atom;
        atom.initClip(clip);
        return atom;
    }
    legacy::ScriptAtom call(legacy::NativeFunction handler, int64_t methodId, legacy::ScriptThread* clip,
        std::vector<legacy::ScriptAtom> args = {})
    {
        // info points into args, which is a by-value parameter so that it lives until the handler
        // has returned.
        legacy::NativeCallInfo info { &player, rootClip, static_cast<int32_t>(args.size()), args.data(), false,
            legacy::ScriptAtom(), clipAtom(clip), methodId, 0, nullptr };
        handler(info);
        return info.result;
    }
    legacy::ScriptAtom n(double x) { return player.number(x); }
    legacy::ScriptAtom s(const char* text) { return player.string(text); }
    uint32_t pixel(int32_t x, int32_t y) { return canvasPixel(movieHost, x, y); }
    std::vector<std::string> errorNames() const
    {
        std::vector<std::string> names;
        for (const auto& error : player.raisedErrors())
            names.push_back(std::to_string(error.number) + " " + error.name);
        return names;
    }

    // Has to stay declared before bridge, whose initializer uses it: members are built in
    // declaration order and destroyed in reverse, so the bridge also goes first.
    HeadlessMoviePlayer movieHost { HeadlessMoviePlayer::Options {} };
    legacytest::TestPlayer player { 8 };
    LegacyDisplayBridge bridge { movieHost.displayPlayer() };
    bool loaded { false };
    SObject* root { nullptr };
    LegacyClip* rootClip { nullptr };
};

} // namespace movie::testing
