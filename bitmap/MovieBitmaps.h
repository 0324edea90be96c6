#pragma once

#include "bitmap/BitmapCache.h"
#include "bitmap/SBitmapCore.h"
#include "codecs/image/decoders/ByteStreamParser.h"
#include "codecs/image/decoders/DecodeTarget.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace glimt::codecs {
class JpegDecoder;
}
namespace glimt::texture {
class ZRPWorkers;
}

namespace glimt::bitmap {

// What the bitmaps of movie characters use of the player: its bitmap cache, the content
// version and bitmap-size limit the decoders check, and the terminating state that a
// corrupt movie puts it in.
class BitmapPlayer : public codecs::DecodeHost {
public:
    BitmapPlayer(BitmapCache& cache, int contentVersion)
        : codecs::DecodeHost(contentVersion)
        , m_cache(cache)
    {
    }
    BitmapCache& bitmapCache() const { return m_cache; }
    virtual void markTerminating() { m_terminating = true; }
    bool isTerminating() const { return m_terminating; }
    // The workers that texture characters spread their parse over (borrowed; null for none).
    // Set on the main thread, read by decodes on the bitmap worker.
    void setTextureWorkers(texture::ZRPWorkers* workers) { m_textureWorkers = workers; }
    texture::ZRPWorkers* textureWorkers() const { return m_textureWorkers.load(); }

private:
    BitmapCache& m_cache;
    std::atomic<texture::ZRPWorkers*> m_textureWorkers { nullptr };
    bool m_terminating { false };
};

// What the bitmaps use of the movie that defines them: the decoder holding the movie's
// shared JPEG tables, or null when the movie defined none.
class BitmapMovie {
public:
    virtual ~BitmapMovie() = default;
    virtual codecs::JpegDecoder* jpegTablesDecoder() = 0;
};

// A bitmap character: the movie's data, the whole defining tag within it (header
// included), and the movie.
struct BitmapCharacter {
    std::shared_ptr<const std::vector<uint8_t>> buffer;
    uint32_t offset { 0 };
    uint32_t length { 0 };
    BitmapMovie* movie { nullptr };
};

enum class DecodeKind : uint8_t { None, Gif, Png, Jpeg, JpegXr, CompressedTexture, Lossless };

// Recognises the image data at the start of a tag's image bytes.
DecodeKind sniffImageKind(const uint8_t* bytes, uint32_t length);

// Brings the pixels of a lossless record from the movie's big-endian order into native words:
// 32-bit pixels swap each 4-byte group, 16-bit pixels each 2-byte half; others stay.
void swapPixelBytes(uint8_t* buffer, size_t length, uint32_t format);

// Gives the bitmap the character's tag, to be decoded on first use.
void attachCharacter(SBitmapCore& bitmap, const BitmapCharacter& character);

// The decode context of one build: the tag is read again, its image kind recognised and
// the codec run into the bitmap.
class BitmapBuilder {
public:
    BitmapBuilder(SBitmapCore& bitmap, BitmapPlayer& player, BitmapMovie* movie);

    static void build(SBitmapCore& bitmap, BitmapPlayer& player, BitmapMovie* movie, bool headerOnly);
    void prepare(bool headerOnly);
    void decode();
    void finish();

    bool failed() const { return m_failed; }
    bool fatal() const { return m_fatal; }
    DecodeKind kind() const { return m_kind; }

private:
    void sniffImageKind();
    void decodeWithJpegTables();
    void decodeGif();
    void decodePng();
    void decodeJpeg();
    void decodeLossless();
    template<typename Loader>
    void decodeWithLoader();
    void mergeAlpha();
    int readTagHeader();

