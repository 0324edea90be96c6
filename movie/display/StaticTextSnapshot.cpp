/*
 * A snapshot records where the static texts of a container are and what they say, and finds the
 * nodes again for each operation that needs them. It holds a weak reference to the root, a path of
 * keys down to the container and one key per text, so nodes may vanish or be replaced while it
 * lives. Character positions count across the texts in item order, and each operation turns them
 * into positions within one text before calling the glyph functions. Selection is kept on the
 * nodes themselves, not here.
 */
#include "movie/display/StaticTextSnapshot.h"

#include "foundation/text/UnicodeCase.h"
#include "movie/SCharacter.h"
#include "movie/display/DisplayList.h"
#include "movie/display/SObject.h"
#include "movie/display/StaticTextGlyphs.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace movie {

namespace {

// A snapshot's container lies at most this many steps below its root.
constexpr size_t kMaxPathSteps = 32;
// The farthest a hit test looks for the nearest glyph, in twips.
constexpr double kMaxSearchDistance = 32767;

bool showsStaticText(const SObject& node)
{
    return node.isType(CharacterType::Text) && node.character();
}

// Clips, movie roots and timeline roots hold snapshots' texts.
bool holdsTexts(const SObject& node)
{
    return node.isSpriteOrMovieRoot() || node.isType(CharacterType::TimelineRoot) || node.characterType() < 0;
}

} // namespace

std::unique_ptr<StaticTextSnapshot> StaticTextSnapshot::create(SObject& container, SObject* root, SnapshotLookup lookup)
{
    if (!holdsTexts(container))
        return nullptr;
    // Without a root, the display list's root; off any display list, the topmost ancestor.
    if (!root && container.displayList())
        root = container.displayList()->root();
    // Climbs until a node has no parent. That node becomes the root, which ends the loop.
    for (SObject* node = &container; !root; node = node->parent())
        root = node->parent() ? nullptr : node;
    std::unique_ptr<StaticTextSnapshot> snapshot(new StaticTextSnapshot());
    // Must be set before the first keyOf call, which reads it to choose between names and depths.
    snapshot->m_lookup = lookup;
    if (root)
        snapshot->m_root = root->weak_from_this();
    // Keys are gathered from the container upwards and reversed below, so that findContainer can
    // follow them from the root down. A container that is the root itself has an empty path.
    for (SObject* node = &container; node && node != root; node = node->parent()) {
        if (snapshot->m_path.size() == kMaxPathSteps)
            return nullptr;
        snapshot->m_path.push_back(snapshot->keyOf(*node));
    }
    std::reverse(snapshot->m_path.begin(), snapshot->m_path.end());
    for (SObject* child = container.firstChild(); child; child = child->nextSibling()) {
        if (!showsStaticText(*child))
            continue;
        std::u16string text;
        // One unreadable text fails the whole snapshot. Passing no separator keeps one unit per
        // glyph, so the size stored below is also the text's glyph count.
        if (!staticTextOf(*child, 0, UINT32_MAX, nullptr, text))
            return nullptr;
        snapshot->m_text += text;
        snapshot->m_items.push_back({ snapshot->keyOf(*child), int32_t(text.size()), child->aux().tabIndex });
    }
    // Texts with equal tab indexes keep their order in the container: indexes 2, 1, 1 put the
    // second child first, then the third, then the first.
    std::stable_sort(snapshot->m_items.begin(), snapshot->m_items.end(),
        [](const Item& a, const Item& b) { return a.tabIndex < b.tabIndex; });
    // Needs the finished path and items to find the nodes. As the flags live on the nodes, another
    // snapshot of the same texts loses its selection here too.
    snapshot->clearSelections();
    return snapshot;
}

StaticTextSnapshot::~StaticTextSnapshot()
{
    clearSelections();
}

// The depth is stored in every key, but a named key is matched by name alone, so a named node is
// still found after it moves to another depth.
StaticTextSnapshot::Key StaticTextSnapshot::keyOf(const SObject& node) const
{
    Key key;
    key.depth = node.depth();
    if (m_lookup == SnapshotLookup::ByName && node.hasName()) {
        key.name = node.name();
        key.named = true;
    }
    return key;
}

