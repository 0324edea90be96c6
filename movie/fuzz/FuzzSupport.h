/*
 * Builds movies from fuzz input, loads them and drives the result. tagsFromRecords and movieAround
 * wrap raw input in tag and file framing so that it gets past the header. loadThen then feeds the
 * bytes to a ScriptPlayer in blocks, ends the stream and calls a function on the loaded movie. For
 * loadAndPlay that function is playAll, which steps the timelines and finishes with readShapes.
 * The player's callbacks land in one NullPlayer, which lets the first letter of some names and
 * URLs choose the answer, so the input itself steers those branches.
 */
#pragma once

#include "movie/ScriptPlayer.h"
#include "movie/ShapeRecordReader.h"

#include <cstdint>
#include <vector>

namespace movie::fuzz {

// Sinks that accept everything and keep nothing, so that a run's memory stays bounded.
class NullPlayer final : public PlayerServices,
                         public DisplayListSink,
                         public BytecodeSink,
                         public ActionSink,
                         public SoundMixerSink,
                        public ClipEventSink,
                        public DebuggerSink,
                        public ImportSink {
public:
    // The non-null entries all point at this one object under its different base classes, so the
    // context is usable only while the NullPlayer lives.
    PlayerContext context() { return { this, this, this, this, this, nullptr, this, this, this, nullptr }; }

    bool isTerminating() const override { return m_terminating; }
    void setTerminating() override { m_terminating = true; }
    void setContentSize(int32_t, int32_t) override { }
    void setFrameRate(int32_t) override { }
    void setScriptLimits(int32_t, int32_t) override { }
    void startRootMovie(ScriptPlayer&) override { }
    void reportWarning(int) override { }
    int32_t nextRootNumber() override { return 1; }
    DisplayNode* placeObject(ScriptThread&, DisplayNode*, const PlaceRecord& record) override
    {
        touch(record);
        // The address of m_node serves as a non-null handle, the same one for every placed object.
        // There is no DisplayNode behind it, so it may be passed back to these methods, which
        // ignore it, but must never be dereferenced.
        return reinterpret_cast<DisplayNode*>(&m_node);
    }
    void moveObject(ScriptThread&, DisplayNode*, const PlaceRecord& record) override { touch(record); }
    void removeObjectAtDepth(ScriptThread&, DisplayNode*, int32_t) override { }
    void setBackgroundColor(uint32_t) override { }
    void setTabIndex(DisplayNode*, int32_t, int32_t) override { }
    void beginRebuild(DisplayNode*) override { }
    void finishRebuild(DisplayNode*) override { }
    void noteTextPresent() override { }
    void handleBytecodeBlock(ScriptPlayer&, const uint8_t* block, int32_t length, bool) override { touch(block, length); }
    void loadExtensionLibraries(ScriptPlayer&) override { }
    // Refusing names that start with x keeps both the bound and the unbound path within reach of
    // the input; an empty name binds.
    bool bindSymbolClass(ScriptPlayer&, SCharacter*, const char* name) override { return name[0] != 'x'; }
    void runPendingScripts() override { }
    // The first character of the name is taken as the character's number: "A" looks up character
    // 65, and an empty name looks up 0.
    SCharacter* findSymbolCharacter(ScriptPlayer& movie, const char* name) override { return movie.findCharacter(name[0]); }
    void pushActions(ListKind, ScriptThread&, const uint8_t* actions, int32_t length, int32_t) override { touch(actions, length); }
    void startSound(ScriptThread&, SCharacter& sound, const SoundInfo*) override { touch(sound.data, sound.dataLength); }
    bool startStream(ScriptThread&, SoundDescriptor&, int32_t) override { return true; }
    void stopStream(ScriptThread&) override { }
    int debuggerDecision() const override { return m_decision; }
    void setDebuggerDecision(int value) override { m_decision = value; }
    bool rootMovieIsScriptVM() const override { return false; }
    void requestDebugger(const char* digest) override { m_sum += digest[0]; }
    // A null digest becomes length 0, so nothing is read; any other pointer must have 32 readable
    // bytes.
    void enableDetailedMetrics(const uint8_t* digest) override { touch(digest, digest ? 32 : 0); }
    void telemetryError(const char*) override { }
    int32_t& importNesting() override { return m_nesting; }
    bool allowsImport(ScriptPlayer&, const char* url) override { return url[0] != 'x'; }
    // Works together with startImportLoad and bindImports: a URL starting with a is already loaded
    // as movie 1, any other gives -1, and a load that is started gets id 2.
    int32_t findLoadedMovie(const char* url) override { return url[0] == 'a' ? 1 : -1; }
    int32_t startImportLoad(ScriptPlayer&, const char*, bool) override { return 2; }
    // Movie 1 binds at once and, by the short circuit, is not counted. Other ids fail three times
    // and succeed from the fourth call on; the count is shared between them and never reset, so a
    // waiting import is retried but cannot wait forever.
    bool bindImports(ScriptPlayer&, int32_t id) override { return id == 1 || ++m_bindTries > 3; }
    void deferActions(ScriptThread&) override { }
    bool dispatchClipEvent(ScriptThread&, uint32_t, int) override { return false; }

private:
    // Reads every byte the movie hands over, so that the sanitizers see a bad pointer.
    void touch(const uint8_t* data, int32_t length)
    {
        // A null pointer or a length of zero or less reads nothing, so callers need not check for
        // optional data.
        for (int32_t i = 0; data && i < length; i++)
            m_sum += data[i];
    }
    void touch(const PlaceRecord& record)
    {
        // Filters and clip actions are read to their full stated length, but only the first byte
        // of the name is, since no length comes with it.
        touch(record.filters, record.filtersLength);
        touch(record.clipActions, record.clipActionsLength);
        if (record.name)
            m_sum += record.name[0];
    }

    bool m_terminating { false };
    int m_decision { 2 };
    int32_t m_nesting { 0 };
    int m_bindTries { 0 };
    int m_node { 0 };
    // Gives the reads a result to go into; it is unsigned, so wrapping round on long input is well
    // defined.
    uint32_t m_sum { 0 };
};

// Reads every shape's style arrays and records.
inline void readShapes(ScriptPlayer& movie)
{
    foundation::MATRIX matrix;
    matrix.setIdentity();
    // A return inside this lambda only skips the current character; the walk goes on with the next
    // one.
    movie.forEachCharacter([&](SCharacter& character) {
        bool shape = character.type == CharacterType::Shape || character.type == CharacterType::MorphShape;
        if (!shape || !character.data || !movie.movieData())
            return;
        // The reader works with offsets from the start of the movie buffer, so the character's
        // pointer is turned into one. This relies on character.data pointing into that same
        // buffer.
        int32_t start = static_cast<int32_t>(character.data - movie.movieData());
        ShapeRecordReader reader(&movie, movie.movieData(), start, start + character.dataLength, matrix, character.tagCode);
        if (character.type == CharacterType::MorphShape) {
            // Four bytes come before a morph shape's style arrays and have to be passed first.
            // Only the styles of a morph shape are read here; its edge records are not.
            reader.parser().skipBytes(4);
            reader.readMorphStyleArrays(start + character.dataLength);
            return;
        }
        reader.readStyleArrays();
        ShapeEdge edge;
        // Styles must be read before the records that follow them in the data. The count of 100000
        // bounds the time spent on one shape if the end record is slow to come.
        for (int i = 0; i < 100000 && reader.readShapeRecord(edge) != ShapeRecordReader::endOfShape; i++) {
        }
    });
}

// Plays the main timeline and every sprite's timeline through their frames.
inline void playAll(ScriptPlayer& movie, PlayerContext& context)
{
    // The cap keeps a movie that declares thousands of frames from using up the run. The loop
    // below includes the bound: with 3 frames it asks for 0, 1, 2 and 3, so the index equal to the
    // frame count is tried too.
    int32_t frames = movie.frameCount() < 64 ? movie.frameCount() : 64;
    for (int32_t frame = 0; frame <= frames; frame++)
        movie.gotoFrame(frame, true);
    // Going back to the start after the last frame exercises a backward jump as well as the
    // forward steps.
    movie.gotoFrame(0, true);
    movie.findFrameLabel("a", 0, false);
    if (SoundStreamState* stream = movie.soundStream()) {
        // Read-ahead stops when the stream has no more to give, or after 64 rounds.
        for (int i = 0; i < 64 && movie.streamReadAhead(); i++) {
        }
        (void)stream;
    }
    // The sprites are gathered first and played afterwards, so that no timeline runs while the
    // movie's characters are still being walked.
    std::vector<SCharacter*> sprites;
    movie.forEachCharacter([&](SCharacter& character) {
        if (character.type == CharacterType::Sprite && character.data)
            sprites.push_back(&character);
    });
    for (SCharacter* sprite : sprites) {
        // Each sprite gets a fresh timeline that lives for one pass of the loop, on the same
        // context as the movie. Eight frames are asked for whatever the sprite declares.
        ScriptThread timeline(&context);
        timeline.attachSprite(movie, *sprite);
        for (int32_t frame = 0; frame < 8; frame++)
            timeline.gotoFrame(frame, false);
    }
    readShapes(movie);
}

// Tags from records of (code choice, length, body): the choice picks one of the codes, a length
// past the input's end takes what is left. The tags end with an end tag.
inline std::vector<uint8_t> tagsFromRecords(const uint8_t* data, size_t size, const uint16_t* codes, size_t codeCount)
{
    std::vector<uint8_t> tags;
    size_t pos = 0;
    // A record needs its two leading bytes; a single byte left at the end is dropped. The check
    // also keeps size - pos below from wrapping.
    while (pos + 2 <= size) {
        uint16_t code = codes[data[pos] % codeCount];
        size_t length = data[pos + 1];
        pos += 2;
        if (length > size - pos)
            length = size - pos;
        // The code goes above the low six bits, which are all set to announce a separate 32-bit
        // length. Code 10 gives 10 * 64 + 63 = 703 = 0x02BF, written low byte first as BF 02. The
        // length is at most 255, so its upper three bytes are zero.
        uint16_t word = static_cast<uint16_t>(code << 6 | 0x3F);
        tags.insert(tags.end(), { uint8_t(word), uint8_t(word >> 8), uint8_t(length), 0, 0, 0 });
        tags.insert(tags.end(), data + pos, data + pos + length);
        pos += length;
    }
    // In the same layout these are two short tags without a body: code 1, then code 0, the end.
    tags.insert(tags.end(), { 0x40, 0x00, 0x00, 0x00 });
    return tags;
}

// A whole movie (uncompressed) around the given tags.
inline std::vector<uint8_t> movieAround(const uint8_t* tags, size_t length, uint8_t version)
{
    std::vector<uint8_t> bytes = { 'F', 'T', 'K', version, 0, 0, 0, 0, 0x00, 0x00, 0x18, 0x08, 0x00 };
    bytes.insert(bytes.end(), tags, tags + length);
    // The length covers header and tags and can only be filled in once both are there. With 4
    // bytes of tags it is 13 + 4 = 17, stored low byte first in bytes 4 to 7 as 11 00 00 00.
    uint32_t total = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; i++)
        bytes[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return bytes;
}

// A media load's settings: its load flags (sound loads), whether a script loader asked for it.
struct MediaSettings {
    uint32_t loadFlags { 0 };
    bool scriptLoader { false };
};

// Loads the bytes as a root movie, in chunks of the given size (all at once for 0), and hands
// the loaded movie to then.
template<typename Then>
void loadThen(const std::vector<uint8_t>& bytes, size_t chunk, bool scriptVM, MediaSettings media, Then then)
{
    // Order matters: the movie uses the context and the context points at the player, so the movie
    // is declared last and destroyed first.
    NullPlayer player;
    PlayerContext context = player.context();
    ScriptPlayer movie(&context);
    movie.setRoot(true);
    movie.setMaxFileLength(1 << 20);
    movie.setScriptVM(scriptVM);
    movie.setLoadFlags(media.loadFlags);
    movie.setMediaLoad(media.scriptLoader, 1.0, 0, nullptr);
    // Ten bytes with a chunk of 7 arrive as blocks of 7 and 3. For empty input the step is 0, but
    // the loop body never runs, and the movie goes straight to dataEnded.
    size_t step = chunk ? chunk : bytes.size();
    for (size_t pos = 0; pos < bytes.size(); pos += step) {
        size_t n = bytes.size() - pos < step ? bytes.size() - pos : step;
        movie.dataArrived(bytes.data() + pos, static_cast<int32_t>(n), pos == 0);
    }
    movie.dataEnded();
    movie.streamComplete(true);
    // The movie and context are locals, so then must not keep references to them after it returns.
    then(movie, context);
}

inline void loadAndPlay(const std::vector<uint8_t>& bytes, size_t chunk, bool scriptVM, MediaSettings media = {})
{
    loadThen(bytes, chunk, scriptVM, media, [](ScriptPlayer& movie, PlayerContext& context) { playAll(movie, context); });
}

} // namespace movie::fuzz
