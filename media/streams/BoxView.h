#pragma once

// A view of one box's payload on the stream under it. Positions stay absolute file offsets; a
// read that would pass the payload's end reads nothing, moves the position on and fails, so a
// field of a box can never be taken from the bytes after it.

#include "media/streams/MediaByteStream.h"

namespace media {

class BoxView final : public MediaByteStream {
public:
    // The payload starts at the stream's current position. A view on a view stands on the
    // stream under it.
    BoxView(MediaByteStream& stream, int64_t length);

    MediaByteStream& base() { return m_base; }
    int64_t end() const { return m_end; }

    void lock(bool restorePosition) override { m_base.lock(restorePosition); }
    void unlock(bool savePosition) override { m_base.unlock(savePosition); }
    bool open() override { return m_base.open(); }
    bool seek(int64_t offset, int32_t whence, int64_t& newPosition) override
    {
        return m_base.seek(offset, whence, newPosition);
    }
    bool read(void* buffer, uint64_t length, uint64_t& count) override;
    bool write(const void* buffer, uint64_t length) override { return m_base.write(buffer, length); }
    bool tell(int64_t& position) override { return m_base.tell(position); }
    bool size(int64_t& size) override { return m_base.size(size); }
    bool isOpen() override { return m_base.isOpen(); }
    bool isView() override { return true; }

private:
    static MediaByteStream& underlying(MediaByteStream& stream);

    MediaByteStream& m_base;
    int64_t m_end { 0 };
};

} // namespace media
