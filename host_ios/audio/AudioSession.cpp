#include "host_ios/audio/AudioSession.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

namespace hostios {

namespace {

struct SessionState {
    std::mutex lock;
    bool initialized { false };
    bool routeListenerAdded { false };
    std::vector<std::pair<InterruptionCallback, void*>> listeners;
};

SessionState& session()
{
    static auto* state = new SessionState();
    return *state;
}

} // namespace

void initializeAudioSession()
{
    std::lock_guard<std::mutex> hold(session().lock);
    session().initialized = true;
}

bool isAudioSessionInitialized()
{
    std::lock_guard<std::mutex> hold(session().lock);
    return session().initialized;
}

void addRouteChangeListener()
{
    std::lock_guard<std::mutex> hold(session().lock);
    session().routeListenerAdded = true;
}

bool hasRouteChangeListener()
{
    std::lock_guard<std::mutex> hold(session().lock);
    return session().routeListenerAdded;
}

void addInterruptionListener(InterruptionCallback callback, void* clientData)
{
    std::lock_guard<std::mutex> hold(session().lock);
    session().listeners.emplace_back(callback, clientData);
}

void removeInterruptionListener(InterruptionCallback callback, void* clientData)
{
    std::lock_guard<std::mutex> hold(session().lock);
    auto& listeners = session().listeners;
    auto found = std::find(listeners.begin(), listeners.end(), std::make_pair(callback, clientData));
    if (found != listeners.end())
        listeners.erase(found);
}

int interruptionListenerCount()
{
    std::lock_guard<std::mutex> hold(session().lock);
    return int(session().listeners.size());
}

void notifyAudioInterruption(int state)
{
    std::vector<std::pair<InterruptionCallback, void*>> listeners;
    {
        std::lock_guard<std::mutex> hold(session().lock);
        listeners = session().listeners;
    }
    for (const auto& [callback, clientData] : listeners) {
        // A listener removed by an earlier one in this round hears nothing more.
        bool stillListening = false;
        {
            std::lock_guard<std::mutex> hold(session().lock);
            auto& current = session().listeners;
            stillListening = std::find(current.begin(), current.end(), std::make_pair(callback, clientData)) != current.end();
        }
        if (stillListening)
            callback(clientData, state);
    }
}

} // namespace hostios
