// Soft hyphens of a text block: the line breaker asks for the words of the range it would like
// to break in, and gets, one soft hyphen after another, the range laid out again with a hyphen
// in place of that soft hyphen.

#include "player/library/textengine/TextBlockHyphens.h"

#include "player/library/textengine/TextEngineSupport.h"
#include "text/fonts/layout/JustifierRules.h"
#include "text/fonts/layout/ParagraphAnalysis.h"
#include "text/fonts/layout/ParagraphShaping.h"
#include "text/fonts/layout/ScriptRuns.h"
#include "text/fonts/layout/TextSegmentation.h"
#include "text/fonts/layout/UnicodeProperties.h"
#include "text/fonts/system/FontEngineHost.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"

#include <algorithm>
#include <vector>

namespace pondrak::playerlib {

using fontengine::EngineStatus;
using fontengine::GlyphBuffer;
using player::ContentElementObject;
using player::GroupElementObject;
using player::TextElementObject;

namespace {

constexpr char16_t kSoftHyphen = 0x00AD;

struct TextLeaf {
    int32_t begin;
    int32_t end;
    TextElementObject* element;
};

// The text elements of the tree that overlap [from, to), with their positions; false when the
// range also holds something else (a graphic) or a rotated element, which are not hyphenated.
bool collectTextLeaves(ContentElementObject* element, int32_t* offset, int32_t from, int32_t to, std::vector<TextLeaf>* leaves)
{
    if (!element)
        return true;
    int32_t begin = *offset;
    int32_t end = begin + element->textLength();
    if (end <= from || begin >= to) {
        *offset = end;
        return true;
    }
    if (element->textRotation != player::Rotate0)
        return false;
    if (auto* group = dynamic_cast<GroupElementObject*>(element)) {
        for (uint32_t i = 0; i < group->childCount(); ++i) {
            if (!collectTextLeaves(group->childAt(i), offset, from, to, leaves))
                return false;
        }
        *offset = end;
        return true;
    }
    auto* text = dynamic_cast<TextElementObject*>(element);
    if (!text || !text->elementFormat)
        return false;
    leaves->push_back({ begin, end, text });
    *offset = end;
    return true;
}

} // namespace

BlockSoftHyphenProvider::BlockSoftHyphenProvider(player::TextBlockObject* block, fontengine::JustifierRules* rules, MethodEnv* env)
    : m_block(block)
    , m_rules(rules)
    , m_env(env)
{
    beginWords = beginWordsOf;
    hasNext = hasNextOf;
    advance = advanceOf;
    currentForm = currentFormOf;
    releaseForm = releaseFormOf;
    endWords = endWordsOf;
    // The flag is set while the block's paragraph is made, so a text without soft hyphens
    // costs no copy per line.
    if (!block->hasSoftHyphens)
        return;
    if (String* raw = block->content ? block->content->rawText(env->toplevel()->core()) : nullptr) {
        StackUTF16String units(raw);
        m_text.assign(reinterpret_cast<const char16_t*>(units.c_str()), size_t(units.length()));
    }
}

int32_t BlockSoftHyphenProvider::nextHyphen(int32_t position) const
{
    for (int32_t p = position; p < m_to - 1 && p < int32_t(m_text.size()); ++p) {
        if (m_text[size_t(p)] == kSoftHyphen)
            return p;
    }
    return -1;
}

void* BlockSoftHyphenProvider::beginWordsOf(SoftHyphenProvider* self, EngineStatus*, int32_t from, int32_t to)
{
    auto* me = static_cast<BlockSoftHyphenProvider*>(self);
    me->m_from = from;
    me->m_to = std::min(to, int32_t(me->m_text.size()));
    me->m_handedOut = -1;
    me->m_current = me->nextHyphen(from + 1);
    return me->m_current < 0 ? nullptr : me;
}

bool BlockSoftHyphenProvider::hasNextOf(SoftHyphenProvider* self, void*)
{
    return static_cast<BlockSoftHyphenProvider*>(self)->m_current != -1;
}

void BlockSoftHyphenProvider::advanceOf(SoftHyphenProvider* self, void*)
{
    auto* me = static_cast<BlockSoftHyphenProvider*>(self);
    me->m_handedOut = me->m_current;
    me->m_current = me->nextHyphen(me->m_current + 2);
}

GlyphBuffer* BlockSoftHyphenProvider::currentFormOf(SoftHyphenProvider* self, void*, EngineStatus* status, int32_t* first, int32_t* count)
{
    auto* me = static_cast<BlockSoftHyphenProvider*>(self);
    GlyphBuffer* form = me->buildForm(status);
    if (!form)
        return nullptr;
    if (form->status()) {
        if (!*status)
            *status = form->status();
        GlyphBuffer::destroy(form);
        return nullptr;
    }
    *first = 0;
    *count = form->count();
    return form;
}

void BlockSoftHyphenProvider::releaseFormOf(SoftHyphenProvider*, GlyphBuffer* form)
{
    GlyphBuffer::destroy(form);
}

void BlockSoftHyphenProvider::endWordsOf(SoftHyphenProvider*, EngineStatus*, void*) { }

// The range's text with a hyphen for the soft hyphen handed out, in its elements' formats,
// analysed, classified for breaking and shaped as the block's own text is.
GlyphBuffer* BlockSoftHyphenProvider::buildForm(EngineStatus* status)
{
    int32_t hyphen = m_handedOut;
    if (hyphen < m_from || hyphen >= m_to)
        return nullptr;
    std::vector<TextLeaf> leaves;
    int32_t offset = 0;
    if (!collectTextLeaves(m_block->content, &offset, m_from, m_to, &leaves) || leaves.empty())
        return nullptr;
    fontengine::FontEngineHost& host = fontengine::FontEngineHost::instance();
    GlyphBuffer* form = GlyphBuffer::create(host.allocator(), status, uint32_t(m_block->bidiLevel));
    if (!form)
        return nullptr;
    const auto* units = reinterpret_cast<const uint16_t*>(m_text.data());
    const uint16_t mark = u'-';
    form->appendText(units, m_from, hyphen, fontengine::utf16NextCodePoint, m_from);
    int32_t hyphenItem = form->count();
    form->appendText(&mark, 0, 1, fontengine::utf16NextCodePoint, hyphen);
    form->appendText(units, hyphen + 1, m_to, fontengine::utf16NextCodePoint, hyphen + 1);
    if (form->status())
        return form;
    // Each item takes the format of the element its position lies in.
    for (int32_t i = 0; i < form->count(); ++i) {
        auto position = int32_t(GlyphBuffer::characterIndex(form->cluster(i).word0));
        for (const TextLeaf& leaf : leaves) {
            if (position < leaf.begin || position >= leaf.end)
                continue;
            EngineStatus fontStatus = 0;
            fontengine::SfntFont* font = resolveFont(leaf.element->elementFormat->fontDescription, m_env, &fontStatus, &m_block->embeddedFonts);
            if (!font) {
                form->setStatus(fontStatus ? fontStatus : fontengine::ErrorOutOfMemory);
                return form;
            }
            writeElementFormat(form, i, i + 1, leaf.element->elementFormat, font);
            writeJoinAttributes(form, i, leaf.element->elementFormat);
            break;
        }
    }
    // Case conversions run over each leaf's items, the last first so that earlier ranges keep
    // their places; a conversion before the hyphen moves it.
    for (auto leaf = leaves.rbegin(); leaf != leaves.rend(); ++leaf) {
        int32_t first = form->count(), end = 0;
        for (int32_t i = 0; i < form->count(); ++i) {
            auto position = int32_t(GlyphBuffer::characterIndex(form->cluster(i).word0));
            if (i != hyphenItem && position >= leaf->begin && position < leaf->end) {
                first = std::min(first, i);
                end = std::max(end, i + 1);
            }
        }
        if (first >= end)
            continue;
        int32_t moved = applyCaseConversion(form, first, end, leaf->element->elementFormat) - end;
        if (form->status())
            return form;
        if (end <= hyphenItem)
            hyphenItem += moved;
    }
    int32_t n = form->count();
    form->cluster(hyphenItem).word1 &= ~(fontengine::ClusterLigatureMask | fontengine::ClusterKerningMask);
    fontengine::analyzeParagraph(form, 0, n);
    for (int32_t i = hyphenItem; i <= hyphenItem + 1 && i <= n; ++i)
        form->cluster(i).word0 &= ~fontengine::ClusterWordStart;
    fontengine::classifyLineBreaks(form, 0, n, m_rules);
    fontengine::assignVerticalRotation(form, 0, n, m_block->lineRotation == player::Rotate90, 0);
    fontengine::shapeParagraph(form, 0, n, host.fallbackTable(), 0);
    return form;
}

} // namespace pondrak::playerlib
