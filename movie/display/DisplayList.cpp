/*
 * Display lists hold a node tree with its stage matrix, canvas bounds, focus, button trackers and
 * a cached hit result; changes to the matrix or the bounds drop that cached result. The manager
 * keeps the lists in order and ends registered walks whenever a list is added or removed. Content
 * scale factors, which convert between scaled and unscaled coordinates, are implemented here too.
 */
#include "movie/display/DisplayList.h"

#include "movie/display/DisplayPlayer.h"

#include <algorithm>
#include <cmath>

namespace movie {

bool DisplayHost::usesVersion8Rules(const SObject& node) const
{
    return node.getContentVersion() >= 8;
}

// Content scale.

void ContentScaleFactors::reset()
{
    m_factors[0] = m_factors[1] = m_factors[2] = 1.0f;
}

bool ContentScaleFactors::set(int index, float value)
{
    // Only factors 0 and 1 can be set; slot 2 holds their product. Writing the test as !(value >
    // 0) also refuses NaN, and an unchanged value returns false, so true means that the scale
    // really changed.
    if (index < 0 || index > 1 || !(value > 0) || m_factors[index] == value)
        return false;
    m_factors[index] = value;
    m_factors[2] = m_factors[0] * m_factors[1];
    return true;
}

float ContentScaleFactors::get(int index) const
{
    return index >= 0 && index <= 2 ? m_factors[index] : 0;
}

int32_t ContentScaleFactors::scale(int32_t value) const
{
    // Under the default rounding mode lrint takes halves to the even number: 3 at a scale of 1.5
    // is 4.5 and gives 4, while 5 is 7.5 and gives 8.
    return static_cast<int32_t>(std::lrint(value * double(m_factors[2])));
}

int32_t ContentScaleFactors::unscale(int32_t value) const
{
    return static_cast<int32_t>(std::lrint(value / double(m_factors[2])));
}

foundation::SRECT ContentScaleFactors::unscaleRect(const foundation::SRECT& rect) const
{
    return { unscale(rect.xmin), unscale(rect.xmax), unscale(rect.ymin), unscale(rect.ymax) };
}

void ContentScaleFactors::assign(ContentScaleFactors& to, const ContentScaleFactors& from)
{
    std::copy(std::begin(from.m_factors), std::end(from.m_factors), std::begin(to.m_factors));
}

bool ContentScaleFactors::differs(const ContentScaleFactors& a, const ContentScaleFactors& b)
{
    return a.m_factors[0] != b.m_factors[0] || a.m_factors[1] != b.m_factors[1];
}

// Display list.

DisplayList::DisplayList(DisplayPlayer& player)
    : m_player(player)
{
    m_stageMatrix.setIdentity();
    setCanvasSize(defaultCanvasSize, defaultCanvasSize);
    m_root = player.createSObject();
    m_root->matrixForUpdate().setIdentity();
    m_root->setFlags(SObject::visibleFlag);
    m_root->resetRotationAndScale();
    m_root->setDisplayList(this);
}

DisplayList::~DisplayList()
{
    // A list that dies while still entered would leave the manager's walks a dangling entry.
    m_player.displayLists().remove(this);
    if (m_root)
        m_root->setDisplayList(nullptr);
}

void DisplayList::reset()
{
    m_stageFocus = nullptr;
    m_focusNode = nullptr;
    m_focusCandidate = nullptr;
    for (RebuildContext& context : m_rebuild)
        context = RebuildContext {};
    for (ButtonTracker& tracker : m_trackers)
        tracker.reset();
    resetHitCache();
    attachSubtree(m_root);
}

void DisplayList::attachSubtree(SObject* node)
{
    node->setDisplayList(this);
    // The flag is only ever raised here, so it stays set after the last text node has gone from
    // the tree.
    if (node->isType(CharacterType::TextLine) || node->isType(CharacterType::EditText))
        m_hasTextNodes = true;
    for (SObject* child = node->firstChild(); child; child = child->nextSibling())
        attachSubtree(child);
}

void DisplayList::setStageMatrix(const foundation::MATRIX& matrix)
{
    m_stageMatrix = matrix;
    m_changed = true;
    resetHitCache();
}

void DisplayList::setAntialiasFactor(int32_t factor)
{
    // The size in pixels is recovered with the old factor, so this must come before the factor
    // changes. At factor 4 a canvas 550 pixels wide has bounds of 44000; dividing by 80 gives 550
    // back, and factor 2 then makes it 22000.
    int32_t width = (m_canvasBounds.xmax - m_canvasBounds.xmin) / (20 * m_antialiasFactor);
    int32_t height = (m_canvasBounds.ymax - m_canvasBounds.ymin) / (20 * m_antialiasFactor);
    m_antialiasFactor = factor > 0 ? factor : 1;
    setCanvasSize(width, height);
}

void DisplayList::setCanvasSize(int32_t width, int32_t height)
{
    m_canvasBounds = { 0, width * 20 * m_antialiasFactor, 0, height * 20 * m_antialiasFactor };
    resetHitCache();
}

void DisplayList::resetHitCache()
{
    m_hitCacheValid = false;
    m_hitCacheKind = 0;
    m_hitCacheResult.reset();
}

void DisplayList::forgetNode(SObject* node)
{
    // Trackers hold their nodes weakly, so one whose node is already destroyed locks to null and
    // needs no reset.
    for (ButtonTracker& tracker : m_trackers) {
        if (tracker.node.lock().get() == node)
            tracker.node.reset();
    }
    if (m_hitCacheResult.lock().get() == node)
        resetHitCache();
}

// Manager.

DisplayListManager::Iterator::Iterator(DisplayListManager& manager, bool registered)
    : m_manager(manager)
    , m_registered(registered)
{
    // An unregistered iterator is not told of changes to the lists, so it suits only walks during
    // which none is added or removed.
    if (registered)
        manager.m_iterators.push_back(this);
}

DisplayListManager::Iterator::~Iterator()
{
    if (!m_registered)
        return;
    auto& iterators = m_manager.m_iterators;
    iterators.erase(std::find(iterators.begin(), iterators.end(), this));
}

DisplayList* DisplayListManager::Iterator::next()
{
    if (m_ended || m_current >= m_manager.m_lists.size())
        return nullptr;
    return m_manager.m_lists[m_current++];
}

void DisplayListManager::Iterator::restart()
{
    m_current = 0;
    m_ended = false;
}

void DisplayListManager::add(DisplayList* list)
{
    // The newest list is visited first. Inserting in front shifts the others: a walk over A, B
    // that has returned A stands at index 1, which after adding C holds A again, so walks are
    // ended.
    m_lists.insert(m_lists.begin(), list);
    endIterators();
}

void DisplayListManager::remove(DisplayList* list)
{
    // Removal shifts positions too: with A, B, C and a walk that has returned A, erasing A would
    // put C at index 1 and skip B. A walk that must go on has to call restart, which begins again
    // at the front.
    endIterators();
    auto it = std::find(m_lists.begin(), m_lists.end(), list);
    if (it != m_lists.end())
        m_lists.erase(it);
}

void DisplayListManager::endIterators()
{
    // A walk in progress cannot know where the changed list leaves it: it ends at its next step.
    for (Iterator* iterator : m_iterators)
        iterator->m_ended = true;
}

} // namespace movie