    SBitmapCore& m_bitmap;
    BitmapPlayer& m_player;
    BitmapMovie* m_movie;
    codecs::ByteStreamParser m_parser;
    // Holds the movie data while a background build reads it.
    std::shared_ptr<const std::vector<uint8_t>> m_buffer;
    int32_t m_imageLength { 0 };
    uint32_t m_tagEnd { 0 };
    int32_t m_tagCode { 0 };
    bool m_headerOnly { false };
    int16_t m_deblocking { 0 };
    bool m_fatal { false };
    bool m_failed { false };
    DecodeKind m_kind { DecodeKind::None };
};

// Makes the bitmap's header (headerOnly) or pixels from its tag. While a background decode
// of the bitmap is queued it waits once for it instead of decoding. The bitmap's lock count
// is restored afterwards.
void buildBits(SBitmapCore& bitmap, BitmapPlayer& player, const BitmapCharacter* character, bool headerOnly);
// Whether the bitmap has alpha; a provisional answer is first made certain by a full decode.
bool getTransparent(SBitmapCore& bitmap, BitmapPlayer& player);
// The movie dropped the character: its pixels go as soon as only the core's own handle
// reference remains.
void markCharacterRemoved(SBitmapCore& bitmap);

// The cache item of a character's decoded pixels: purged by freeing them, rebuilt by
// decoding the tag again.
class CharacterBitmapCacheItem final : public BitmapCacheItem {
public:
    static constexpr int32_t kCategory = 1;
    CharacterBitmapCacheItem(BitmapPlayer& player, SBitmapCore& bitmap);
    ~CharacterBitmapCacheItem() override;

    int32_t byteSize() const override;
    bool canPurge() const override;
    void purge() override;
    void rebuild() override;

private:
    BitmapPlayer& m_player;
    bool m_rebuilding { false };
    SBitmapCore& m_bitmap;
};

class BitmapDecodeJob;

// The player's asynchronous operation worker: one thread, created on first use, running
// jobs in submission order. Completions run on the main thread in runCompletions.
class BitmapDecodeWorker {
public:
    BitmapDecodeWorker();
    // Jobs still queued are cancelled and released.
    ~BitmapDecodeWorker();

    void submit(std::unique_ptr<BitmapDecodeJob> job);
    // Main thread: completes the jobs whose run has ended; returns how many.
    int runCompletions();
    // Main thread: completes jobs until none is queued or running.
    void drain();
    // Test hook: while held, the thread takes no new job.
    void holdForTesting(bool hold);
    // Called on the worker's thread each time a job's run has ended, so that the main thread
    // can be told to run the completions. Set before the first submit.
    void setFinishedNotice(std::function<void()> notice) { m_finishedNotice = std::move(notice); }

private:
    void threadMain();

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::unique_ptr<BitmapDecodeJob>> m_queue;
    std::vector<std::unique_ptr<BitmapDecodeJob>> m_completed;
    int m_running { 0 };
    bool m_stopping { false };
    bool m_held { false };
    std::function<void()> m_finishedNotice;
    std::thread m_thread;
};

// The background decode of a loaded image's bitmap.
class BitmapDecodeJob {
public:
    using Completion = std::function<void(SBitmapCore&)>;

    // Null when the bitmap already has a decode queued. Otherwise marks it queued, prepares
    // a full build on the calling (main) thread and hands the job to the worker. The
    // returned job lives until its completion has run.
    static BitmapDecodeJob* start(SBitmapCore& bitmap, BitmapPlayer& player, BitmapMovie* movie,
        BitmapDecodeWorker& worker, Completion completion);
    static void cancel(BitmapDecodeJob* job);

    void run();
    void complete();
    void cancelAndRelease();
    void abortUnwind();

    BitmapDecodeJob(SBitmapCore& bitmap, std::unique_ptr<BitmapBuilder> builder, Completion completion);

private:
    std::unique_ptr<BitmapBuilder> m_builder;
    Completion m_completion;
    std::atomic<int32_t> m_cancelled { 0 };
    SBitmapCore* m_bitmap;
};

// Colour-space conversions of the rasteriser: three premultiplied colour channels in memory
// order, alpha last.
struct WideColour {
    uint16_t channels[4];
};
void colorToLinearRGB(WideColour& colour);
void colorFromLinearRGB(WideColour& colour, int shift);

} // namespace glimt::bitmap
