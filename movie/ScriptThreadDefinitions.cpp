// Definition tags: each adds a character to the movie's dictionary or attaches data to one.
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"

namespace movie {

// The glyph offset table has one entry more than there are glyphs, and that last entry is the code
// table's offset from the body start. With 10 glyphs and 2-byte entries it sits at byte 20, so the
// body needs at least 22 bytes; flag 0x08 selects 4-byte entries. Returns -1 without a body or
// when the entry does not fit.
int32_t SCharacter::codeTableOffset() const
{
    bool wide = typeData.fontFlags & 0x08;
    int64_t entry = static_cast<int64_t>(typeData.glyphCount) * (wide ? 4 : 2);
    if (!data || entry + (wide ? 4 : 2) > dataLength)
        return -1;
    const uint8_t* p = data + entry;
    // A 4-byte offset with its top bit set comes out negative, so the callers' test for a value
    // below 0 covers it along with the -1.
    return wide ? static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24) : (p[0] | p[1] << 8);
}

// Consumes the 16-bit id that opens a definition tag and leaves the parser on the byte after it.
// The handlers drop the tag on null, which means a truncated id or that the movie gave no
// character.
SCharacter* ScriptThread::createCharacterForTag(CharacterType type)
{
    uint16_t id = m_parser.getWord();
    if (m_parser.hasError())
        return nullptr;
    SCharacter* character = m_movie->createCharacter(id);
    if (!character)
        return nullptr;
    character->type = type;
    character->tagCode = m_parser.tagCode();
    return character;
}

// The definition body: from start to the tag end.
void ScriptThread::setBody(SCharacter& character, int32_t start)
{
    // Records read from an earlier body are not this body's.
    character.buttonRecords.reset();
    // A header read past the tag end would give a negative length. Such a character stays in the
    // dictionary without a body, and the parser error is set.
    if (m_parser.tagEnd() < start || m_parser.hasError()) {
        m_parser.setError();
        character.data = nullptr;
        character.dataLength = 0;
        return;
    }
    // The body is a pointer into the movie's data, not a copy, so that data has to outlive the
    // character.
    character.data = m_parser.data() + start;
    character.dataLength = m_parser.tagEnd() - start;
    character.fileOffset = m_movie->fileOffsetOf(start);
}

void ScriptThread::defineShape(int code)
{
    SCharacter* shape = createCharacterForTag(CharacterType::Shape);
    if (!shape)
        return;
    m_parser.getRect(shape->bounds);
    // Older shape tags carry one rectangle, which then serves as the edge bounds too; DefineShape4
    // overwrites it with its own.
    shape->edgeBounds = shape->bounds;
    if (code == MovieTag::DefineShape4) {
        m_parser.getRect(shape->edgeBounds);
        shape->typeData.shapeFlags = m_parser.getByte();
    }
    setBody(*shape, m_parser.pos());
}

void ScriptThread::defineMorphShape(int code)
{
    SCharacter* morph = createCharacterForTag(CharacterType::MorphShape);
    if (!morph)
        return;
    // The rectangles are stored as start, end, start edge, end edge, so the reads must keep this
    // order. The first two double as edge bounds for the older tag.
    m_parser.getRect(morph->bounds);
    m_parser.getRect(morph->typeData.endBounds);
    morph->edgeBounds = morph->bounds;
    morph->typeData.endEdgeBounds = morph->typeData.endBounds;
    if (code == MovieTag::DefineMorphShape2) {
        m_parser.getRect(morph->edgeBounds);
        m_parser.getRect(morph->typeData.endEdgeBounds);
        morph->typeData.shapeFlags = m_parser.getByte();
    }
    setBody(*morph, m_parser.pos());
}