SObject* StaticTextSnapshot::findChild(SObject& parent, const Key& key, bool staticTextOnly) const
{
    for (SObject* child = parent.firstChild(); child; child = child->nextSibling()) {
        // The static text filter applies to depth keys only. It lets the search pass over another
        // kind of node at the same depth.
        if (key.named ? child->hasName() && child->name() == key.name : child->depth() == key.depth && (!staticTextOnly || showsStaticText(*child)))
            return child;
    }
    return nullptr;
}

// The root is locked only during this call, so the returned pointer keeps nothing alive. Callers
// use it at once and don't store it.
SObject* StaticTextSnapshot::findContainer() const
{
    std::shared_ptr<SObject> root = m_root.lock();
    if (!root || root->isDestroyed())
        return nullptr;
    SObject* node = root.get();
    for (const Key& step : m_path) {
        node = findChild(*node, step, false);
        if (!node)
            return nullptr;
    }
    return holdsTexts(*node) ? node : nullptr;
}

SObject* StaticTextSnapshot::findText(SObject& container, const Item& item) const
{
    SObject* node = findChild(container, item.key, true);
    // A named key may have matched a node that is no static text, so the kind is checked again
    // here.
    return node && showsStaticText(*node) ? node : nullptr;
}

void StaticTextSnapshot::clearSelections()
{
    SObject* container = findContainer();
    if (!container)
        return;
    for (const Item& item : m_items) {
        if (SObject* node = findText(*container, item))
            node->releaseTextSelection();
    }
}

// Splits a range over the items by making it relative to each in turn. For lengths 5, 3 and 4, the
// range 3 to 9 visits 3 to 4, then 0 to 2, then 0 to 1.
template <typename Visit> void StaticTextSnapshot::forRange(int32_t first, int32_t last, Visit visit)
{
    int32_t total = charCount();
    SObject* container = findContainer();
    if (!container || !total)
        return;
    // A reversed range shrinks to its first position: 7 to 2 becomes 7 to 7.
    last = std::clamp(std::max(last, first), 0, total - 1);
    first = std::clamp(first, 0, total - 1);
    for (const Item& item : m_items) {
        int32_t length = item.length;
        if (first < length) {
            // A text that can't be found is not visited but still uses up its length, so positions
            // in later texts don't shift.
            if (SObject* node = findText(*container, item))
                visit(*node, item, first, std::min(last, length - 1));
            if (last < length)
                return;
            first = length;
        }
        first -= length;
        last -= length;
    }
}

std::u16string StaticTextSnapshot::text(int32_t first, int32_t last, bool lineEndings)
{
    int32_t total = charCount();
    if (!total)
        return {};
    // This branch uses the characters stored at creation and works even when the container is
    // gone. The other one reads the nodes as they are now.
    if (!lineEndings) {
        last = std::clamp(std::max(last, first), 0, total - 1);
        first = std::clamp(first, 0, total - 1);
        return m_text.substr(size_t(first), size_t(last - first + 1));
    }
    // The lines of one text are joined by "\n", and so are the pieces of different texts.
    std::u16string out;
    const SObject* previous = nullptr;
    forRange(first, last, [&](SObject& node, const Item&, int32_t from, int32_t to) {
        std::u16string piece;
        if (!staticTextOf(node, uint32_t(from), uint32_t(to), u"\n", piece))
            return;
        if (previous && previous != &node)
            out += u'\n';
        out += piece;
        previous = &node;
    });
    return out;
}

int32_t StaticTextSnapshot::findText(int32_t start, const std::u16string& wanted, bool caseSensitive)
{
    int32_t total = charCount();
    if (wanted.empty() || !total || start < 0 || start >= total)
        return -1;
    auto same = [&](char16_t a, char16_t b) {
        return caseSensitive ? a == b : foundation::unicodeToLowerCase(a) == foundation::unicodeToLowerCase(b);
    };
    // The bound keeps the whole wanted string inside the text, so the inner loop needs no check of
    // its own. A string longer than the rest gives -1 at once.
    for (size_t p = size_t(start); p + wanted.size() <= m_text.size(); ++p) {
        size_t i = 0;
        while (i < wanted.size() && same(m_text[p + i], wanted[i]))
            ++i;
        if (i == wanted.size())
            return int32_t(p);
    }
    return -1;
}

void StaticTextSnapshot::setSelected(int32_t first, int32_t last, bool selected)
{
    forRange(first, last, [&](SObject& node, const Item& item, int32_t from, int32_t to) {
        setStaticTextSelected(node, item.length, from, to, selected);
    });
}

