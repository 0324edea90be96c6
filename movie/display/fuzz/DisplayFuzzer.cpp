// A movie's frames on a real display list: any bytes as a movie, played forward, sought back
// and forward (the rebuild merge), hit-tested and driven through the button state machine, with
// the frame loop advancing its sprites. Nothing read from the movie may crash the player.
#include "movie/ScriptPlayer.h"
#include "movie/display/DisplayPlayer.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace {

class Host final : public movie::DisplayHost, public movie::PlayerServices {
public:
    bool isTerminating() const override { return DisplayHost::isTerminating(); }
    void setTerminating() override { DisplayHost::setTerminating(); }
    void setContentSize(int32_t, int32_t) override { }
    void setFrameRate(int32_t) override { }
    void setScriptLimits(int32_t, int32_t) override { }
    void reportWarning(int) override { }
    void startRootMovie(movie::ScriptPlayer&) override { }
    int32_t nextRootNumber() override { return 1; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    uint8_t control = data[size - 1];
    std::vector<uint8_t> bytes(data, data + size - 1);
    Host host;
    movie::PlayerContext context {};
    movie::DisplayPlayer player(&host, &context);
    context = { &host, &player, nullptr, &player, nullptr, nullptr, nullptr, nullptr, nullptr };
    auto movie = std::make_unique<movie::ScriptPlayer>(&context);
    player.registerThread(movie.get());
    movie->setRoot(true);
    movie->dataArrived(bytes.data(), static_cast<int32_t>(bytes.size()), true);
    movie->dataEnded();
    movie->streamComplete(true);
    movie::DisplayList& list = player.mainDisplayList();
    int32_t frames = movie->frameCount() < 16 ? movie->frameCount() : 16;
    for (int32_t frame = 0; frame < frames; frame++) {
        player.doFrame();
        movie::SObject* target = list.hitTestPoint({ frame * 173 % 8000, frame * 331 % 8000 }, control & 1);
        list.trackButton(target, frame & 1, control & 2 ? 1 : 0);
        if (frame & 1)
            movie->seekFrame(frame / 2);
        player.processPendingUnloads();
        player.collectNodes();
    }
    if (frames > 1)
        movie->seekFrame(control % frames);
    player.registry().forget(movie.get());
    movie.reset();
    return 0;
}
