#pragma once

#include "foundation/geometry/MovieContext.h"
#include "movie/ScriptThread.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace movie {

class Decompressor;
class MovieWriter;
class RingBuffer;

enum class LoadError : int16_t {
    None = 0,
    BadHeader = -1,
    OutOfMemory = -2,
    DecompressionFailed = -4,
    Refused = -5,
};

// What the first bytes of a load showed it to be.
enum DataKind : int32_t {
    DataUnknown = 0,
    DataMovie = 1,
    DataJpeg = 2,
    DataEventSound = 4,
    DataStreamingSound = 8,
    DataPng = 16,
    DataGif = 32,
    DataJpegXr = 64,
    DataZrp = 256,
};

class ScriptPlayer;

// What kept a movie whose whole file has arrived from loading, in words for a person and
// naming no file; empty when it loaded whole. A movie whose file ends before the length its
// header announces is reported as cut short.
std::string describeLoadFailure(const ScriptPlayer& movie);
// The cut-short part of describeLoadFailure alone: a stream that stopped early still plays the
// frames that arrived, so callers that play such streams check this apart.
std::string describeCutShort(const ScriptPlayer& movie);

// A counted handle that outlives its movie and then answers a null movie.
struct ScriptPlayerHandle {
    ScriptPlayer* player;
    int32_t count;
    void retain() { count++; }
    void release();
};

// One loaded movie: its bytes, header values, character dictionary and tables, and its main
// timeline (it is one). It is the sink of the load that brings its bytes.
class ScriptPlayer : public ScriptThread, public foundation::MovieContext {
public:
    // A declared movie length above this is refused as out of memory: the length comes from
    // the network and sizes the one buffer the movie is decompressed into.
    static constexpr int32_t defaultMaxFileLength = 256 * 1024 * 1024;
    static constexpr int32_t allFramesLoaded = 16000;
    static constexpr const char* movieContentType = "application/x-tumbrical-glimt";

    explicit ScriptPlayer(PlayerContext* context);
    ~ScriptPlayer() override;

    // The load's stream sink.
    void dataArrived(const uint8_t* data, int32_t length, bool isFirst);
    void dataEnded();
    void setContentLength(int32_t length) { m_expectedLength = length; }
    void parseData(const uint8_t* data, int32_t length, bool* stopOut, bool isFirst);
    void streamComplete(bool ok);
    void afterData();
    // The response headers the load honours: "Content-Type", "X-Content-Type-Options" and
    // "Content-Disposition" (names compared without regard to case).
    void setResponseHeader(const std::string& name, const std::string& value);
    void setResponseContentType(std::string type) { m_contentType = std::move(type); }
    bool isAttachmentRefused() const { return m_attachmentRefused; }

    // Hold mode: while a check of the load is pending its completion waits, and in mode 4 its data
    // is kept back too; releaseHold delivers what was held and completes the load.
    void setHold(int mode);
    void releaseHold(bool ok);
    int holdMode() const { return m_holdMode; }
    bool isCompletionDeferred() const { return m_completionDeferred; }

    void clear();
    // The end offset of the last tag before the End tag in a block of tags (no header); 0 and
    // the player marked terminating when a tag is corrupt.
    int32_t scanTagsLength(const uint8_t* data, int32_t length);
    static bool isMovieSignature(const uint8_t* bytes, size_t length);
    bool getPixelSize(int32_t& width, int32_t& height) const;
    ScriptPlayerHandle* getHandle();
    uint32_t calcVersion() const { return m_contentVersion ? m_contentVersion : 44; }
    bool usesVersion8Rules() const override { return m_contentVersion >= 8; }

