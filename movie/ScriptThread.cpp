/*
 * Plays one timeline, either a movie's main one or a sprite's, by reading tags in order until the
 * wanted frame is reached. Control runs from advance or seekFrame through gotoFrame and
 * advanceToFrame down to doTag, whose result codes travel back up and decide between waiting,
 * looping and stopping. The place in the timeline is the parser position together with
 * m_currentFrame, so the two have to be moved together. Label searches walk the same data with a
 * reader of their own, and clip events can move the timeline to a labelled frame before they are
 * passed on.
 */
#include "movie/ScriptThread.h"
#include "shared/movieformat/MovieTags.h"

#include "movie/ScriptPlayer.h"

#include <cstring>
#include <strings.h>

namespace movie {

ScriptThread::ScriptThread(PlayerContext* context)
    : m_context(context)
{
    m_flags = seekingFlag;
    reset();
}

ScriptThread::~ScriptThread()
{
    if (m_soundStream && m_soundStream->channelActive && m_context && m_context->sound)
        m_context->sound->stopStream(*this);
    if (m_soundWatched && m_context && m_context->sound)
        m_context->sound->forgetTimeline(*this);
}

bool ScriptThread::isMainTimeline() const
{
    // ScriptPlayer is itself a ScriptThread, so the main timeline is the one whose movie is the
    // same object. A sprite's thread points at another object.
    return m_movie && static_cast<const ScriptThread*>(m_movie) == this;
}

bool ScriptThread::isTerminating() const
{
    return m_context && m_context->player && m_context->player->isTerminating();
}

void ScriptThread::markTerminating()
{
    if (m_context && m_context->player)
        m_context->player->setTerminating();
    m_status = playerTerminating;
}

void ScriptThread::reset()
{
    // Frames count from 0, and -1 means that no frame has been reached yet.
    m_currentFrame = -1;
    m_frameLabel = nullptr;
    m_flags &= ~(endReachedFlag | fastForwardFlag | seekingFlag);
    m_dataLength = 0;
    // The clip actions point into the movie's data, which goes with it.
    m_clipActions = {};
    m_parser.detach();
    SharedByteBuffer::ensure(m_parser.bufferHolder(), m_context ? m_context->memory : nullptr);
    if (m_soundStream) {
        if (m_soundStream->channelActive && m_context && m_context->sound)
            m_context->sound->stopStream(*this);
        m_soundStream->channelActive = false;
        m_soundStream->pendingStarts.clear();
    }
    m_frameCount = 0;
    m_status = 0;
    m_abcScanStart = -1;
    m_processedBytecodeTags.clear();
    m_scenes.clear();
    m_sceneLabels.clear();
    m_flags |= loopFlag | playingFlag | secondPlayFlag;
}

// The sprite's data must lie inside the movie's data, because its tags are read from the movie's
// buffer by offset.
void ScriptThread::attachSprite(ScriptPlayer& movie, const SCharacter& sprite)
{
    m_movie = &movie;
    // Positions count from the start of the movie's data, not the sprite's. A sprite 500 bytes in
    // with 120 bytes of tags gets start 500 and end 620, and m_dataLength becomes 620: it is an
    // end position, not a size.
    int32_t start = static_cast<int32_t>(sprite.data - movie.movieData());
    m_spriteEnd = start + sprite.dataLength;
    m_parser.attachBuffer(movie.parser(), start, m_spriteEnd);
    m_parser.setTagEnd(MovieStreamParser::noTagLimit);
    m_firstTagPos = start;
    m_dataLength = m_spriteEnd;
    m_frameCount = static_cast<int32_t>(sprite.typeData.frameCount);
    m_currentFrame = -1;
}

PlaceRecord ScriptThread::newPlaceRecord(SCharacter* character, int32_t depth, uint32_t flags) const
{
    PlaceRecord record {};
    record.flags = flags;
    record.character = character;
    record.depth = depth;
    record.matrix.setIdentity();
    record.colorTransform = ColorTransform::identity();
    record.visible = 1;
    record.blendMode = 1;
    record.contentVersion = m_movie ? m_movie->contentVersion() : 0;
    return record;
}

// Reads and handles a single tag. Every reason to hold back is checked before getTag, so a
// timeline that waits there has not consumed a tag and can try again later.
int ScriptThread::doTag()
{
    if (!m_movie || !m_context)
        return noMovie;
    if (m_flags & endReachedFlag)
        return timelineEnded;
    if (m_movie->holdFlag())
        return waitForData;
    bool ready = m_movie->importsReady();
    if (isTerminating()) {
        m_status = playerTerminating;
        return playerTerminating;
    }
    if (!ready && !m_movie->isStreamingSoundLoad()) {
        // Only a stopped timeline is flagged, so that advanceToFrame notes the frame it was
        // heading for; a playing one asks again on its next advance.
        if (!(m_flags & playingFlag))
            m_flags |= waitingForDataFlag;
        return waitForData;
    }
    int code = m_parser.getTag(m_dataLength);
    if (code == MovieStreamParser::tagCorrupt) {
        markTerminating();
        return corruptTag;
    }
    if (code == MovieStreamParser::tagIncomplete) {
        int kind = m_movie->dataKind();
        bool image = kind == DataJpeg || kind == DataPng || kind == DataGif || kind == DataJpegXr || kind == DataZrp;
        // makeImageMovie writes nothing after tag 1, so running out of data there is the normal
        // end and waiting would never finish. With m_frameCount 1, frame 0 gives 1 - 0 = 1 and
        // ends, while -1 gives 2 and still waits.
        if ((m_flags & playingFlag) && m_movie->isScriptVM() && image && m_frameCount - m_currentFrame < 2)
            return timelineEnded;
        if (!(m_flags & playingFlag))
            m_flags |= waitingForDataFlag;
        return waitForData;
    }
    // The end is noted before any handler runs, since handlers read from the same parser; setPos
    // then continues at the next tag however much of this one was read.
    int32_t tagEnd = m_parser.tagEnd();
    bool handled = handleDefinitionTag(code);
    bool collectOnly = m_movie->executeAtCompletion() && !m_movie->isStreamingSoundLoad();
    if (!handled && collectOnly && (code == MovieTag::DoBytecode || code == MovieTag::SymbolClass || code == MovieTag::DoBytecode2)) {
        // The first of these three tags only marks where the scan starts, even if it is
        // SymbolClass. A SymbolClass met while a start is marked runs the blocks.
        if (m_abcScanStart == -1)
            m_abcScanStart = m_parser.tagStart();
        else if (code == MovieTag::SymbolClass)
            runBytecodeBlocks();
    }
    // While a movie is only being collected, its main timeline passes over control tags; sprite
    // timelines still handle theirs.
    if (!handled && !(collectOnly && isMainTimeline()))
        handleControlTag(code);
    m_parser.setPos(tagEnd);
    // A read error ends the whole player, not just this timeline.
    if (m_parser.hasError())
        markTerminating();
    if (isTerminating()) {
        m_status = playerTerminating;
        return playerTerminating;
    }
    return m_status;
}

// Does nothing when the frame is already reached or passed. The loop relies on tag handling to
// raise m_currentFrame, and any result but continueTags ends it early.
int ScriptThread::advanceToFrame(int32_t frame)
{
    if (isTerminating()) {
        m_status = playerTerminating;
        return playerTerminating;
    }
    int result = continueTags;
    while (m_currentFrame < frame) {
        result = doTag();
        if (result != continueTags)
            break;
    }
    if (result == waitForData && (m_flags & waitingForDataFlag))
        m_pendingFrame = frame;
    return result;
}

// With fromStart false it plays on from the current frame; with true it may go backwards, and runs
// the frames in between as a fast forward.
int ScriptThread::gotoFrame(int32_t frame, bool fromStart)
{
    // A nonzero status blocks all further movement until reset clears it.
    if (m_status)
        return m_status;
    if (!m_movie || !m_context)
        return noMovie;
    if (isTerminating()) {
        m_status = playerTerminating;
        return playerTerminating;
    }
    if (!m_movie->frameHeaderRead() || m_movie->loadError() != LoadError::None)
        return waitForData;
    bool streaming = m_movie->isStreamingSoundLoad();
    if (isMainTimeline() && m_movie->executeAtCompletion() && !streaming)
        return continueTags;
    if (m_flags & frozenFlag)
        return continueTags;
    DisplayListSink* displayList = m_context->displayList;
    // A timeline without a display list (a movie only being loaded) plays without a root node.
    if (!m_rootObject && displayList) {
        SCharacter* root = m_movie->findCharacter(timelineRootId);
        if (!root && !m_movie->findCharacterRecord(timelineRootId)) {
            root = m_movie->createCharacter(timelineRootId);
            root->type = CharacterType::TimelineRoot;
            root->tagCode = 255;
        }
        PlaceRecord record = newPlaceRecord(root, m_layer, PlaceRecord::characterFlag);
        m_rootObject = displayList->placeObject(*this, m_rootParent, record);
        if (!m_rootObject)
            return noRootNode;
        m_flags |= rootCreatedFlag;
    }
    if (!fromStart)
        return advanceToFrame(frame);
    // Tags can only be run forwards, so going back means replaying from the first tag. From frame
    // 9 to 4, the position returns to -1, frames 0 to 3 run with fastForwardFlag and frame 4 runs
    // without it.
    bool rewind = frame < m_currentFrame;
    if (rewind) {
        m_parser.setPos(m_firstTagPos);
        m_currentFrame = -1;
        m_frameLabel = nullptr;
        // Left set, this flag would make doTag report timelineEnded before reading a tag.
        m_flags &= ~endReachedFlag;
        if (displayList)
            displayList->beginRebuild(m_rootObject);
    }
    m_flags |= fastForwardFlag | seekingFlag;
    // For frame 0 the target is -1 and nothing runs here. The result is dropped, as the next call
    // carries on from wherever this one stopped and supplies the result returned.
    advanceToFrame(frame - 1);
    m_flags &= ~fastForwardFlag;
    int result = advanceToFrame(frame);
    // Closes the rebuild even if the target was not reached, so each beginRebuild here is paired.
    if (rewind && displayList)
        displayList->finishRebuild(m_rootObject);
    return result;
}

void ScriptThread::play(bool rewind)
{
    m_flags |= seekingFlag;
    // A non-looping timeline of 10 frames standing on frame 9 starts over. The seek comes before
    // the flags are set because seekFrame stops the timeline.
    if (!(m_flags & loopFlag) && rewind && m_currentFrame >= m_frameCount - 1)
        seekFrame(0);
    m_flags |= playingFlag | secondPlayFlag;
}

void ScriptThread::stop()
{
    m_flags &= ~(playingFlag | secondPlayFlag);
    if (m_soundStream && m_soundStream->channelActive && m_context && m_context->sound) {
        m_context->sound->stopStream(*this);
        m_soundStream->channelActive = false;
        m_soundStream->pendingStarts.clear();
    }
}

// Leaves the timeline stopped on the target; negative frames become 0.
void ScriptThread::seekFrame(int32_t frame)
{
    stop();
    gotoFrame(frame > 0 ? frame : 0, true);
}

void ScriptThread::advance(int32_t count)
{
    // The flag skips a single advance and is used up by it.
    if (m_flags & skipAdvanceFlag) {
        m_flags &= ~skipAdvanceFlag;
        return;
    }
    if (m_flags & frozenFlag)
        return;
    // Stopped timelines get this event too. The playing flag is tested only afterwards, since
    // handling the event can stop the timeline.
    dispatchClipEvent(EnterFrameEvent);
    if (!(m_flags & playingFlag))
        return;
    int32_t target = m_currentFrame + count;
    // The limit is framesLoaded itself: if that is 10 and the current frame is 9, target 10
    // passes, so reading goes on and can meet the end.
    if (isMainTimeline() && target > m_movie->framesLoaded())
        target = m_movie->framesLoaded();
    int result = gotoFrame(target, false);
    if (result == waitForData)
        return;
    if (result < 0) {
        stop();
        return;
    }
    if (result == timelineEnded) {
        // A timeline that ends on frame 0 stops instead of replaying its only frame forever. The
        // sound is halted here without calling stop, which would clear playingFlag and end the
        // loop after one pass.
        if ((m_flags & loopFlag) && m_currentFrame != 0) {
            if (m_soundStream && m_soundStream->channelActive && m_context->sound) {
                m_context->sound->stopStream(*this);
                m_soundStream->channelActive = false;
                m_soundStream->pendingStarts.clear();
            }
            gotoFrame(0, true);
            return;
        }
        stop();
    }
}

// Searches in one of two ways: with wantLabel it returns the first frame from frame onwards that
// bears the label, otherwise it fetches the first label of exactly that frame. Both give -1 when
// nothing is found, and textOut is written only in the second way. m_parser keeps its position.
int32_t ScriptThread::scanLabels(const char* label, int32_t frame, bool wantLabel, bool caseSensitive,
    const char** textOut)
{
    MovieStreamParser reader;
    reader.attachBuffer(m_parser, m_firstTagPos, -1);
    int32_t current = 0;
    for (;;) {
        int code = reader.getTag(m_dataLength);
        if (code == MovieStreamParser::tagIncomplete || code == MovieTag::End)
            return -1;
        if (code == MovieStreamParser::tagCorrupt) {
            markTerminating();
            return -1;
        }
        int32_t end = reader.tagEnd();
        // A label belongs to the frame whose number equals the ShowFrame tags before it: after two
        // of them, it names frame 2.
        if (code == MovieTag::ShowFrame)
            current++;
        if (code == MovieTag::FrameLabel && current >= frame) {
            const char* text = reader.getStringInPlace();
            if (text && !wantLabel && current == frame) {
                *textOut = text;
                return current;
            }
            if (text && wantLabel && (caseSensitive ? !strcmp(text, label) : !strcasecmp(text, label)))
                return current;
        }
        if (!wantLabel && current > frame)
            return -1;
        // A label that could not be read must not spoil the tags after it.
        reader.clearError();
        reader.setPos(end);
    }
}

int32_t ScriptThread::findFrameLabel(const char* label, int32_t fromFrame, bool caseSensitive)
{
    return scanLabels(label, fromFrame, true, caseSensitive, nullptr);
}

// Null when the frame has no label.
const char* ScriptThread::getFrameLabel(int32_t frame)
{
    const char* text = nullptr;
    scanLabels(nullptr, frame, false, false, &text);
    return text;
}

// Lists labels in data order, keeping several on one frame, and returns what it has when the data
// runs out.
std::vector<FrameLabelRecord> ScriptThread::frameLabels()
{
    std::vector<FrameLabelRecord> labels;
    MovieStreamParser reader;
    reader.attachBuffer(m_parser, m_firstTagPos, -1);
    uint32_t current = 0;
    for (;;) {
        int code = reader.getTag(m_dataLength);
        if (code == MovieStreamParser::tagIncomplete || code == MovieTag::End)
            return labels;
        // A corrupt tag stops the player, as every scan of the tags does.
        if (code == MovieStreamParser::tagCorrupt) {
            markTerminating();
            return labels;
        }
        int32_t end = reader.tagEnd();
        if (code == MovieTag::ShowFrame)
            current++;
        if (code == MovieTag::FrameLabel) {
            if (const char* text = reader.getStringInPlace())
                labels.push_back({ current, text });
        }
        reader.setPos(end);
    }
}

} // namespace movie

