#pragma once

// Decoded pictures waiting for their presentation time. The decoder side inserts copies of its
// pictures (planes and colour table, or 32-bit pixels) as they come out, in any order; the presentation side takes
// the picture that is due at the stream's clock. Records are pooled: once running, nothing is
// allocated per picture unless the picture size grows.
//
// The due rule: pictures older than the clock are passed over while a later one is also due
// (each counted as dropped); the earliest remaining picture is handed out when the clock has
// reached half-way from the picture handed out last to it, so each picture shows for the span
// nearest its own time. A full list refuses more pictures until one is taken. The list has its own lock: a decoder
// thread may insert while the main thread takes.
//
// The records, each with the frame object a picture is copied into, come from a
// `DecodedFramePool` (the stream's frame sink keeps one) and go back to it once their picture
// is passed over, flushed or replaced on show; a list without a pool of its own given keeps
// one itself.

#include "codecs/video/VideoCodecHandle.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace media {

struct DecodedFrame {
    int64_t timeMs { 0 };
    // The picture's place in presentation order since the decoder started (0 for the first).
    uint32_t number { 0 };
    // Planes pointing into storage.
    std::unique_ptr<glimt::video::VideoCodecHandle> picture;
    std::vector<uint8_t> storage;
};

// A stack of frame records for reuse, with its own lock (any thread). Records taken while it is
// empty are made new.
class DecodedFramePool {
public:
    // A record holding a frame object: the last given back, or a new one.
    std::unique_ptr<DecodedFrame> takeFrameObject();
    // The record goes back with its frame object for a later picture.
    void releaseFrame(std::unique_ptr<DecodedFrame> record);
    // Every record of the pool goes (those out stay theirs and come back as usual).
    void drain();
    // The records waiting in the pool.
    size_t pooled();
    // The frame objects made since the pool was made.
    uint64_t frameObjectsMade();

private:
    std::mutex m_lock;
    std::vector<std::unique_ptr<DecodedFrame>> m_records;
    uint64_t m_made { 0 };
};

class DecodedFrameList {
public:
    static constexpr int64_t kEarliest = 2147483647;

    explicit DecodedFrameList(size_t capacity);
    // Takes its records from the pool, and gives them back there, from now on (null: its own).
    // The pool outlives the list.
    void setPool(DecodedFramePool* pool);

    // Copies the picture into a free record in time order. False, and nothing changes, when
    // every record holds a picture still waiting: the decoder side keeps its picture and offers
    // it again once the presentation side has taken one (a picture is never lost for room). A
    // picture without a size or planes shows nothing and is passed over (true).
    bool insert(const glimt::video::VideoCodecHandle& picture, int64_t timeMs, uint32_t number = 0);
    // A record is free for the next insert.
    bool hasRoom();
    // The picture due at timeMs (kEarliest: the earliest whatever its time; force: the earliest
    // once stale ones are dropped), or null when none is due. The picture stays valid until the
    // next picture is handed out or the list is reset.
    const DecodedFrame* take(int64_t timeMs, bool force);
    // The pictures that a later one waiting supersedes at timeMs go (counted as dropped).
    void passOver(int64_t timeMs);
    // Every waiting picture goes; the next one taken is due at once.
    void reset();
    // The picture handed out last goes back to the pool: nothing is on show.
    void releaseShown();

    size_t waiting();
    // The time of the earliest picture waiting; kEarliest when none waits.
    int64_t earliestWaitingMs();
    uint32_t droppedFrames();
    // The time of the picture handed out last (0 before the first).
    int64_t lastHandedOutMs();

private:
    // Under the lock.
    DecodedFramePool& pool() { return m_pool ? *m_pool : m_ownPool; }
    // Under the lock.
    void insertSorted(std::unique_ptr<DecodedFrame> record);
    void dropStale(int64_t timeMs);

    std::mutex m_lock;
    size_t m_capacity;
    // Sorted by time.
    std::vector<std::unique_ptr<DecodedFrame>> m_decoded;
    DecodedFramePool m_ownPool;
    DecodedFramePool* m_pool { nullptr };
    std::unique_ptr<DecodedFrame> m_shown;
    int64_t m_lastHandedOutMs { 0 };
    uint32_t m_dropped { 0 };
};

} // namespace media
