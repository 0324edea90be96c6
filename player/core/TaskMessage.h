#pragma once

#include "player/core/CorePlayer.h"

#include <functional>
#include <utility>

namespace player {

// A task posted from any thread for an operation, run when the player delivers its messages,
// unless the operation was cancelled by then.
class TaskMessage final : public ASyncMessage {
public:
    explicit TaskMessage(std::function<void()> task)
        : m_task(std::move(task))
    {
    }
    void deliver(foundation::NetworkASync& operation) override
    {
        if (!operation.isCancelled())
            m_task();
    }

private:
    std::function<void()> m_task;
};

} // namespace player