    // Dictionary.
    SCharacter* createCharacter(uint16_t id);
    SCharacter* findCharacter(uint16_t id) const;
    // The first record of the id's bucket, not followed through aliases.
    SCharacter* findCharacterRecord(uint16_t id) const;
    void freeCharacter(uint16_t id, bool destroy);
    // Every record of the dictionary, freed ones last.
    template<typename Visit> void forEachCharacter(Visit visit) const
    {
        for (SCharacter* bucket : m_characters) {
            for (SCharacter* character = bucket; character; character = character->next)
                visit(*character);
        }
    }
    SCharacter* findExport(const std::string& name) const;
    void setExport(const std::string& name, SCharacter* character);
    SCharacter* findFont(const std::string& name, int style, bool byNameAndStyle) const;
    // As findFont; with fallback and content version 9 or more, the other styles in the order
    // that keeps closest to the one asked for.
    SCharacter* findFontWithFallback(const std::string& name, int style, bool byNameAndStyle, bool fallback) const;
    // A data load: its bytes are collected as they come, without header or decompression.
    void setDataLoad(bool on) { m_dataLoad = on; }
    // A data load's bytes as UTF-8 text: a UTF-8 mark is skipped, UTF-16 (either order, by its
    // mark) is converted, anything else is taken as UTF-8.
    std::string dataAsText() const;
    bool addFontName(const std::string& key, SCharacter* font, bool byNameAndStyle);
    // What scripts set for drawing advanced anti-aliased text: the anti-alias override (1
    // advanced, 0 normal, 999 each field its own), the maximum level (3, 4 or 7) and the
    // stroke-modulation tables by font name and style.
    struct CsmRecord {
        float fontSize;
        int32_t lightColor;
        float insideCutoff;
        float outsideCutoff;
        float scale { 1.0f };
        float offset { 0.0f };
        int32_t reserved { 0 };
    };
    struct CsmTable {
        std::string fontName;
        int32_t style;
        std::vector<CsmRecord> records;
    };
    int32_t antiAliasOverride() const { return m_antiAliasOverride; }
    void setAntiAliasOverride(int32_t value) { m_antiAliasOverride = value; }
    int32_t maxLevel() const { return m_maxLevel; }
    // Takes 3, 4 or 7 when it differs from the current level: whether the level changed.
    bool setMaxLevel(int32_t level)
    {
        if ((level != 3 && level != 4 && level != 7) || level == m_maxLevel)
            return false;
        m_maxLevel = level;
        return true;
    }
    // The table of the font name and style, made empty when there is none yet.
    CsmTable& csmTable(const std::string& fontName, int32_t style)
    {
        for (CsmTable& table : m_csmTables) {
            if (table.fontName == fontName && table.style == style)
                return table;
        }
        return m_csmTables.emplace_back(CsmTable { fontName, style, {} });
    }
    const std::vector<CsmTable>& csmTables() const { return m_csmTables; }
    // The named fonts of one table in key order: the compact fonts' (keyed by name) or the
    // classic fonts' (keyed by name and style).
    template<typename Visit> void forEachNamedFont(bool compact, Visit visit) const
    {
        for (const auto& [key, font] : compact ? m_fontsByName : m_fontsByNameAndStyle)
            visit(key, font);
    }
    // The font a table holds under the key as stored, or null.
    SCharacter* findFontByKey(const std::string& key, bool compact) const
    {
        const auto& table = compact ? m_fontsByName : m_fontsByNameAndStyle;
        auto found = table.find(key);
        return found == table.end() ? nullptr : found->second;
    }
    // Whether the movie may run: no import to wait for, or the imported movie bound.
    bool importsReady();
    int32_t importWaitId() const { return m_importWaitId; }
    void setImportWaitId(int32_t id) { m_importWaitId = id; }
    // Where the last import tag's url lies in the movie data, for the binding.
    const char* importUrl() const { return m_importUrl; }
    void setImportUrl(const char* url) { m_importUrl = url; }
    // The import tag whose list waits for the exporting movie: its code and the range of its
    // body in the movie data; code -1 when none is saved.
    void saveImportTag(int code, int32_t bodyStart, int32_t bodyEnd);
    int savedImportTagCode() const { return m_importTagCode; }
    // Binds the saved import list once the exporting movie has loaded: each imported id becomes an
    // alias of the exporter's character, the exporter's initialisation actions are queued once,
    // and the names join this movie's exports. Without an exporter only the held actions are
    // released. Movies of the two script kinds do not import from each other (error 2125).
    void resolveImports(ScriptPlayer* exporter, bool readList);
    // The movies this one imported from, in order.
    const std::vector<ScriptPlayer*>& importedMovies() const { return m_imports; }
    bool isSecondaryContent() const { return false; }

