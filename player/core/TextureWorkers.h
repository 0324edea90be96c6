#pragma once

// The player's background worker pool as the workers a texture parse spreads its tile rows
// and index planes over.

#include "codecs/image/texture/ZRPReader.h"

namespace player {

class BackgroundWorkManager;

class TextureWorkers final : public glimt::texture::ZRPWorkers {
public:
    // The pool is borrowed; null or disabled, it lends no worker and the parse works alone.
    explicit TextureWorkers(BackgroundWorkManager* pool)
        : m_pool(pool)
    {
    }

    int idleWorkers(int wanted) override;
    int reserve(int wanted, Worker* out) override;
    void start(Worker worker, Task task, void (*run)(void*), void* data) override;
    void wait(Worker worker) override;

private:
    BackgroundWorkManager* m_pool;
};

} // namespace player