namespace movie {

namespace {

// The frame label a button event moves a clip to; null for other events.
const char* buttonFrameLabel(uint32_t event, bool buttonState)
{
    switch (event) {
    case ScriptThread::PressEvent:
    case ScriptThread::DragOverEvent:
        return "_down";
    case ScriptThread::ReleaseEvent:
    case ScriptThread::RollOverEvent:
        return "_over";
    case ScriptThread::ReleaseOutsideEvent:
    case ScriptThread::RollOutEvent:
        return "_up";
    case ScriptThread::DragOutEvent:
        // The only event whose label depends on buttonState.
        return buttonState ? "_up" : "_over";
    default:
        return nullptr;
    }
}

// Gives the bit number of a single event, so 8 gives 3. Zero, a combination of bits or a bit above
// 21 gives -1.
int eventIndex(uint32_t event)
{
    for (int index = 0; index < 22; index++) {
        if (event == 1u << index)
            return index;
    }
    return -1;
}

} // namespace

bool ScriptThread::dispatchClipEvent(uint32_t event, bool buttonState)
{
    // Script VM movies let only load and data events through.
    if (m_movie && m_movie->isScriptVM() && !(event & (LoadEvent | DataEvent)))
        return false;
    // Entering a frame clears the record, so every other event can be dispatched once between two
    // of these.
    if (event == EnterFrameEvent)
        m_eventsThisFrame = 0;
    if (m_eventsThisFrame & event)
        return false;
    // Recorded before the seek and the dispatch, so the same event raised again from inside them
    // is turned away.
    m_eventsThisFrame |= event;
    int index = eventIndex(event);
    if (index >= 0 && m_movie && m_movie->contentVersion() >= 6) {
        if (const char* label = buttonFrameLabel(event, buttonState)) {
            int32_t frame = findFrameLabel(label, 0, false);
            // The clip stays stopped on the label's frame, and this happens even when no event
            // sink is set.
            if (frame >= 0)
                seekFrame(frame);
        }
    }
    if (!m_context || !m_context->clipEvents)
        return false;
    return m_context->clipEvents->dispatchClipEvent(*this, event, index);
}

SCharacter* ScriptThread::findExportedCharacter(const std::string& name) const
{
    SCharacter* character = m_movie ? m_movie->findExport(name) : nullptr;
    // The timeline's own movie takes precedence; m_nextMovie is asked only when it is a different
    // movie.
    if (!character && m_nextMovie && m_nextMovie != m_movie)
        character = m_nextMovie->findExport(name);
    return character;
}

SCharacter* ScriptThread::findFont(const std::string& name, int style, bool byNameAndStyle, bool fallback) const
{
    // The fallback setting already applies to this first search, so a substitute found here is
    // taken before m_nextMovie is asked.
    SCharacter* font = m_movie ? m_movie->findFontWithFallback(name, style, byNameAndStyle, fallback) : nullptr;
    if (!font && m_nextMovie && m_nextMovie != m_movie)
        font = m_nextMovie->findFontWithFallback(name, style, byNameAndStyle, fallback);
    return font;
}

} // namespace movie
