// The tag table: which handler each tag code reaches, and the control tags that act on the
// timeline that reads them.
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"

namespace movie {

// Moves past a filter list: a count byte, then per filter its kind byte and record. A kind
// without a record is its byte alone, and a list ends at the end of its tag, as the filter
// list's reader reads it.
void skipFilterList(MovieStreamParser& parser)
{
    int count = parser.getByte();
    for (int i = 0; i < count && !parser.hasError(); i++) {
        // A count larger than the list stops here, before it can take bytes of the next tag as
        // filter kinds.
        if (parser.bytesLeftInTag() <= 0)
            break;
        switch (parser.getByte()) {
        case 0: // drop shadow
            parser.skipBytes(23);
            break;
        case 1: // blur
            parser.skipBytes(9);
            break;
        case 2: // glow
            parser.skipBytes(15);
            break;
        case 3: // bevel
            parser.skipBytes(27);
            break;
        case 4: // gradient glow
        case 7: // gradient bevel
            // The length depends on the colour count read first, at five bytes per colour: three
            // colours skip 34 bytes.
            parser.skipBytes(parser.getByte() * 5 + 19);
            break;
        case 5: { // convolution
            int columns = parser.getByte();
            int rows = parser.getByte();
            // Each matrix cell takes four bytes, so a 3 by 3 matrix skips 8 + 36 + 5 = 49 bytes
            // after the two size bytes.
            parser.skipBytes(8 + columns * rows * 4 + 5);
            break;
        }
        case 6: // colour matrix
            parser.skipBytes(80);
            break;
        default:
            break;
        }
    }
}

// Returns true for each code it claims, even when a condition makes it ignore the tag, and false
// for the rest. Its codes do not overlap those of handleControlTag.
bool ScriptThread::handleDefinitionTag(int code)
{
    switch (MovieTag(code)) {
    case MovieTag::End:
        // Only records that the end was seen; acting on the flag is left to the code that runs the
        // timeline.
        m_flags |= endReachedFlag;
        return true;
    case MovieTag::DefineShape:
    case MovieTag::DefineShape2:
    case MovieTag::DefineShape3:
    case MovieTag::DefineShape4:
        defineShape(code);
        return true;
    case MovieTag::FreeCharacter:
        freeCharacter();
        return true;
    case MovieTag::DefineBitsJpeg:
    case MovieTag::DefineBitsLossless:
    case MovieTag::DefineBitsJpeg2:
    case MovieTag::DefineBitsJpeg3:
    case MovieTag::DefineBitsLossless2:
    case MovieTag::DefineBitsJpeg4:
        defineBitmap(code);
        return true;
    case MovieTag::DefineButton:
    case MovieTag::DefineButton2:
        defineButton(code);
        return true;
    case MovieTag::JpegTables:
        readJpegTables();
        return true;
    case MovieTag::DefineFont:
        defineFont(code);
        return true;
    case MovieTag::DefineText:
    case MovieTag::DefineText2:
        defineText(code);
        return true;
    case MovieTag::DefineFontInfo:
    case MovieTag::DefineFontInfo2:
        defineFontInfo(code);
        return true;
    case MovieTag::DefineSound:
    case MovieTag::DefineLoadedSound:
        // The timeline passes its own parser here, while the sound read-ahead passes a private one
        // to the same method.
        defineSound(m_parser, code == MovieTag::DefineLoadedSound);
        return true;
    case MovieTag::DefineButtonSound:
    case MovieTag::DefineButtonColorTransform:
        attachButtonData(code);
        return true;
    case MovieTag::DefineEditText:
        defineEditText();
        return true;
    case MovieTag::DefineSprite:
        defineSprite();
        return true;
    case MovieTag::DefineMorphShape:
    case MovieTag::DefineMorphShape2:
        defineMorphShape(code);
        return true;
    case MovieTag::DefineFont2:
    case MovieTag::DefineFont3:
        defineFont2(code);
        return true;
    case MovieTag::Export:
        if (!m_movie->isScriptVM())
            defineExports();
        return true;
    case MovieTag::Import:
        // The older import tag counts only up to content version 7, whereas Import2 below has no
        // version limit.
        if (m_movie->contentVersion() <= 7)
            importAssets(code);
        return true;
    case MovieTag::Import2:
        importAssets(code);
        return true;
    case MovieTag::DefineVideoStream:
        defineVideoStream();
        return true;
    case MovieTag::DebugId:
        readDebugId();
        return true;
    case MovieTag::ScriptLimits:
        readScriptLimits();
        return true;
    case MovieTag::FileAttributes:
        readFileAttributes();
        return true;
    case MovieTag::DefineFontAlignZones:
        defineFontAlignZones();
        return true;
    case MovieTag::TextRenderingSettings:
        attachTextSettings();
        return true;
    case MovieTag::DefineScalingGrid:
        defineScalingGrid();
        return true;
    case MovieTag::PlaceBitmap:
        placeImage();
        return true;
    case MovieTag::DefineSceneAndFrameLabelData:
        if (!m_movie->isSecondaryContent())
            defineSceneData();
        return true;
    case MovieTag::DefineBinaryData:
        defineBinaryData();
        return true;
    case MovieTag::DefineFont4:
        defineFont4(code);
        return true;
    case MovieTag::EnableDebugger:
        enableDebugger();
        return true;
    case MovieTag::EnableTelemetry:
        enableTelemetry();
        return true;
    // These codes are claimed without any action, so the caller does not see them as unknown.
    case MovieTag::Reserved67:
    case MovieTag::Reserved68:
    case MovieTag::Reserved80:
    case MovieTag::Reserved81:
    case MovieTag::Reserved254:
        return true;
    default:
        return false;
    }
}

// Acts on the tags that change the timeline's state. A fast-forward still runs the display list
// tags and stream heads, so that the target frame is built correctly, but leaves out frame actions
// and sounds.
void ScriptThread::handleControlTag(int code)
{
    bool fastForward = m_flags & fastForwardFlag;
    bool streamPlaying = m_soundStream && m_soundStream->channelActive;
    switch (MovieTag(code)) {
    case MovieTag::ShowFrame:
        showFrame();
        break;
    case MovieTag::PlaceObject:
        placeObject();
        break;
    case MovieTag::RemoveObject:
    case MovieTag::RemoveObject2:
        removeObject(code);
        break;
    case MovieTag::SetBackgroundColor:
        // The stage's colour is the root movie's: a movie shown under a Loader keeps it.
        if (m_context->displayList && !m_rootParent)
            m_context->displayList->setBackgroundColor(0xFF000000 | m_parser.getColor(false));
        break;
    case MovieTag::DoAction:
        if (!fastForward && !m_movie->isScriptVM())
            doActions();
        break;
    case MovieTag::StartSound:
        // While the stream plays, the read-ahead has already queued this start. Only the due
        // entries of the queue are started then, since starting the sound from this tag as well
        // would play it twice.
        if (!fastForward && !streamPlaying)
            startSound(m_parser);
        else if (!fastForward)
            startDueStreamSounds();
        break;
    case MovieTag::SoundStreamHead:
    case MovieTag::SoundStreamHead2:
        readStreamHead();
        break;
    case MovieTag::SoundStreamBlock:
        // The first block outside a fast-forward opens the channel. After that the read-ahead
        // fetches the blocks and the timeline passes over them.
        if (!fastForward && !streamPlaying)
            streamBlock();
        break;
    case MovieTag::PlaceObject2:
        // Of the three versions only this one marks the movie as terminating on a parse error. For
        // versions 3 and 4 the placement is simply dropped inside placeObject2.
        placeObject2(2);
        if (m_parser.hasError())
            markTerminating();
        break;
    case MovieTag::FrameLabel:
        m_frameLabel = m_parser.getStringInPlace();
        break;
    case MovieTag::DoInitAction:
        if (!m_movie->isScriptVM())
            doInitAction();
        break;
    case MovieTag::VideoFrame:
        videoFrame();
        break;
    case MovieTag::SetTabIndex:
        setTabIndex();
        break;
    case MovieTag::PlaceObject3:
        placeObject2(3);
        break;
    case MovieTag::DoBytecode:
    case MovieTag::SymbolClass:
    case MovieTag::DoBytecode2:
        // Notes where the first bytecode or symbol tag stands and runs nothing yet. showFrame does
        // that once the frame's other tags have been handled; -1 means that none was noted.
        if (m_abcScanStart == -1 && !m_movie->isSecondaryContent())
            m_abcScanStart = m_parser.tagStart();
        break;
    case MovieTag::StartSound2:
        if (!fastForward && !streamPlaying && m_movie->isScriptVM())
            startSound2(m_parser);
        else if (!fastForward)
            startDueStreamSounds();
        break;
    case MovieTag::PlaceObject4:
        placeObject2(4);
        break;
    default:
        break;
    }
}

// Bytecode runs before the frame number rises, so it still sees the index of the frame that these
// tags belong to.
void ScriptThread::showFrame()
{
    if (m_abcScanStart != -1)
        runBytecodeBlocks();
    m_currentFrame++;
}

// The oldest placement form: character, depth and matrix are always present, and a colour
// transform follows only if bytes remain in the tag.
void ScriptThread::placeObject()
{
    uint16_t id = m_parser.getWord();
    // The depth is the only value read inside this call. The id must be taken in the statement
    // before it, because it comes first in the tag.
    PlaceRecord record = newPlaceRecord(nullptr, m_parser.getWord(), PlaceRecord::characterFlag | PlaceRecord::matrixFlag);
    m_parser.getMatrixInTag(record.matrix);
    if (m_parser.hasError()) {
        markTerminating();
        return;
    }
    if (m_parser.bytesLeftInTag() > 0) {
        m_parser.getColorTransformInTag(record.colorTransform, false);
        record.flags |= PlaceRecord::colorTransformFlag;
    }
    record.character = m_movie->findCharacter(id);
    if (!record.character || !m_context->displayList)
        return;
    m_context->displayList->placeObject(*this, m_rootObject, record);
}

// Reads the fields in the fixed order of the tag, each present only if its flag is set. A field
// must be read even if its value is of no interest, or all the later ones would be misread. An
// early return drops the whole placement.
void ScriptThread::placeObject2(int version)
{
    PlaceRecord record {};
    uint32_t flags = m_parser.getByte();
    // The second flag byte becomes bits 8 to 15: bytes 0x06 and 0x01 give 0x0106. Version 2 has no
    // such byte, so its upper flags are clear.
    if (version >= 3)
        flags |= static_cast<uint32_t>(m_parser.getByte()) << 8;
    record.flags = flags;
    record.depth = m_parser.getWord();
    // A character comes either by class name, looked up through the bytecode side, or by id. With
    // neither, the record keeps a null character, as when an object already on the list is only
    // moved.
    if ((flags & PlaceRecord::classNameFlag) && m_movie->isScriptVM()) {
        record.className = m_parser.getStringInPlace();
        if (!record.className || !m_context->bytecode)
            return;
        record.character = m_context->bytecode->findSymbolCharacter(*m_movie, record.className);
        if (!record.character)
            return;
        if ((flags & PlaceRecord::bitmapFlag) && record.character->type != CharacterType::Bitmap)
            return;
    } else if (flags & PlaceRecord::characterFlag) {
        record.character = m_movie->findCharacter(m_parser.getWord());
        if (!record.character)
            return;
        if ((flags & PlaceRecord::bitmapFlag) && record.character->type != CharacterType::Bitmap)
            return;
    }
    // Fields that are absent get neutral values from here on, such as an identity matrix and blend
    // mode 1. The flags stay in the record, so the display list can tell a given value from a
    // filled-in one.
    if (flags & PlaceRecord::matrixFlag)
        m_parser.getMatrixInTag(record.matrix);
    else
        record.matrix.setIdentity();
    if (flags & PlaceRecord::colorTransformFlag)
        m_parser.getColorTransformInTag(record.colorTransform, true);
    else
        record.colorTransform = ColorTransform::identity();
    record.ratio = (flags & PlaceRecord::ratioFlag) ? m_parser.getWord() : 0;
    if (flags & PlaceRecord::nameFlag)
        record.name = m_parser.getStringInPlace();
    record.clipDepth = (flags & PlaceRecord::clipDepthFlag) ? m_parser.getWord() : 0;
    if (flags & PlaceRecord::filtersFlag) {
        // The filter list is the filters' own to parse; it is handed over as bytes, measured
        // here so that the fields after it can be read.
        int32_t start = m_parser.pos();
        skipFilterList(m_parser);
        record.filters = m_parser.data() + start;
        record.filtersLength = m_parser.pos() - start;
    }
    record.blendMode = (flags & PlaceRecord::blendModeFlag) ? m_parser.getByte() : 1;
    record.cacheAsBitmap = (flags & PlaceRecord::cacheAsBitmapFlag) ? m_parser.getByte() : 0;
    record.visible = (flags & PlaceRecord::visibleFlag) ? m_parser.getByte() : 1;
    if (flags & PlaceRecord::opaqueBackgroundFlag) {
        // A colour with alpha takes four bytes, and a tag without them places nothing.
        if (m_parser.bytesLeftInTag() < 4)
            return;
        record.opaqueBackground = m_parser.getColor(true);
    }
    // Clip actions come last and take the rest of the tag. They are passed on as a pointer into
    // the movie's data with their file offset. Without them, the rest of a version 4 tag is its
    // metadata.
    if ((flags & PlaceRecord::clipActionsFlag) && !m_movie->isScriptVM()) {
        record.clipActions = m_parser.data() + m_parser.pos();
        record.clipActionsLength = m_parser.bytesLeftInTag();
        record.clipActionsFileOffset = m_movie->fileOffsetOf(m_parser.pos());
    } else if (version >= 4 && m_parser.bytesLeftInTag() > 0) {
        record.metaData = m_parser.data() + m_parser.pos();
        record.metaDataLength = m_parser.bytesLeftInTag();
    }
    record.contentVersion = m_movie->contentVersion();
    if (m_parser.hasError() || !m_context->displayList)
        return;
    // The move flag changes the object already at this depth; without it a new object is placed
    // there.
    if (flags & PlaceRecord::moveFlag)
        m_context->displayList->moveObject(*this, m_rootObject, record);
    else
        m_context->displayList->placeObject(*this, m_rootObject, record);
}

void ScriptThread::placeImage()
{
    SCharacter* bitmap = m_movie->findCharacter(m_parser.getWord());
    int32_t depth = m_parser.getWord();
    foundation::SRECT bounds;
    // The rectangle is not passed on, but reading it lets a tag that breaks off inside it fail the
    // error test below.
    m_parser.getRect(bounds);
    if (!bitmap || bitmap->type != CharacterType::Bitmap || m_parser.hasError() || !m_context->displayList)
        return;
    PlaceRecord record = newPlaceRecord(bitmap, depth, PlaceRecord::characterFlag | PlaceRecord::bitmapFlag);
    m_context->displayList->placeObject(*this, m_rootObject, record);
}

void ScriptThread::removeObject(int code)
{
    // The older form carries a character id before the depth. It is read only to get past it,
    // since removal goes by depth alone.
    if (code == MovieTag::RemoveObject)
        m_parser.getWord();
    int32_t depth = m_parser.getWord();
    if (m_parser.hasError())
        depth = 0;
    if (m_context->displayList)
        m_context->displayList->removeObjectAtDepth(*this, m_rootObject, depth);
}

// Hands the tag's bytes to the action sink without copying or running them here. The length stops
// at the tag's end, unlike that of an init-action block.
void ScriptThread::doActions()
{
    if (!m_context->actions)
        return;
    int32_t start = m_parser.pos();
    m_context->actions->pushActions(ActionSink::ListKind::Frame, *this, m_parser.data() + start,
        m_parser.tagEnd() - start, m_movie->fileOffsetOf(start));
}

void ScriptThread::doInitAction()
{
    SCharacter* sprite = m_movie->findCharacter(m_parser.getWord());
    // Bit 0 of the sprite's flags means that its init actions were already taken, so they are
    // pushed at most once, even if the timeline loops over the tag again.
    if (!sprite || sprite->type != CharacterType::Sprite || (sprite->typeData.spriteFlags & 1) || m_parser.hasError())
        return;
    // Set before the sink is looked for, so the block counts as taken even when there is no sink.
    sprite->typeData.spriteFlags |= 1;
    if (!m_context->actions)
        return;
    // An init-action block runs to the end of the loaded data, not to its tag's end.
    int32_t start = m_parser.pos();
    m_context->actions->pushActions(ActionSink::ListKind::Init, *this, m_parser.data() + start,
        m_movie->dataLength() - start, m_movie->fileOffsetOf(start));
}

void ScriptThread::setTabIndex()
{
    int32_t depth = m_parser.getWord();
    int32_t index = m_parser.getWord();
    if (!m_parser.hasError() && m_context->displayList)
        m_context->displayList->setTabIndex(m_rootObject, depth, index);
}

// Replaces the scene and label lists with those of this tag. If a record is broken, the movie is
// marked as terminating and the entries read before it stay in the lists.
void ScriptThread::defineSceneData()
{
    m_scenes.clear();
    m_sceneLabels.clear();
    uint32_t sceneCount = m_parser.getEncodedU32();
    // Each record takes at least two bytes: a larger count cannot be true.
    if (m_parser.hasError() || sceneCount > static_cast<uint32_t>(m_parser.bytesLeftInTag())) {
        markTerminating();
        return;
    }
    for (uint32_t i = 0; i < sceneCount; i++) {
        uint32_t offset = m_parser.getEncodedU32();
        const char* name = m_parser.getStringInPlace();
        if (m_parser.hasError() || !name) {
            markTerminating();
            return;
        }
        m_scenes.push_back({ offset, name, 0 });
    }
    for (size_t i = 0; i < m_scenes.size(); i++) {
        // A scene lasts until the next one begins, and the last until the end of the timeline.
        // With offsets 0 and 10 and 25 frames, the counts are 10 and 15. This needs a second pass
        // because the next offset must be known.
        uint32_t end = i + 1 < m_scenes.size() ? m_scenes[i + 1].frameOffset : static_cast<uint32_t>(m_frameCount);
        m_scenes[i].frameCount = end - m_scenes[i].frameOffset;
    }
    // The label table directly follows the scenes, so it can only be read after every scene record
    // has been.
    uint32_t labelCount = m_parser.getEncodedU32();
    if (m_parser.hasError() || labelCount > static_cast<uint32_t>(m_parser.bytesLeftInTag())) {
        markTerminating();
        return;
    }
    for (uint32_t i = 0; i < labelCount; i++) {
        uint32_t frame = m_parser.getEncodedU32();
        const char* name = m_parser.getStringInPlace();
        if (m_parser.hasError() || !name) {
            markTerminating();
            return;
        }
        m_sceneLabels.push_back({ frame, name });
    }
}

void ScriptThread::readScriptLimits()
{
    // A value that the tag is too short to hold is passed as 0. The timeout is multiplied by 1000
    // on the way: 15 in the tag arrives as 15000.
    int32_t recursion = m_parser.bytesLeftInTag() >= 2 ? m_parser.getWord() : 0;
    int32_t timeout = m_parser.bytesLeftInTag() >= 2 ? m_parser.getWord() : 0;
    if (m_context->player)
        m_context->player->setScriptLimits(recursion, timeout * 1000);
}

void ScriptThread::readFileAttributes()
{
    // Bits 14 and 15 ask the platform whether to hold the movie; this platform never does.
}

void ScriptThread::enableDebugger()
{
    // Noted before any other test, so the movie remembers the tag even when no debugger sink
    // exists.
    if (m_movie)
        m_movie->noteDebugTag();
    DebuggerSink* debugger = m_context ? m_context->debugger : nullptr;
    if (!debugger)
        return;
    // The player's decision is 2 until a first movie settles it, then 1 for a script VM movie or 0
    // for another.
    int vm = m_movie->isScriptVM() ? 1 : 0;
    // The first tag decides for the player; later ones count only from movies of the same kind.
    if (debugger->debuggerDecision() == 2)
        debugger->setDebuggerDecision(vm);
    else if (debugger->debuggerDecision() != vm)
        return;
    // The profiler hears that the movie asked for debugging, whether or not a debugger comes.
    if (m_context->player)
        m_context->player->writeTelemetryBoolean(".zkt.debug", true);
    m_parser.skipBytes(2);
    const char* digest = m_parser.getStringInPlace();
    // A string that ends beyond the tag has run into the data of the next one, so it is not used.
    if (!digest || m_parser.pos() > m_parser.tagEnd())
        return;
    // A request is passed on from the root movie's main timeline, or from any timeline once the
    // root movie is a script VM one.
    if ((isMainTimeline() && m_movie->isRoot()) || debugger->rootMovieIsScriptVM())
        debugger->requestDebugger(digest);
}

void ScriptThread::enableTelemetry()
{
    DebuggerSink* debugger = m_context ? m_context->debugger : nullptr;
    if (!debugger)
        return;
    if (!(isMainTimeline() && m_movie->isRoot())) {
        debugger->telemetryError("EnableTelemetry tag on child ZKT was ignored");
        return;
    }
    m_parser.skipBytes(2);
    int32_t rest = m_parser.bytesLeftInTag();
    // After two skipped bytes the tag holds either nothing or exactly 32 bytes, and any other
    // length is ignored. The sink receives null when nothing is there.
    if (m_parser.hasError() || (rest != 0 && rest != 32))
        return;
    debugger->enableDetailedMetrics(rest ? m_parser.data() + m_parser.pos() : nullptr);
}

void ScriptThread::readDebugId()
{
    // The debug tag is noted even if fewer than the 16 bytes of the id follow, in which case no id
    // is set.
    m_movie->noteDebugTag();
    if (m_parser.bytesLeftInTag() < 16)
        return;
    m_movie->setDebugId(m_parser.data() + m_parser.pos());
}

} // namespace movie
