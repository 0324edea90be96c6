#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace player {

// The host's answers about device resources (the photo library, the camera, ...), installed
// once for the process by the application host. Kinds are the host's permission numbers
// (1 the location, 2 the microphone, 4 the camera, 22 the photo library, 50 the camera screen).
class DevicePermissions {
public:
    static constexpr int Location = 1;
    static constexpr int Microphone = 2;
    static constexpr int Camera = 4;
    static constexpr int PhotoLibrary = 22;
    static constexpr int CameraUI = 50;

    static void install(DevicePermissions* permissions);
    static DevicePermissions* installed();

    virtual ~DevicePermissions() = default;
    // "granted", "denied" or "unknown" (and "onlyWhenInUse" for location).
    virtual std::string status(int kind) = 0;
    // Asks the user when the answer is not known yet; done gets "granted" or "denied" on the
    // main thread, possibly before request returns.
    virtual void request(int kind, std::function<void(const std::string& status)> done) = 0;
};

// Requests whose answers a script object hears at a later idle step: the host may answer at
// once or later, and the answer waits here (held weakly by the host's callback, so that one
// coming after the owner went is dropped) until the owner takes it. Keys are the owner's.
class DeferredPermissionAnswers {
public:
    // Asks the host (none answers "denied"); the answer is "granted" or "denied".
    void request(int kind, size_t key);
    // The status of the kind, "unknown" without a host.
    static std::string status(int kind);
    std::vector<std::pair<size_t, std::string>> take();

private:
    using Answers = std::vector<std::pair<size_t, std::string>>;
    std::shared_ptr<Answers> m_answers { std::make_shared<Answers>() };
};

} // namespace player
