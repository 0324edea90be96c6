// The style sheet's hover and active styles on the link under the pointer.

#include "text/fields/RichEdit.h"

#include <utility>

namespace textfields {

std::vector<EChar> RichEdit::copyChars(int64_t start, int64_t end) const
{
    std::vector<EChar> saved;
    forEachChar(start, end, [&](int64_t, const EChar& c) { saved.push_back(c); });
    return saved;
}

void RichEdit::restoreChars(int64_t start, const std::vector<EChar>& saved)
{
    // Only the formats are written back: the characters themselves are the same ones.
    for (size_t i = 0; i < saved.size(); ++i) {
        setCharFormatIndex(start + int64_t(i), saved[i].charFormat);
        setParaFormatIndex(start + int64_t(i), saved[i].paraFormat);
    }
}

bool RichEdit::restoreLinkStyle()
{
    if (m_linkState == LinkState::None || m_linkSaved.empty())
        return false;
    restoreChars(m_linkStart, m_linkSaved);
    m_linkSaved.clear();
    // The restored formats may measure differently (a larger hover size): the lines from the one
    // before the link are laid out again, with the images placed anew beside them.
    resetImagePlacement();
    invalidateMetrics();
    wrapLines(std::max(getLineIndexOfChar(m_linkStart) - 1, 0), 0);
    resetImagePlacement();
    return true;
}

bool RichEdit::updateLinkStyle(int32_t x, int32_t y, bool buttonDown)
{
    if (!m_styleSheet)
        return clearLinkStyle();
    LinkState state = LinkState::None;
    int64_t start = -1;
    int64_t end = -1;
    int64_t hit = linkCharAtPoint(x, y);
    if (hit >= 0) {
        // The link reaches over the neighbouring characters that carry the same URL.
        int32_t hitLine = 0;
        int32_t hitOffset = 0;
        findLine(hit, hitLine, hitOffset);
        std::string url = getCharFormatAt(line(hitLine).chars[size_t(hitOffset)].charFormat)->url;
        auto sameLink = [&](int32_t l, int32_t offset) {
            const ECharFormat* format = getCharFormatAt(line(l).chars[size_t(offset)].charFormat);
            return format && format->url == url;
        };
        start = hit;
        for (int32_t l = hitLine, offset = hitOffset - 1; l >= 0; offset = --l >= 0 ? line(l).count() - 1 : 0) {
            for (; offset >= 0 && sameLink(l, offset); --offset)
                --start;
            if (offset >= 0)
                break;
        }
        end = hit + 1;
        for (int32_t l = hitLine, offset = hitOffset + 1; l < lineCount(); ++l, offset = 0) {
            for (; offset < line(l).count() && sameLink(l, offset); ++offset)
                ++end;
            if (offset < line(l).count())
                break;
        }
        state = buttonDown ? LinkState::Active : LinkState::Hover;
    }
    if (state == m_linkState && start == m_linkStart && end == m_linkEnd)
        return false;
    restoreLinkStyle();
    m_linkState = state;
    m_linkStart = start;
    m_linkEnd = end;
    if (state == LinkState::None) {
        if (m_host)
            m_host->markDirty();
        return true;
    }
    m_linkSaved = copyChars(start, end);
    const std::string key = state == LinkState::Active ? "a:active" : "a:hover";
    int version = getContentVersion();
    // Characters that shared formats share the styled ones: each pair is styled once.
    std::vector<std::pair<EChar, EChar>> styled;
    std::vector<std::pair<int64_t, EChar>> changes;
    bool hasStyle = true;
    forEachChar(start, end, [&](int64_t i, const EChar& c) {
        if (!hasStyle)
            return;
        for (const auto& [from, to] : styled) {
            if (from.charFormat == c.charFormat && from.paraFormat == c.paraFormat) {
                changes.push_back({ i, to });
                return;
            }
        }
        ECharFormat character = getCharFormatAt(c.charFormat) ? *getCharFormatAt(c.charFormat) : ECharFormat();
        EParaFormat paragraph = getParaFormatAt(c.paraFormat) ? *getParaFormatAt(c.paraFormat) : EParaFormat();
        if (m_styleSheet->applyStyle(key, character, paragraph, version) < 0) {
            hasStyle = false;
            return;
        }
        EChar to { c.code, static_cast<uint16_t>(internCharFormat(character)),
            static_cast<uint16_t>(internParaFormat(paragraph)) };
        styled.push_back({ c, to });
        changes.push_back({ i, to });
    });
    if (m_host)
        m_host->markDirty();
    // A sheet without the style leaves the link as it is.
    if (!hasStyle)
        return true;
    for (const auto& [index, c] : changes) {
        setCharFormatIndex(index, c.charFormat);
        setParaFormatIndex(index, c.paraFormat);
    }
    invalidateMetrics();
    wrapLines(std::max(getLineIndexOfChar(start) - 1, 0), 0);
    return true;
}

bool RichEdit::clearLinkStyle()
{
    if (m_linkState == LinkState::None)
        return false;
    restoreLinkStyle();
    forgetLinkStyle();
    if (m_host)
        m_host->markDirty();
    return true;
}

} // namespace textfields
