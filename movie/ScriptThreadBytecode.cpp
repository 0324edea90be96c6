// Bytecode blocks and symbol classes: the stubs of a frame are handed to the script core,
// then its symbol classes are bound.
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"

namespace movie {

// Walks the same tags twice from one start, blocks first and symbol classes second, so a name
// listed ahead of its block is still bound after that block is handed over.
void ScriptThread::runBytecodeBlocks()
{
    int32_t start = m_abcScanStart;
    // The start is consumed before the early returns, so a second call does nothing until a new
    // start is set.
    m_abcScanStart = -1;
    BytecodeSink* core = m_context ? m_context->bytecode : nullptr;
    if (start == -1 || !m_movie->isScriptVM() || !core)
        return;

    MovieStreamParser reader;
    reader.attachBuffer(m_parser, start, -1);
    for (;;) {
        int code = reader.getTag(m_dataLength);
        // Tag codes 0 (End) and 1 (ShowFrame) close a pass, which limits it to the tags of one
        // frame.
        if (code <= 1)
            break;
        int32_t tagStart = reader.tagStart();
        int32_t end = reader.tagEnd();
        // The set is keyed by tag position and shared by both passes. A tag met again in a later
        // scan is skipped, even if its first reading failed.
        if ((code == MovieTag::DoBytecode || code == MovieTag::DoBytecode2) && m_processedBytecodeTags.insert(tagStart).second) {
            bool lazy = false;
            if (code == MovieTag::DoBytecode2) {
                lazy = reader.getDWord() & 1;
                reader.skipString();
            }
            int32_t pos = reader.pos();
            if (!reader.hasError() && pos <= end) {
                const uint8_t* block = reader.data() + pos;
                int32_t length = end - pos;
                // Only stubs (a version word of 0) reach the core; real bytecode is never run.
                bool stub = length < 4 || (block[0] | block[1] | block[2] | block[3]) == 0;
                if (stub)
                    core->handleBytecodeBlock(*m_movie, block, length, !lazy);
            }
        }
        // A damaged block must not stop the walk: the error is cleared and reading resumes at the
        // tag end.
        reader.clearError();
        reader.setPos(end);
    }

    core->loadExtensionLibraries(*m_movie);

    bool bindingFailed = false;
    bool parseFailed = false;
    reader.attachBuffer(m_parser, start, -1);
    for (;;) {
        int code = reader.getTag(m_dataLength);
        if (code <= 1)
            break;
        int32_t end = reader.tagEnd();
        if (code == MovieTag::SymbolClass && m_processedBytecodeTags.insert(reader.tagStart()).second) {
            int count = reader.bytesLeftInTag() >= 2 ? reader.getWord() : -1;
            if (count < 0) {
                markTerminating();
                parseFailed = true;
                break;
            }
            for (int i = 0; i < count; i++) {
                uint16_t id = reader.getWord();
                const char* name = reader.getStringInPlace();
                if (reader.hasError() || !name || reader.pos() > end) {
                    markTerminating();
                    parseFailed = true;
                    break;
                }
                SCharacter* character = id ? m_movie->findCharacter(id) : nullptr;
                // A failed binding lets the remaining names be bound, but it holds back the
                // pending scripts below.
                if (!core->bindSymbolClass(*m_movie, character, name))
                    bindingFailed = true;
            }
            if (parseFailed)
                break;
        }
        reader.setPos(end);
    }
    if (!bindingFailed && !parseFailed)
        core->runPendingScripts();
}

} // namespace movie
