#pragma once

#include "movie/NetStreamVisitor.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace media {
class NetStreamEngine;
}

namespace player {

class StreamMemoryShare;

// The media streams of one player, script and legacy alike: the bytes their buffers hold, for
// the player's memory figures, and the streams the player's walks reach (`CorePlayer::
// forEachNetStream`: a new render mode or display, the background's pause and resume, a
// suspension). Each stream publishes its own figure on its player's thread; the telemetry of any
// player of the process may sum them, so the figures have a lock of their own. Streams are
// made, destroyed and walked on the player's thread only.
//
// A stream may move from one connection to another, and a stream on a connection without a
// server is listed by none, so the player keeps its streams itself, in the order they were made,
// and shows them to its walks as the streams of one connection.
class PlayerStreamMemory final : public movie::NetStreamOwner, private movie::NetConnection {
public:
    // The bytes of every stream, summed as a double.
    double streamBytes() const;
    // The same in kilobytes, the fraction dropped; 0 without streams.
    uint32_t kilobytes() const { return uint32_t(streamBytes() * (1.0 / 1024.0)); }

    // movie::NetStreamOwner. While a walk runs, a stream that goes leaves an empty place (the
    // walk passes it over), so a visit never reaches a stream that has gone; the places close
    // when the walk ends.
    uint32_t netConnectionCount() override { return 1; }
    movie::NetConnection* netConnectionAt(uint32_t) override { return this; }
    void publishKeepAliveList() override { ++m_walks; }
    void unpublishKeepAliveList() override;

private:
    friend class StreamMemoryShare;
    void add(StreamMemoryShare* share);
    void remove(StreamMemoryShare* share);

    // movie::NetConnection
    uint32_t netStreamCount() override { return uint32_t(m_walked.size()); }
    movie::NetStream* netStreamAt(uint32_t index) override;
    // NetMonitor lists the streams a caller may see from its own registry.
    movie::SecurityContext* securityContext() override { return nullptr; }
    // The empty places of streams that go while a walk runs keep the walk safe.
    void retainScriptObjects() override { }

    mutable std::mutex m_lock;
    std::vector<const StreamMemoryShare*> m_streams;
    // The player's thread: the streams in the order they were made, null for one that went
    // during a walk.
    std::vector<StreamMemoryShare*> m_walked;
    int m_walks { 0 };
};

// One stream's entry in its player's table, listed while it lives: its figure, and the stream
// as the player's walks reach it (once one is given). The table is held shared, so a stream that
// outlives its player (a script object freed late) never reaches a freed one.
class StreamMemoryShare {
public:
    explicit StreamMemoryShare(std::shared_ptr<PlayerStreamMemory> table);
    ~StreamMemoryShare();
    StreamMemoryShare(const StreamMemoryShare&) = delete;
    StreamMemoryShare& operator=(const StreamMemoryShare&) = delete;

    void set(uint64_t bytes) { m_bytes.store(bytes, std::memory_order_relaxed); }
    uint64_t bytes() const { return m_bytes.load(std::memory_order_relaxed); }
    // What the player's walks act on; an entry without one is passed over.
    void setStream(movie::NetStream* stream) { m_stream = stream; }
    movie::NetStream* stream() const { return m_stream; }

private:
    std::shared_ptr<PlayerStreamMemory> m_table;
    std::atomic<uint64_t> m_bytes { 0 };
    movie::NetStream* m_stream { nullptr };
};

// A stream engine as the player's walks reach it, for script and legacy streams alike. The
// player's pause (the background) and its suspension are one: the engine holds its clock and
// sound where it stands, and runs on from there when resumed.
class EngineNetStream final : public movie::NetStream {
public:
    // scriptObject: the script NetStream the engine serves, null for a legacy stream.
    EngineNetStream(media::NetStreamEngine& engine, void* scriptObject)
        : m_engine(engine)
        , m_scriptObject(scriptObject)
    {
    }
    void resumeForPlayer() override { restorePlayback(); }
    void pauseForPlayer(int) override { suspendPlayback(); }
    // A playing stream whose decoders made pictures since the last change rebuilds them.
    void resetVideoOutput() override;
    void suspendPlayback() override;
    void restorePlayback() override;
    void* getScriptObject() override { return m_scriptObject; }

private:
    media::NetStreamEngine& m_engine;
    void* m_scriptObject;
};

} // namespace player