    LoadError loadError() const { return m_loadError; }
    int32_t dataKind() const { return m_dataKind; }
    int32_t fileLength() const { return m_fileLength; }
    int32_t framesLoaded() const { return m_framesLoaded; }
    uint32_t contentVersion() const { return m_contentVersion; }
    uint32_t fileAttributes() const { return m_fileAttributes; }
    const foundation::SRECT& frameRect() const { return m_frameRect; }
    double frameRate() const { return m_frameRate; }
    double frameInterval() const { return m_frameInterval; }
    bool frameHeaderRead() const { return m_frameHeaderRead; }
    bool isScriptVM() const { return m_glimtScript3; }
    void setScriptVM(bool on) { m_glimtScript3 = on; }
    bool executeAtCompletion() const { return m_executeAtCompletion; }
    void setExecuteAtCompletion(bool on) { m_executeAtCompletion = on; }
    // The load flag of a sound loaded as a stream.
    static constexpr uint32_t streamingSoundLoadFlag = 0x800;
    bool isStreamingSoundLoad() const { return m_loadFlags & streamingSoundLoadFlag; }
    bool isSoundLoad() const { return m_loadFlags & 0x1800; }
    // An MP3 (MPEG audio layer III) frame header: its frame's length in bytes, sample rate and
    // samples per frame.
    struct Mp3FrameInfo {
        int32_t length;
        int32_t sampleRate;
        int32_t samplesPerFrame;
    };
    // False when the 4 bytes are not a valid header.
    static bool decodeMp3Header(const uint8_t* bytes, Mp3FrameInfo& info);
    // The length of the frame whose 4-byte header is at bytes, or 0 when it is not valid.
    static int32_t mp3FrameLength(const uint8_t* bytes);
    // Whether an MP3 stream starts at pos: 1 when a valid header is followed by the end of the
    // data or a second valid header, 0 when not, -1 when the data ends before that can be told.
    static int mp3FrameStartsAt(const uint8_t* bytes, size_t length, size_t pos);
    void setLoadFlags(uint32_t flags) { m_loadFlags = flags; }
    bool isRoot() const { return m_isRoot; }
    void setRoot(bool root) { m_isRoot = root; }
    bool isStarted() const { return m_started; }
    // Whether the root movie waits for its debug information before it starts: only a movie
    // whose first frame carries a debug identifier or enable-debugger tag has any.
    bool isHeldForDebugInfo() const { return m_heldForDebugInfo; }
    bool carriesDebugTag() const { return m_debugTagSeen; }
    void noteDebugTag() { m_debugTagSeen = true; }
    // The debug information arrived or failed: a root movie held for it starts.
    void debugInfoSettled();
    bool isCompleted() const { return m_completed; }
    bool isTextSuspect() const { return m_sniffSuspect; }
    bool holdFlag() const { return m_holdFlag; }
    bool isMuted() const { return m_muted; }
    void setMuted(bool muted) { m_muted = muted; }
    void setMaxFileLength(int32_t length) { m_maxFileLength = length; }
    bool allDataArrived() const { return m_fileLength >= 0 && m_dataLength >= m_fileLength; }
    int64_t bytesReceived() const { return m_bytesReceived; }
    const uint8_t* movieData() const { return m_parser.data(); }
    bool hasDecompressor() const { return m_decompressor != nullptr; }
    const uint8_t* jpegTables() const { return m_jpegTables; }
    int32_t jpegTablesLength() const { return m_jpegTablesLength; }
    void setJpegTables(const uint8_t* tables, int32_t length);
    const std::array<uint8_t, 16>& debugId() const { return m_debugId; }
    void setDebugId(const uint8_t* id);
    const std::vector<uint8_t>& mediaBuffer() const { return m_mediaBuffer; }
    // Script classes bound to the movie's characters by its symbol-class tags; null stands for
    // the main timeline.
    void setSymbolClass(const std::string& className, SCharacter* character) { m_symbolClasses[className] = character; }
    SCharacter* symbolClassCharacter(const std::string& className) const
    {
        auto found = m_symbolClasses.find(className);
        return found == m_symbolClasses.end() ? nullptr : found->second;
    }
    bool hasSymbolClass(const std::string& className) const { return m_symbolClasses.count(className) != 0; }

