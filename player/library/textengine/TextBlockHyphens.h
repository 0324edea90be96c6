#pragma once

// The soft hyphens of a block's text offered to the line breaker: at each U+00AD of a word the
// word is laid out again with a visible hyphen there, and the breaker may end the line after it.

#include "player/library/textengine/TextEngineObjects.h"
#include "text/fonts/layout/LineLayout.h"

#include <string>

namespace fontengine {
class JustifierRules;
}

namespace pondrak {
class MethodEnv;
}

namespace pondrak::playerlib {

// Lives on the stack of one line creation: the block and its content stay reachable from there.
class BlockSoftHyphenProvider final : public fontengine::SoftHyphenProvider {
public:
    BlockSoftHyphenProvider(player::TextBlockObject* block, fontengine::JustifierRules* rules, MethodEnv* env);
    // Whether the content has a soft hyphen at all; the text is copied only then.
    bool hasSoftHyphens() const { return !m_text.empty(); }

private:
    static void* beginWordsOf(SoftHyphenProvider* self, fontengine::EngineStatus* status, int32_t from, int32_t to);
    static bool hasNextOf(SoftHyphenProvider* self, void* iterator);
    static void advanceOf(SoftHyphenProvider* self, void* iterator);
    static fontengine::GlyphBuffer* currentFormOf(
        SoftHyphenProvider* self, void* iterator, fontengine::EngineStatus* status, int32_t* first, int32_t* count);
    static void releaseFormOf(SoftHyphenProvider* self, fontengine::GlyphBuffer* form);
    static void endWordsOf(SoftHyphenProvider* self, fontengine::EngineStatus* status, void* iterator);

    // The next soft hyphen at or after position, below the range's end less one; -1 when none.
    int32_t nextHyphen(int32_t position) const;
    fontengine::GlyphBuffer* buildForm(fontengine::EngineStatus* status);

    player::TextBlockObject* m_block;
    fontengine::JustifierRules* m_rules;
    MethodEnv* m_env;
    std::u16string m_text;
    int32_t m_from { 0 };
    int32_t m_to { 0 };
    int32_t m_current { -1 };
    int32_t m_handedOut { -1 };
};

} // namespace pondrak::playerlib