bool StaticTextSnapshot::isSelected(int32_t first, int32_t last)
{
    bool selected = false;
    forRange(first, last, [&](SObject& node, const Item&, int32_t from, int32_t to) {
        // forRange can't be stopped by its visitor, so once a selected glyph is found the
        // remaining texts are visited without a test.
        selected = selected || isStaticTextSelected(node, from, to);
    });
    return selected;
}

std::u16string StaticTextSnapshot::selectedText(bool lineEndings)
{
    std::u16string out;
    SObject* container = findContainer();
    if (!container)
        return out;
    int32_t before = 0;
    const SObject* previous = nullptr;
    for (const Item& item : m_items) {
        SObject* node = findText(*container, item);
        for (int32_t j = 0; node && j < item.length; ++j) {
            if (!isStaticTextSelected(*node, j, j))
                continue;
            if (!lineEndings) {
                if (size_t(before + j) < m_text.size())
                    out += m_text[size_t(before + j)];
                continue;
            }
            std::u16string piece;
            // Asking for a single glyph still adds a line break when the next glyph starts a line.
            // With lines "ab" and "cd" and the glyphs b and c selected, the result is "b", a
            // break, then "c".
            if (!staticTextOf(*node, uint32_t(j), uint32_t(j), u"\n", piece))
                continue;
            if (previous && previous != node)
                out += u'\n';
            out += piece;
            previous = node;
        }
        // Advances for missing texts as well, which keeps the later offsets in step with the
        // items.
        before += item.length;
    }
    return out;
}

int32_t StaticTextSnapshot::hitTestTextNearPos(double x, double y, double maxDistance)
{
    SObject* container = findContainer();
    if (!container)
        return -1;
    // Clamping comes before the cast because converting a double outside the int32_t range is
    // undefined. The fraction is cut off: 1.57 pixels are 31.4 twips and become 31.
    auto twips = [](double pixels) { return int32_t(std::clamp(std::trunc(pixels * 20), double(INT32_MIN), double(INT32_MAX))); };
    double reach = std::isnan(maxDistance) ? 0 : std::fabs(maxDistance) >= kMaxSearchDistance ? kMaxSearchDistance : std::trunc(maxDistance * 20);
    // Squaring makes a negative distance act like its positive value: 5 and -5 both give a reach
    // of 100 twips and a limit of 10000.
    int64_t limit = int64_t(reach) * int64_t(reach);
    int32_t bestIndex = -1;
    int64_t bestDistance = INT32_MAX;
    int32_t before = 0;
    for (const Item& item : m_items) {
        if (SObject* node = findText(*container, item)) {
            // Passing before as the base makes the returned indexes count across the snapshot.
            // With a limit of 0 the null pointers switch the nearest-glyph search off, and only a
            // point inside a cell counts.
            int32_t hit = hitTestStaticText(*node, twips(x), twips(y), before, limit ? &bestIndex : nullptr, limit ? &bestDistance : nullptr);
            // A cell that holds the point wins at once, even over a glyph of an earlier text whose
            // centre is nearer.
            if (hit >= 0)
                return hit;
        }
        before += item.length;
    }
    // The caller's distance is applied only here, to the nearest glyph of all texts. A centre 60
    // and 80 twips away has the squared distance 10000 and is still accepted at a limit of 10000.
    return limit && bestIndex >= 0 && limit >= bestDistance ? bestIndex : -1;
}

void StaticTextSnapshot::setSelectColor(uint32_t color)
{
    SObject* container = findContainer();
    if (!container)
        return;
    // The colour goes to each text that can be found, whether or not any of its glyphs is
    // selected.
    for (const Item& item : m_items) {
        if (SObject* node = findText(*container, item))
            node->setTextSelectionColor(item.length, int32_t(color));
    }
}

bool StaticTextSnapshot::textRunInfo(int32_t first, int32_t last, std::vector<legacy::TextRunInfo>* runs)
{
    bool read = true;
    forRange(first, last, [&](SObject& node, const Item&, int32_t from, int32_t to) {
        // After the first failure no further text is read, but runs already appended stay in the
        // vector. When the container is gone nothing is visited and the answer is true with no
        // runs added.
        read = read && staticTextRunInfo(node, uint32_t(from), uint32_t(to), *runs);
    });
    return read;
}

} // namespace movie