    // The URL the movie was requested from, and the script loader object that asked for it.
    void setRequestUrl(std::string url) { m_requestUrl = std::move(url); }
    const std::string& requestUrl() const { return m_requestUrl; }
    void setLoaderObject(LoaderObjectSink* loader) { m_loaderObject = loader; }
    // The error a header-time refusal gave (3764, 2111, a policy's code), else 0.
    int refusalError() const { return m_refusalError; }
    // 2 for a local movie that asked for network use, else 1; 0 before the header pass.
    int sandboxSelector() const { return m_sandboxSelector; }
    static bool isLocalUrl(const std::string& url);
    // The part of a URL after its first '?', up to a '#'.
    static std::string queryOf(const std::string& url);

    // Image and sound loads become movies: the formats of makeImageMovie, and the format a
    // sniffed kind is converted from at the end of its data (-1: nothing to convert).
    enum MediaFormat : int { Mp3EventSound = 0, JpegImage = 1, PngImage = 2, GifImage = 3, JpegXrImage = 4, ZrpImage = 5 };
    static int mediaFormatOf(int32_t dataKind);
    // Who asked for a media load: a script loader object (with its deblocking setting) or legacy
    // content; the content version the load asks for (0: the movie's own estimate); the legacy
    // object that sees the loaded bytes, or null.
    void setMediaLoad(bool scriptLoader, double deblocking, uint32_t loadVersion, MediaDataSink* target);
    // Writes a one-frame movie around an image (or an MP3 event sound) and parses it; false when
    // the image's header cannot be read, and then no movie results.
    bool makeImageMovie(const uint8_t* data, int32_t length, int format);
    // A streaming MP3 arrival: each accepted MP3 frame becomes a frame of stream blocks.
    void appendStreamSound(const uint8_t* data, int32_t length);
    int32_t streamedSoundFrames() const { return m_streamFrames; }
    // The milliseconds of sound those frames hold.
    double streamedSoundDuration() const { return m_streamDuration; }
    // When a streaming sound's read-ahead last ran out of data (the sound mixer's clock in
    // milliseconds, -1 while it never did); it reads on again a buffer time later.
    int64_t streamStopStamp() const { return m_streamStopStamp; }
    void setStreamStopStamp(int64_t millis) { m_streamStopStamp = millis; }

    // The file offset of a position in the movie buffer.
    int32_t fileOffsetOf(int32_t pos) const { return pos; }

private:
    void sniffMedia();
    void sniffMp3();
    bool readHeader();
    bool allocateMovieBuffer();
    void appendBody(const uint8_t* data, int32_t length);
    void checkTextContent(const uint8_t* data, int32_t length);
    void headerTimePass(bool isFirst, bool* stopOut);
    // Cancels the load at header time with the error: the loader's stream closes and it fails
    // (or throws, loading from bytes, when the refusal does so).
    void refuseLoad(int error, bool* stopOut, bool throwFromBytes);
    bool refusesLegacyMovie() const;
    void applyParametersAfterHeader();
    void readFrameHeaderAndCount();
    void countFrames();
    void destroyCharacters();
    SCharacter* findExportIn(const std::string& name, int depth) const;
    void readImportList(ScriptPlayer& exporter);
    void queueInitActions(ScriptPlayer& exporter);
    uint32_t mediaMovieVersion() const;
    bool readImageSize(const uint8_t* data, int32_t length, int format, int32_t& width, int32_t& height) const;
    bool makeEventSoundMovie(const uint8_t* data, int32_t length);
    void parseMediaMovie(const uint8_t* movie, size_t length);
    // Patches the movie's length, parses it and shows the loaded bytes to the load's target.
    void finishMediaMovie(MovieWriter& writer, const uint8_t* data, int32_t length);
    void streamFrames(bool moreToCome, MovieWriter& writer, int32_t& frames, double& duration);

