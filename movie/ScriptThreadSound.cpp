// Sound tags and the streaming sound of a timeline.
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"

namespace movie {

// Creates the state on first use, so callers here need no null test. streamBlock and
// startDueStreamSounds look at m_soundStream itself instead, so that a timeline without a sound
// stream does not gain a state from them.
SoundStreamState& ScriptThread::getSoundStream()
{
    if (!m_soundStream)
        m_soundStream = std::make_unique<SoundStreamState>();
    return *m_soundStream;
}

// Reached both from the timeline's own tag pass and from streamReadAhead with its private reader,
// so the same tag may be read twice. The first definition of an id stands and a later one returns
// early.
void ScriptThread::defineSound(MovieStreamParser& parser, bool fromFile)
{
    uint16_t id = parser.getWord();
    if (parser.hasError() || m_movie->findCharacterRecord(id))
        return;
    uint8_t flags = parser.getByte();
    uint32_t samples = parser.getDWord();
    // The format is the upper four bits of the flags byte: 0x2F gives 2. It is checked before the
    // character is created, so an unplayed format leaves the id undefined.
    int format = flags >> 4;
    // Formats 9 and 10, and any above 11, are not played.
    if (format > 11 || format == 9 || format == 10 || parser.hasError())
        return;
    SCharacter* sound = m_movie->createCharacter(id);
    sound->type = CharacterType::Sound;
    sound->tagCode = parser.tagCode();
    SoundDescriptor& descriptor = sound->typeData.sound;
    descriptor.formatFlags = flags;
    descriptor.sampleCount = samples;
    // Format 2 puts a signed seek count ahead of its data. It must be read before the start
    // position is taken, or its two bytes would count as sound.
    if (format == 2)
        descriptor.seekSamples = parser.getSWord();
    int32_t start = parser.pos();
    if (parser.tagEnd() < start || parser.hasError()) {
        markTerminating();
        return;
    }
    // The character points into the parser's buffer and owns no copy, so that buffer must outlive
    // the sound.
    sound->data = parser.data() + start;
    sound->dataLength = parser.tagEnd() - start;
    sound->fileOffset = m_movie->fileOffsetOf(start);
    descriptor.samples = sound->data;
    descriptor.samplesLength = sound->dataLength;
    descriptor.movieBase = parser.data();
    descriptor.fromFile = fromFile;
}

void ScriptThread::startSound(MovieStreamParser& parser)
{
    // The id and the sound record are both read before any test, so that the error check covers
    // the whole tag.
    SCharacter* sound = m_movie->findCharacter(parser.getWord());
    SoundInfo info;
    parser.getSoundInfo(&info);
    if (!sound || sound->type != CharacterType::Sound || parser.hasError() || !m_context->sound || m_movie->isMuted())
        return;
    m_context->sound->startSound(*this, *sound, &info);
}

void ScriptThread::startSoundFromScript(uint16_t id, int32_t loops, double offsetSeconds)
{
    SCharacter* sound = m_movie ? m_movie->findCharacter(id) : nullptr;
    if (!sound || sound->type != CharacterType::Sound || !m_context->sound || m_movie->isMuted())
        return;
    SoundInfo info {};
    // NaN and negative offsets start at the beginning; a huge one saturates.
    if (offsetSeconds > 0) {
        // Bit 0 marks the in point as given and bit 2, set below, the loop count. A field whose
        // flag is clear stays zero from the initialiser.
        info.fieldFlags |= 1;
        // The in point counts 44.1 kHz samples: 1.5 seconds gives 66150. The range is tested first
        // because converting a double too large for the integer type is undefined.
        info.inPoint = offsetSeconds * 44100 >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(offsetSeconds * 44100);
    }
    if (loops > 0) {
        info.fieldFlags |= 4;
        // The field has 16 bits. Clamping makes 70000 loops 65535, where a plain cast would leave
        // 4464.
        info.loopCount = static_cast<uint16_t>(loops > 0xFFFF ? 0xFFFF : loops);
    }
    m_context->sound->startSound(*this, *sound, &info);
}

// Like startSound, but the tag names its sound by class, so it needs the bytecode side to find the
// character.
void ScriptThread::startSound2(MovieStreamParser& parser)
{
    const char* className = parser.getStringInPlace();
    SoundInfo info;
    parser.getSoundInfo(&info);
    if (!className || parser.hasError() || !m_context->bytecode || !m_context->sound)
        return;
    SCharacter* sound = m_context->bytecode->findSymbolCharacter(*m_movie, className);
    if (sound && sound->type == CharacterType::Sound && !m_movie->isMuted())
        m_context->sound->startSound(*this, *sound, &info);
}

void ScriptThread::readStreamHead()
{
    SoundStreamState& state = getSoundStream();
    state.playbackFormat = m_parser.getByte();
    SoundDescriptor& stream = state.stream;
    // A new head drops everything kept from the previous one, including the sample pointer of its
    // last block.
    stream = {};
    stream.formatFlags = m_parser.getByte();
    stream.samplesPerBlock = m_parser.getWord();
    if (m_movie->isStreamingSoundLoad()) {
        stream.streamingLoad = 1;
        // With zero samples per frame, startStreamChannel works out a start of 0 whatever the
        // current frame is.
        stream.samplesPerFrame = 0;
    } else {
        stream.samplesPerFrame = stream.samplesPerBlock;
    }
    if (stream.format() == 2)
        stream.seekSamples = m_parser.getSWord();
}

// Only starts the channel. The block's bytes are taken by streamReadAhead, which passes them to
// feedStreamBlock, so blocks met while the channel plays need nothing here.
void ScriptThread::streamBlock()
{
    SoundStreamState* state = m_soundStream.get();
    if (!state || state->channelActive)
        return;
    startStreamChannel();
}

void ScriptThread::startStreamChannel()
{
    SoundStreamState& state = getSoundStream();
    if (!(m_flags & playingFlag) || !m_context->sound || state.stream.format() > 6)
        return;
    // Rate codes 0 to 3 (5.5 to 44 kHz) in 44.1 kHz samples.
    int shift = 3 - state.stream.rateCode();
    // With rate code 2 the shift is 1, so frame 10 at 1837 samples per frame starts at 10 * 3674 =
    // 36740.
    int32_t start = m_currentFrame > 0 ? m_currentFrame * (state.stream.samplesPerFrame << shift) : 0;
    state.ended = 0;
    state.streamFrame = m_currentFrame;
    state.pendingStarts.clear();
    // The read-ahead starts at the block's own tag, whichever header form it has.
    state.readPos = m_parser.tagStart();
    // The stream counts as playing while it starts, so that the first blocks read ahead reach it.
    state.channelActive = true;
    // The result replaces the provisional true. After a failed start the channel is inactive
    // again, and the next block tag on the timeline may try once more.
    state.channelActive = m_context->sound->startStream(*this, state.stream, start);
}

void ScriptThread::feedStreamBlock(MovieStreamParser& parser)
{
    SoundStreamState& state = getSoundStream();
    SoundDescriptor& stream = state.stream;
    int format = stream.format();
    int32_t length = parser.bytesLeftInTag();
    if (format >= 4 && format <= 6) {
        // These formats hold four samples in each byte: a block of 512 bytes has 2048 samples.
        stream.blockSampleCount = length * 4;
    } else if (format == 2) {
        state.mp3BlockSamples = parser.getWord();
        state.mp3SeekSamples = parser.getSWord();
        state.blockIsMp3 = true;
        stream.blockSampleCount = state.mp3BlockSamples;
        // Must follow the count set above, since it may lower it, and precede the hand-over to the
        // sound output.
        applyStreamSeek();
    } else {
        stream.blockSampleCount = stream.samplesPerBlock;
    }
    stream.samples = parser.data() + parser.pos();
    stream.samplesLength = parser.bytesLeftInTag();
    // The skip count belongs to this block alone and is cleared afterwards even when no channel
    // took it.
    if (state.channelActive && m_context->sound)
        m_context->sound->streamBlock(*this, stream, state.skipSamples);
    state.skipSamples = 0;
}

// Decides how many samples of an MP3 block to drop after a seek. With a seek pending, a block of
// 1152 samples and a seek count of 200, it skips 200 and leaves 952.
void ScriptThread::applyStreamSeek()
{
    SoundStreamState& state = getSoundStream();
    // Runs at most once, as the flag is cleared first. The seek becomes pending only for a block
    // with no samples and a negative seek count.
    while (m_flags & seekingFlag) {
        m_flags &= ~seekingFlag;
        if (state.mp3BlockSamples > 0 || (state.mp3BlockSamples == 0 && state.mp3SeekSamples == 0) || state.mp3SeekSamples >= 0)
            break;
        m_flags |= seekPendingFlag;
    }
    if ((m_flags & seekPendingFlag) && state.mp3BlockSamples > 0) {
        m_flags &= ~seekPendingFlag;
        state.skipSamples = state.mp3SeekSamples;
        state.mp3BlockSamples -= state.mp3SeekSamples;
        state.stream.blockSampleCount = state.mp3BlockSamples;
    }
    if (state.mp3SeekSamples < 0)
        m_flags |= seekPendingFlag;
}

// Reads tags ahead of the timeline up to the next frame or end tag and returns true there. False
// means that it must wait for data, that the stream has ended, or that a tag was corrupt.
bool ScriptThread::streamReadAhead()
{
    SoundStreamState& state = getSoundStream();
    if (state.ended)
        return false;
    bool streamingLoad = m_movie->isStreamingSoundLoad();
    double buffered = m_context->sound ? m_context->sound->streamBufferMillis() : 5000.0;
    if (streamingLoad) {
        // A sound loaded as a stream reads on a buffer time after its first frame came or after
        // it last ran out of data, so that the data gathers meanwhile; once all of it has come
        // there is nothing to wait for.
        int64_t now = m_context->sound ? m_context->sound->clockMillis() : -1;
        int64_t stopped = m_movie->streamStopStamp();
        if (!m_movie->allDataArrived() && stopped >= 0 && now >= 0 && now - stopped < buffered)
            return false;
        state.waitingForFrames = 0;
    } else if (state.waitingForFrames) {
        double interval = m_movie->frameInterval();
        // The buffer time becomes whole frames, rounded: 5000 ms at 100 ms per frame asks for 50
        // frames beyond the stream's position.
        int32_t frames = interval > 0 ? static_cast<int32_t>(buffered / interval + 0.5) : 100;
        if (!m_movie->allDataArrived() && m_movie->framesLoaded() < state.streamFrame + frames)
            return false;
        state.waitingForFrames = 0;
    }
    // Works on a copy, so the timeline's own parser keeps its place.
    MovieStreamParser reader(m_parser);
    reader.setPos(state.readPos);
    reader.clearError();
    for (;;) {
        int32_t tagStart = reader.pos();
        int code = reader.getTag(m_dataLength);
        // readPos still points at the start of this tag, so the next call reads it again once more
        // data has come.
        if (code == MovieStreamParser::tagIncomplete)
            break;
        if (code == MovieStreamParser::tagCorrupt) {
            markTerminating();
            return false;
        }
        int32_t end = reader.tagEnd();
        state.readPos = end;
        switch (MovieTag(code)) {
        case MovieTag::End:
            state.ended = 1;
            return true;
        case MovieTag::ShowFrame:
            state.streamFrame++;
            return true;
        case MovieTag::DefineSound:
        case MovieTag::DefineLoadedSound:
            // The sound may be needed before the timeline gets to its definition, so it is defined
            // here. The timeline's later pass finds the id taken.
            defineSound(reader, code == MovieTag::DefineLoadedSound);
            break;
        case MovieTag::StartSound:
        case MovieTag::StartSound2:
            // Started when the timeline reaches the frame, which the timeline itself skips.
            state.pendingStarts.emplace_back(state.streamFrame, tagStart);
            startDueStreamSounds();
            break;
        case MovieTag::SoundStreamBlock:
            feedStreamBlock(reader);
            break;
        default:
            break;
        }
        reader.clearError();
        reader.setPos(end);
    }
    // The movie made of a sound loaded as a stream has no end tag: its sound ends with its data.
    if (streamingLoad && m_movie->allDataArrived()) {
        state.ended = 1;
        return true;
    }
    if (streamingLoad && m_context->sound)
        m_movie->setStreamStopStamp(m_context->sound->clockMillis());
    state.waitingForFrames = 1;
    return m_movie->allDataArrived();
}

// Starts are queued in frame order, as streamFrame only rises while a channel runs and the list is
// emptied when one starts. Testing the front entry is therefore enough.
void ScriptThread::startDueStreamSounds()
{
    if (!m_soundStream)
        return;
    std::vector<std::pair<int32_t, int32_t>>& pending = m_soundStream->pendingStarts;
    while (!pending.empty() && pending.front().first <= m_currentFrame) {
        int32_t tagStart = pending.front().second;
        pending.erase(pending.begin());
        MovieStreamParser reader(m_parser);
        reader.setPos(tagStart);
        reader.clearError();
        // Only the tag's position was queued, so its header is read again to learn the code and
        // set the tag's end.
        int code = reader.getTag(m_dataLength);
        if (code == int(MovieTag::StartSound))
            startSound(reader);
        else if (code == int(MovieTag::StartSound2) && m_movie->isScriptVM())
            startSound2(reader);
    }
}

} // namespace movie
