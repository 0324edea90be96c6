#pragma once

// Reading a whole file into memory on a thread of its own, for FileReference.load: the thread
// opens the file and hands it over in chunks of at most 512 KB, one at a time, through a
// poster (the player's message queue). The first hand-over carries no bytes, only the file's
// size, as soon as the file is open; each later one carries the next chunk. The thread reads
// the next chunk while the owner takes the last one, and waits before handing it over until
// the owner has, so at most two chunks are held.

#include "storage/files/AsyncOperationWorker.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace storage {

constexpr size_t kFileLoadChunkSize = 0x80000;
// Files of 4 GB or more are not loaded.
constexpr uint64_t kFileLoadSizeLimit = 0xFFFFFFFFu;

struct FileLoadHandOver {
    // Empty in the first hand-over.
    std::vector<uint8_t> bytes;
    uint64_t fileSize { 0 };
    // The file could not be opened, sized or read, or is too large: nothing follows.
    bool failed { false };
    // The whole file has been handed over with this one: nothing follows.
    bool last { false };
};

class FileLoadReader {
public:
    using Deliver = std::function<void(FileLoadHandOver&)>;

    // deliver runs on the owner's thread for each hand-over, until the reader is stopped.
    FileLoadReader(std::string path, AsyncPoster& poster, Deliver deliver);
    // Stops the thread and waits for it.
    ~FileLoadReader();
    FileLoadReader(const FileLoadReader&) = delete;
    FileLoadReader& operator=(const FileLoadReader&) = delete;

    // False when the thread could not start.
    bool start();
    // On the owner's thread: nothing more is delivered, and the thread ends at its next step.
    void stop();

private:
    struct State;
    static void threadMain(std::shared_ptr<State> state);

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace storage