void ScriptThread::defineBitmap(int code)
{
    SCharacter* bitmap = createCharacterForTag(CharacterType::Bitmap);
    if (!bitmap)
        return;
    // The decoders read the definition from 8 bytes before the position after the id: the
    // first header byte of a tag written in the long form.
    int32_t afterId = m_parser.pos();
    // The 8 bytes are a 2-byte tag code, a 4-byte length and the 2-byte id. With the position
    // after the id at 100 and the tag end at 150, the record starts at 92 and is 58 bytes long. A
    // position below 8 would point before the data.
    if (afterId - 8 < 0 || m_parser.tagEnd() < afterId) {
        m_parser.setError();
        return;
    }
    bitmap->data = m_parser.data() + afterId - 8;
    bitmap->dataLength = m_parser.tagEnd() - afterId + 8;
    bitmap->fileOffset = m_movie->fileOffsetOf(afterId - 8);
    // FIXME: the bitmap object over the record comes with the bitmap subsystem.
}

void ScriptThread::defineButton(int code)
{
    SCharacter* button = createCharacterForTag(CharacterType::Button);
    if (!button)
        return;
    button->typeData.trackAsMenu = code == MovieTag::DefineButton2 ? m_parser.getByte() : 0;
    setBody(*button, m_parser.pos());
}

// Adds sound or colour-transform data to a button defined earlier. The first tag of each kind
// wins, and a tag for an unknown id or another character type is ignored.
void ScriptThread::attachButtonData(int code)
{
    SCharacter* button = m_movie->findCharacter(m_parser.getWord());
    if (!button || button->type != CharacterType::Button || m_parser.hasError())
        return;
    const uint8_t* data = m_parser.data() + m_parser.pos();
    int32_t length = m_parser.bytesLeftInTag();
    CharacterTypeData& typeData = button->typeData;
    if (code == MovieTag::DefineButtonSound && !typeData.buttonSounds) {
        typeData.buttonSounds = data;
        typeData.buttonSoundsLength = length;
    } else if (code == MovieTag::DefineButtonColorTransform && !typeData.buttonColorTransform) {
        typeData.buttonColorTransform = data;
        typeData.buttonColorTransformLength = length;
    }
}

void ScriptThread::defineSprite()
{
    SCharacter* sprite = createCharacterForTag(CharacterType::Sprite);
    if (!sprite)
        return;
    sprite->typeData.frameCount = m_parser.getWord();
    setBody(*sprite, m_parser.pos());
    // Copied after setBody, so a sprite whose body was refused gets length 0 here as well.
    sprite->typeData.spriteLength = sprite->dataLength;
    sprite->typeData.spriteFlags = 0;
}

void ScriptThread::defineText(int code)
{
    SCharacter* text = createCharacterForTag(CharacterType::Text);
    if (!text)
        return;
    m_parser.getRect(text->bounds);
    text->edgeBounds = text->bounds;
    setBody(*text, m_parser.pos());
}

void ScriptThread::defineEditText()
{
    SCharacter* text = createCharacterForTag(CharacterType::EditText);
    if (!text)
        return;
    m_parser.getRect(text->bounds);
    text->edgeBounds = text->bounds;
    setBody(*text, m_parser.pos());
    // Looks at bit 0 of the second flag byte, the outline-font flag, without moving the parser. A
    // body too short to hold it counts as text without outlines.
    bool outlines = m_parser.bytesLeftInTag() >= 2 && (m_parser.data()[m_parser.pos() + 1] & 0x01);
    if (!outlines && m_context->displayList)
        m_context->displayList->noteTextPresent();
}

void ScriptThread::defineVideoStream()
{
    SCharacter* video = createCharacterForTag(CharacterType::VideoStream);
    if (!video)
        return;
    CharacterTypeData& typeData = video->typeData;
    typeData.videoFrameCount = m_parser.getWord();
    uint16_t width = m_parser.getWord();
    uint16_t height = m_parser.getWord();
    typeData.videoFlags = m_parser.getByte() & ~1;
    typeData.codecId = m_parser.getByte();
    typeData.videoLastFrame = 0xFFFF;
    // The size is stored in pixels and bounds are in twips, 20 to a pixel: 320 by 240 becomes 6400
    // by 4800.
    video->bounds = { 0, width * 20, 0, height * 20 };
    video->edgeBounds = video->bounds;
    setBody(*video, m_parser.pos());
}

