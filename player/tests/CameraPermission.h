#pragma once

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

} // namespace player::testing
