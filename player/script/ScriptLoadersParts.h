// What the files of the script loaders share: ScriptLoaders.cpp (records, events, unloading,
// file promises and URL loads), ScriptLoaderStreams.cpp (the permission step, redirects and
// the stream of a load) and ScriptLoaderContent.cpp (first frames, content, image decodes,
// the requested parent and the loader chain of uncaught errors).
#pragma once

#include "player/script/ScriptLoaders.h"
#include "player/core/PlayerSound.h"
#include "player/script/LoadEvents.h"
#include "player/script/URLPermissions.h"
#include "player/security/PolicyFileLoads.h"
#include "api/display/DisplayNodes.h"
#include "api/display/DisplayTree.h"
#include "api/display/EventSystem.h"
#include "bitmap/MovieBitmaps.h"
#include "foundation/net/NetworkASync.h"
#include "gc/GC.h"
#include "movie/SCharacter.h"
#include "movie/ScriptPlayer.h"
#include "movie/ScriptThread.h"
#include "movie/display/DisplayPlayer.h"
#include "movie/display/SObject.h"
#include "player/globals/CTGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerServices.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "player/core/TaskMessage.h"
#include "player/core/URLRequestQueue.h"
#include "player/script/TimelineObjects.h"
#include "player/library/display/LegacyMovie.h"
#include "player/library/input/InputEventFields.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/loading/Domain.h"
#include "vm/library/Array/ArrayNatives.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <strings.h>
#include <utility>

namespace player {

// The loaders' constants and small rules.
namespace loading {

inline constexpr const char* kMovieContentType = "application/x-tumbrical-glimt";
inline constexpr int32_t kUnknownFileType = 2124;
inline constexpr int32_t kURLNotFound = 2035;
inline constexpr int32_t kBytesRefused = 2121;
inline constexpr int32_t kScriptVMAttribute = 0x08;

// The kinds of data a Loader shows: movies and the images that become movies.
inline bool isShownKind(int32_t kind)
{
    return kind == movie::DataMovie || kind == movie::DataJpeg || kind == movie::DataPng || kind == movie::DataGif
        || kind == movie::DataJpegXr || kind == movie::DataZrp;
}

inline const char* imageContentType(int32_t kind)
{
    switch (kind) {
    case movie::DataJpeg:
        return "image/jpeg";
    case movie::DataPng:
        return "image/png";
    case movie::DataGif:
        return "image/gif";
    case movie::DataJpegXr:
        return "image/jpegxr";
    default:
        return "image/zrp";
    }
}

// Whether the movie's code is of the script VM rather than the older script language.
inline bool isScriptContent(const movie::ScriptPlayer& movie)
{
    return (movie.fileAttributes() & kScriptVMAttribute) || movie.isScriptVM();
}

// The operation that the image decodes' messages are posted for: cancelled when the loaders
// go, which drops the messages still queued.
class DecodeMessages final : public foundation::NetworkASync {
public:
    explicit DecodeMessages(CorePlayer& player)
        : foundation::NetworkASync(player.asyncHandle())
    {
    }
};

} // namespace loading

// A movie that a Loader loads, with what it reaches outside itself: the player, the script
// core and the loader's side of the header checks.
struct LoadedMovie final : public movie::LoaderObjectSink {
    explicit LoadedMovie(PlayerAvmCore& core, bool fromBytes)
        : fromBytes(fromBytes)
        , player(core.corePlayer())
    {
        context.player = &player;
        context.bytecode = &core;
        context.sound = &player.sound();
        movie = std::make_unique<movie::ScriptPlayer>(&context);
        movie->setLoaderObject(this);
    }
    ~LoadedMovie()
    {
        unlist();
        movie.reset();
    }

    // Lists the movie in the player's loaded movies as a child of the movie whose code loads
    // it; unlist takes it out once it is unloaded.
    void listAsChildOf(const movie::ScriptPlayer* parent)
    {
        parentMovie = parent;
        player.addLoadedMovie(*movie, parent);
    }
    void unlist() { player.removeLoadedMovie(*movie); }

    // Shows the movie's main timeline under the Loader's node: its root is placed there when
    // its first frame is shown, and its frames place into the player's display list.
    void showUnder(movie::DisplayPlayer& display, movie::SObject& loaderNode)
    {
        context.displayList = &display;
        context.actions = &display;
        movie->setRootParent(&loaderNode);
        shownBy = &display;
    }
    movie::SObject* rootNode() const { return static_cast<movie::SObject*>(movie->rootObject()); }
    // Before the movie goes: the nodes let go of its timeline, and its root is no longer its
    // to remove (the Loader's node may show other content by then).
    void leaveDisplay()
    {
        if (!shownBy)
            return;
        shownBy->forgetThread(movie.get());
        movie->setRootObject(nullptr);
        movie->setRootParent(nullptr);
        shownBy = nullptr;
    }

    bool isReload() const override { return reload; }
    bool isLoadingFromBytes() const override { return fromBytes; }
    bool isPrivilegedDomain() const override { return false; }
    void closeStream() override { }
    void failLoad(int error) override { refusal = error; }
    void throwSecurityError(int error) override { refusal = error; }
    bool isBound() const override { return bound; }
    void bindMovie(movie::ScriptPlayer&) override { bound = true; }

    movie::PlayerContext context {};
    std::unique_ptr<movie::ScriptPlayer> movie;
    // The movie whose code made the load: the next level of the loader chain when the Loader
    // is on no display list.
    const movie::ScriptPlayer* parentMovie { nullptr };
    // 2 for bytes, 1 for a URL load into the loading code's security domain, 0 otherwise.
    int32_t loadKind { 0 };
    std::vector<uint8_t> bytes;
    bool fromBytes;
    CorePlayer& player;
    // The movie's URL was loaded before: a movie with script code is refused (3764).
    bool reload { false };
    bool bound { false };
    bool stepping { false };
    int refusal { 0 };
    // The display player the movie's root was placed into, while it is.
    movie::DisplayPlayer* shownBy { nullptr };
};

} // namespace player