void ScriptThread::videoFrame()
{
    SCharacter* video = m_movie->findCharacter(m_parser.getWord());
    uint16_t frame = m_parser.getWord();
    // The frame count is tested for zero here because it is the divisor below. The error test
    // covers both words read above.
    if (!video || video->type != CharacterType::VideoStream || !video->typeData.videoFrameCount || m_parser.hasError())
        return;
    // Frame numbers wrap at the declared count: with 10 frames, number 12 lands in slot 2 and
    // replaces what was there.
    uint16_t index = static_cast<uint16_t>(frame % video->typeData.videoFrameCount);
    video->typeData.videoFrames[index] = { m_parser.data() + m_parser.pos(), m_parser.bytesLeftInTag() };
}

void ScriptThread::defineBinaryData()
{
    SCharacter* binary = createCharacterForTag(CharacterType::BinaryData);
    if (!binary)
        return;
    // Four reserved bytes lie between the id and the payload.
    m_parser.skipBytes(4);
    setBody(*binary, m_parser.pos());
}

void ScriptThread::defineScalingGrid()
{
    SCharacter* character = m_movie->findCharacter(m_parser.getWord());
    if (!character || m_parser.hasError())
        return;
    character->scalingGrid = m_parser.data() + m_parser.pos();
    character->scalingGridLength = m_parser.bytesLeftInTag();
}

void ScriptThread::readJpegTables()
{
    // FIXME: the JPEG decoder reads the tables once the image codecs are bound; the movie
    // keeps where they are.
    if (!m_movie->jpegTables())
        m_movie->setJpegTables(m_parser.data() + m_parser.pos(), m_parser.bytesLeftInTag());
}

void ScriptThread::defineExports()
{
    int count = m_parser.getWord();
    // The count comes from the data, so the loop also ends on a read error. The name is read
    // before the lookup, which keeps the parser in step when an id is unknown.
    for (int i = 0; i < count && !m_parser.hasError(); i++) {
        uint16_t id = m_parser.getWord();
        const char* name = m_parser.getStringInPlace();
        if (!name)
            break;
        SCharacter* character = m_movie->findCharacter(id);
        if (character)
            m_movie->setExport(name, character);
    }
}

// Finds or starts loading the movie that an import tag names, and records on the importing movie
// what it waits for. The tag's range is saved before any load starts.
void ScriptThread::importAssets(int code)
{
    ImportSink* imports = m_context->imports;
    if (!imports)
        return;
    // Imports nested 32 deep are refused: each may load a movie that imports again.
    int32_t& nesting = imports->importNesting();
    if (nesting >= 32)
        return;
    // The counter belongs to the sink and is shared by nested imports. Each path from here must
    // reach the decrement at the end, so a return added in between would use up a level for good.
    nesting++;
    int32_t bodyStart = m_parser.pos();
    const char* url = m_parser.getStringInPlace();
    if (url && *url && imports->allowsImport(*m_movie, url)) {
        m_movie->setImportUrl(url);
        m_movie->saveImportTag(code, bodyStart, m_parser.tagEnd());
        int32_t loaded = imports->findLoadedMovie(url);
        // A movie that is already loaded needs no request: its id is recorded and the imports are
        // reported ready at once.
        if (loaded != -1) {
            m_movie->setImportWaitId(loaded);
            m_movie->importsReady();
        } else if (code == MovieTag::Import) {
            // The older import tag has no bytes between the URL and the asset list. The newer one
            // has two: a zero in the first means no load is started, and the second is skipped.
            m_movie->setImportWaitId(imports->startImportLoad(*m_movie, url, false));
        } else if (m_parser.getByte()) {
            m_parser.skipBytes(1);
            m_movie->setImportWaitId(imports->startImportLoad(*m_movie, url, m_movie->isScriptVM()));
        }
        // The id is read back from the movie, where -1 means there is nothing to wait for, so this
        // one test serves all the branches above.
        if (m_movie->importWaitId() != -1)
            imports->deferActions(*this);
    }
    nesting--;
}

void ScriptThread::freeCharacter()
{
    uint16_t id = m_parser.getWord();
    if (!m_parser.hasError())
        m_movie->freeCharacter(id, false);
}

} // namespace movie
