// Import resolution: the ids a movie imports by name from another movie become aliases of that
// movie's characters once it has loaded.
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"

#include <algorithm>

namespace movie {

namespace {

// Imported movies may import in turn: the search for a name follows them this deep.
constexpr int maxImportDepth = 32;
constexpr int mixedScriptKindsError = 2125;

} // namespace

void ScriptPlayer::saveImportTag(int code, int32_t bodyStart, int32_t bodyEnd)
{
    m_importTagCode = code;
    m_importTagStart = bodyStart;
    m_importTagEnd = bodyEnd;
}

SCharacter* ScriptPlayer::findExport(const std::string& name) const
{
    return findExportIn(name, 0);
}

SCharacter* ScriptPlayer::findExportIn(const std::string& name, int depth) const
{
    auto found = m_exports.find(name);
    if (found != m_exports.end())
        return found->second;
    if (depth >= maxImportDepth)
        return nullptr;
    for (ScriptPlayer* imported : m_imports) {
        if (imported == this)
            continue;
        if (SCharacter* character = imported->findExportIn(name, depth + 1))
            return character;
    }
    return nullptr;
}

void ScriptPlayer::resolveImports(ScriptPlayer* exporter, bool readList)
{
    ImportSink* imports = m_context ? m_context->imports : nullptr;
    if (exporter && exporter->isScriptVM() != isScriptVM()) {
        if (imports)
            imports->importSecurityError(*this, *exporter, mixedScriptKindsError);
        return;
    }
    if (!isScriptVM()) {
        if (imports)
            imports->releaseActions(*this);
        if (readList && exporter && m_importTagCode != -1)
            readImportList(*exporter);
    }
    m_importTagCode = -1;
    m_importTagStart = m_importTagEnd = 0;
}

void ScriptPlayer::readImportList(ScriptPlayer& exporter)
{
    if (m_importTagStart < 0 || m_importTagEnd > m_dataLength || m_importTagStart > m_importTagEnd) {
        markTerminating();
        return;
    }
    MovieStreamParser reader;
    reader.attachBuffer(m_parser, m_importTagStart, m_importTagEnd);
    reader.getStringInPlace();
    if (m_contentVersion >= 8)
        reader.skipBytes(2);
    int count = reader.getWord();
    // The parser stops at the buffer's end only: a list that runs past its tag is an error too.
    bool listEnded = reader.pos() > m_importTagEnd;
    for (int i = 0; i < count && !reader.hasError() && !listEnded; i++) {
        uint16_t id = reader.getWord();
        const char* name = reader.getStringInPlace();
        listEnded = reader.pos() > m_importTagEnd;
        if (reader.hasError() || !name || listEnded)
            break;
        // A character the movie defines itself is never replaced by an import.
        SCharacter* existing = findCharacterRecord(id);
        if (existing && existing->type != CharacterType::ImportAlias)
            continue;
        SCharacter* found = exporter.findExport(name);
        if (!found || !found->owner)
            continue;
        SCharacter* alias = existing ? existing : createCharacter(id);
        if (!alias)
            continue;
        alias->type = CharacterType::ImportAlias;
        alias->aliasTarget = found;
        alias->tagCode = uint16_t(m_importTagCode);
        if (m_contentVersion <= 5)
            continue;
        if (std::find(m_imports.begin(), m_imports.end(), &exporter) == m_imports.end()) {
            queueInitActions(exporter);
            m_imports.push_back(&exporter);
        }
        setExport(name, alias);
    }
    if (reader.hasError() || listEnded)
        markTerminating();
}

void ScriptPlayer::queueInitActions(ScriptPlayer& exporter)
{
    ActionSink* actions = m_context ? m_context->actions : nullptr;
    MovieStreamParser reader;
    reader.attachBuffer(exporter.m_parser, exporter.firstTagPos(), exporter.dataLength());
    for (;;) {
        int code = reader.getTag(exporter.dataLength());
        if (code == MovieStreamParser::tagCorrupt) {
            exporter.markTerminating();
            return;
        }
        if (code <= 0)
            return;
        int32_t end = reader.tagEnd();
        if (code == MovieTag::DoInitAction && actions && reader.bytesLeftInTag() >= 2) {
            int32_t start = reader.pos() + 2;
            actions->pushActions(ActionSink::ListKind::Init, *this, reader.data() + start, end - start,
                exporter.fileOffsetOf(start));
        }
        reader.setPos(end);
    }
}

} // namespace movie
