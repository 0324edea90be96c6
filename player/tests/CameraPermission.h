#pragma once

#include "media/capture/CameraDevices.h"
#include "player/core/DevicePermissions.h"

#include <functional>
#include <string>

namespace player::testing {

// The camera permission as a test sets it: its status, and the answer to a request, given at once.
class CameraPermission final : public DevicePermissions {
public:
    explicit CameraPermission(std::string answer = "denied")
        : answer(std::move(answer))
    {
    }
    std::string status(int kind) override { return kind == Camera ? answer : "unknown"; }
    void request(int, std::function<void(const std::string&)> done) override { done(answer); }
    std::string answer;
};

// Both devices' permissions granted.
class GrantedDevices final : public DevicePermissions {
public:
    std::string status(int) override { return "granted"; }
    void request(int, std::function<void(const std::string&)> done) override { done("granted"); }
};

// The camera permission granted and the synthetic camera the only device, for as long as the
// object lives; then the permission and the devices are gone again.
class GrantedSyntheticCamera final {
public:
    GrantedSyntheticCamera()
    {
        DevicePermissions::install(&m_permission);
        devices().clear();
        devices().scan(true);
    }
    ~GrantedSyntheticCamera()
    {
        DevicePermissions::install(nullptr);
        devices().clear();
    }
    GrantedSyntheticCamera(const GrantedSyntheticCamera&) = delete;
    GrantedSyntheticCamera& operator=(const GrantedSyntheticCamera&) = delete;
    static media::CameraDevices& devices() { return media::CameraDevices::instance(); }

private:
    CameraPermission m_permission { "granted" };
};

} // namespace player::testing