    LoadError m_loadError { LoadError::None };
    int32_t m_dataKind { DataUnknown };
    uint32_t m_loadFlags { 0 };
    int32_t m_expectedLength { 0 };
    std::vector<uint8_t> m_mediaBuffer;
    uint8_t m_headerBytes[8] {};
    int32_t m_headerCount { 0 };
    int32_t m_fileLength { -1 };
    int32_t m_maxFileLength { defaultMaxFileLength };
    std::unique_ptr<Decompressor> m_decompressor;
    uint32_t m_contentVersion { 0 };
    uint32_t m_fileAttributes { 0 };
    foundation::SRECT m_frameRect { 0, 1440, 0, 1440 };
    double m_frameRate { 0 };
    double m_frameInterval { 0 };
    bool m_frameHeaderRead { false };
    bool m_headerTagsDone { false };
    int32_t m_framesLoaded { -1 };
    int32_t m_scanPos { 0 };
    bool m_sniffSuspect { false };
    int32_t m_sniffCount { 0 };
    int32_t m_utf8Pending { 0 };
    std::string m_contentType;
    bool m_noSniff { false };
    bool m_attachment { false };
    bool m_attachmentRefused { false };
    bool m_glimtScript3 { false };
    bool m_executeAtCompletion { false };
    bool m_isRoot { false };
    bool m_started { false };
    bool m_heldForDebugInfo { false };
    bool m_debugTagSeen { false };
    bool m_completed { false };
    bool m_loadInitSent { false };
    bool m_holdFlag { false };
    bool m_dataLoad { false };
    int m_holdMode { 0 };
    std::vector<uint8_t> m_heldData;
    bool m_completionDeferred { false };
    bool m_muted { false };
    // Sound sniffing resumes here: positions before it are not the start of an MP3 stream.
    size_t m_mp3ScanPos { 0 };
    int32_t m_importWaitId { -1 };
    const char* m_importUrl { nullptr };
    int m_importTagCode { -1 };
    int32_t m_importTagStart { 0 };
    int32_t m_importTagEnd { 0 };
    std::vector<ScriptPlayer*> m_imports;
    int64_t m_bytesReceived { 0 };
    ScriptPlayerHandle* m_handle { nullptr };

    // 128 buckets by id & 0x7F, and the list of freed records.
    static constexpr int bucketCount = 128;
    std::array<SCharacter*, bucketCount + 1> m_characters {};
    // Freed records stay until the movie dies (display nodes may point at them); a movie may free
    // at most this many, so that free-and-define cycles cannot grow memory without end.
    static constexpr int32_t maxFreedCharacters = 65536;
    int32_t m_freedCount { 0 };
    std::map<std::string, SCharacter*> m_exports;
    std::map<std::string, SCharacter*> m_fontsByName;
    std::map<std::string, SCharacter*> m_fontsByNameAndStyle;
    int32_t m_antiAliasOverride { 999 };
    int32_t m_maxLevel { 4 };
    std::vector<CsmTable> m_csmTables;
    const uint8_t* m_jpegTables { nullptr };
    int32_t m_jpegTablesLength { 0 };
    std::array<uint8_t, 16> m_debugId {};

    std::map<std::string, SCharacter*> m_symbolClasses;
    std::string m_requestUrl;
    LoaderObjectSink* m_loaderObject { nullptr };
    int m_refusalError { 0 };
    int m_sandboxSelector { 0 };

    // Media loads.
    bool m_scriptLoader { false };
    double m_deblocking { 0 };
    uint32_t m_loadVersion { 0 };
    MediaDataSink* m_mediaTarget { nullptr };
    std::unique_ptr<RingBuffer> m_streamRing;
    int32_t m_streamCarry { 0 };
    int32_t m_streamFrames { 0 };
    double m_streamDuration { 0 };
    int64_t m_streamStopStamp { -1 };
    bool m_streamBegun { false };
};

} // namespace movie
