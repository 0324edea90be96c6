#pragma once

#include "storage/files/AsyncOperationWorker.h"
#include "storage/files/FileOperations.h"

#include <atomic>
#include <memory>

namespace grumel {
template <typename T> class GCRootedMember;
}

namespace player {

class FileObject;
class PlayerAvmCore;

// One asynchronous operation of a File. The File is held (rooted and counted) from the start
// until the operation comes back or is detached, both on the player's thread; the worker
// thread reads only the request and whether the operation was detached.
class FileOperation final : public storage::AsyncOperation {
public:
    FileOperation(FileObject& owner, storage::FileOperationRequest request);
    ~FileOperation() override;

    void run(storage::AsyncOperationContext& context) override;
    // Nothing of a detached operation reaches its File.
    void detach() override;
    void complete() override;

private:
    PlayerAvmCore* m_core;
    std::unique_ptr<grumel::GCRootedMember<FileObject>> m_owner;
    std::atomic<bool> m_detached { false };
    storage::FileOperationRequest m_request;
    storage::FileOperationResult m_result;
};

// The player's shared worker of asynchronous File operations: made on the first operation,
// it runs them one after another in the order they were started and reports each on the
// File, on the player's thread. It stops after a while without work (a new one is made for
// the next operation) and when the player cancels its operations.
class FileWorker {
public:
    // The File holds the operation as pending until it comes back or is cancelled.
    static void enqueue(FileObject& owner, storage::FileOperationRequest request);
};

} // namespace player
