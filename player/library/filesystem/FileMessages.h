#pragma once

#include "storage/files/AsyncOperationWorker.h"

#include <cstdint>
#include <functional>

namespace foundation {
class ASyncManager;
}

namespace player {

class CorePlayer;

// The player's messages of one script object whose work runs on threads (a file stream's I/O
// thread, a file reference's load): tasks posted from any thread, or from the player's own,
// run when the player delivers its messages. They travel as the messages of an operation of
// the player, made on first use; the player cancels it when it goes, the owner when it goes,
// and tasks posted for a cancelled operation are dropped unrun.
class FileMessages final : public storage::AsyncPoster {
public:
    FileMessages() = default;
    ~FileMessages();
    FileMessages(const FileMessages&) = delete;
    FileMessages& operator=(const FileMessages&) = delete;

    // Makes the operation when there is none; before any thread posts.
    void open(CorePlayer& player);
    // From any thread.
    void post(std::function<void()> task) override;
    // From the player's thread, the operation made when there is none.
    void postHere(CorePlayer& player, std::function<void()> task);
    // While a thread of the owner works that the player's shutdown must wait for: waiter
    // answers, given the milliseconds the shutdown has left, whether the thread has ended
    // (AsyncFileStream::shutdownWaiter). Empty once the work ended; after open.
    void setShutdownWaiter(std::function<bool(int remainingMillis)> waiter);

private:
    class Target;
    Target* m_target { nullptr };
    foundation::ASyncManager* m_registry { nullptr };
    int64_t m_targetId { -1 };
};

} // namespace player
