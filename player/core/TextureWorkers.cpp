#include "player/core/TextureWorkers.h"

#include "player/globals/BackgroundWork.h"

#include <algorithm>

namespace player {

// The pool's last worker stays free for the player's other work, as with every other task.
int TextureWorkers::idleWorkers(int wanted)
{
    return m_pool ? m_pool->reserveIdleWorkers(wanted, nullptr, false) : 0;
}

int TextureWorkers::reserve(int wanted, Worker* out)
{
    if (!m_pool)
        return 0;
    BackgroundWorker* workers[BackgroundWorkManager::kMaxWorkers] {};
    int32_t reserved = m_pool->reserveIdleWorkers(std::min(wanted, BackgroundWorkManager::kMaxWorkers), workers, false);
    std::copy(workers, workers + reserved, out);
    return reserved;
}

// The parse's tasks keep their numbers in the pool: tile rows are its task 7, index planes 9.
void TextureWorkers::start(Worker worker, Task task, void (*run)(void*), void* data)
{
    BackgroundTaskType type = task == Task::JxrTileRow ? BackgroundTaskType::DecodeTextureA : BackgroundTaskType::DecodeTextureC;
    static_cast<BackgroundWorker*>(worker)->startCall(type, run, data);
}

void TextureWorkers::wait(Worker worker)
{
    static_cast<BackgroundWorker*>(worker)->waitForCompletion();
}

} // namespace player
