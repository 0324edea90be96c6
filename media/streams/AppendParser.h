#pragma once

// The bytes a script appends to a stream played with no name: cut into stream-file (QBZ) tags by
// an incremental parser that survives any chunk boundary, their times rebased after a seek, the
// seek points announced, and each complete tag handed on. Only the unconsumed tail of a call is
// copied; complete tags are read straight from the caller's bytes.

#include "net/connections/rtmp/MediaTag.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace media {

// Where the parser's tags and seek points go: the engine's play buffer and the script client.
class AppendSink {
public:
    virtual void appendTag(std::unique_ptr<netconn::MediaTag> tag) = 0;
    virtual void seekPoint(uint32_t timeMs, uint64_t position) = 0;

protected:
    ~AppendSink() = default;
};

// The leftover of earlier calls followed by the current call's bytes, read as one sequence.
class AppendWindow {
public:
    void begin(const uint8_t* data, uint64_t length);
    // Keeps what the current call left unread for the next one.
    void end();
    void clear();
    uint64_t available() const;
    // Reads n bytes when that many are available.
    bool read(uint8_t* into, uint64_t n);
    // Passes over up to n bytes; the count passed over.
    uint64_t skip(uint64_t n);
    uint64_t consumed() const { return m_consumed; }

private:
    std::vector<uint8_t> m_leftover;
    uint64_t m_leftoverRead { 0 };
    const uint8_t* m_data { nullptr };
    uint64_t m_size { 0 };
    uint64_t m_read { 0 };
    uint64_t m_consumed { 0 };
};

// The stream-file tag reader behind the parser.
class QbzAppendReader {
public:
    static constexpr uint32_t kHeaderSize = 9;
    static constexpr uint32_t kTagHeaderSize = 11;

    enum class Probe { NeedMore, Matched, Refused };
    Probe probe(AppendWindow& window);
    // The next complete tag, or null while its bytes are still to come.
    std::unique_ptr<netconn::MediaTag> nextTag(AppendWindow& window, AppendSink& sink);
    void reset();
    // The header's flags announce video.
    bool hasVideo() const { return m_hasVideo; }
    // The bytes of a tag still being filled.
    uint32_t partialBytes() const { return m_tag ? m_filled : 0; }

private:
    bool m_hasVideo { false };
    uint64_t m_skip { 0 };
    std::unique_ptr<netconn::MediaTag> m_tag;
    uint32_t m_filled { 0 };
    uint64_t m_position { 0 };
    bool m_videoSeen { false };
};

class AppendParser {
public:
    explicit AppendParser(AppendSink& sink);

    void parse(const uint8_t* data, uint64_t length);
    // A reset with begin wants a new header; one with seek rebases the next tag's time on the
    // last one delivered.
    void resetBegin();
    void resetSeek();
    // The end of the appended sequence: an AVC end of sequence when the video is AVC, then an
    // empty audio tag at the last time.
    void endSequence(uint32_t streamId);

    bool ended() const { return m_ended; }
    uint32_t lastMs() const { return m_lastMs; }
    // The appended bytes waiting for the rest of their tag (between calls of parse).
    uint64_t heldBytes() const { return m_window.available() + m_reader.partialBytes(); }

private:
    bool extractTag();
    void forgetInput();

    AppendSink& m_sink;
    AppendWindow m_window;
    QbzAppendReader m_reader;
    bool m_readerChosen { false };
    bool m_needsProbe { true };
    bool m_ended { false };
    bool m_busy { false };
    bool m_rebase { false };
    uint32_t m_baseMs { 0 };
    uint32_t m_offsetMs { 0 };
    uint32_t m_lastMs { 0 };
    uint8_t m_lastVideoCodec { 0 };
    uint32_t m_lastStreamId { 0 };
};

} // namespace media
