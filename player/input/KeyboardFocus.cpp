/*
 * Moves keyboard focus through the display tree with Tab and the arrow keys, and presses the
 * focused button with Enter or Space. keyFocusNavigation saves the current focus and then picks a
 * stop from a list that buildTabOrder makes afresh, so changes in the tree are picked up on the
 * next move. A completed move ends in changeFocus, which releases the old button, updates the
 * player's focus and tells the host. From content version 9 a cancelable event comes before the
 * release; older content releases first. m_focusNode and m_focusRect form the navigation cursor,
 * kept apart from the text, script and player focus.
 */
#include "player/input/KeyboardFocus.h"

#include <algorithm>
#include <cstdlib>

namespace player::input {

namespace {

using foundation::SRECT;
using Kind = InputNode::Kind;

// Bounds the recursion of collect; nodes nested deeper than this are left out of the tab order.
constexpr int kMaxTreeDepth = 1000;

bool isButtonLike(const InputNode& node)
{
    return node.kind() == Kind::Button || node.actsAsButton();
}

// Touching ends do not count: 0 to 10 and 10 to 20 do not overlap.
bool rangesOverlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1)
{
    return a0 < b1 && b0 < a1;
}

// Distance between two ranges, 0 when they touch or overlap: 0 to 10 against 25 to 30 gives 15.
int32_t gap(int32_t a0, int32_t a1, int32_t b0, int32_t b1)
{
    if (a1 < b0)
        return b0 - a1;
    if (b1 < a0)
        return a0 - b1;
    return 0;
}

// r is the focused rect and k the candidate; direction is 0 up, 1 down, 2 right, 3 left, with y
// growing downward. Comparing far edges as well admits partly overlapping rects: with r from 0 to
// 20 and k from 10 to 30 vertically, k counts as below because 20 < 30.
bool inDirection(const SRECT& r, const SRECT& k, int direction)
{
    switch (direction) {
    case 0:
        return k.ymax < r.ymax || k.ymax < r.ymin;
    case 1:
        return r.ymax < k.ymin || r.ymax < k.ymax;
    case 2:
        return r.xmax < k.xmin || r.xmax < k.xmax;
    default:
        return k.xmin < r.xmin || k.xmax < r.xmin;
    }
}

// Compares the axis across the movement: x ranges for up and down, y ranges for right and left.
bool overlapsAcross(const SRECT& r, const SRECT& k, int direction)
{
    return direction <= 1 ? rangesOverlap(r.xmin, r.xmax, k.xmin, k.xmax)
                          : rangesOverlap(r.ymin, r.ymax, k.ymin, k.ymax);
}

uint32_t gapLength(const SRECT& r, const SRECT& k)
{
    return foundation::pointLength({ gap(r.xmin, r.xmax, k.xmin, k.xmax), gap(r.ymin, r.ymax, k.ymin, k.ymax) });
}

// Whether the new candidate beats the best so far for the direction.
bool better(const SRECT& r, const SRECT& best, const SRECT& candidate, int direction)
{
    bool bestOverlaps = overlapsAcross(r, best, direction);
    bool candidateOverlaps = overlapsAcross(r, candidate, direction);
    // A rect in line with the focused one beats one off to the side, however near the latter is.
    if (bestOverlaps != candidateOverlaps)
        return candidateOverlaps;
    // Moving down with neither rect in line, one that starts no lower than the focused bottom edge
    // goes first: with r.ymax at 100, a top of 90 beats a top of 120 whatever their distances.
    if (!bestOverlaps && direction == 1) {
        bool bestAbove = best.ymin <= r.ymax;
        bool candidateAbove = candidate.ymin <= r.ymax;
        if (bestAbove != candidateAbove)
            return candidateAbove;
    }
    // The strict comparison keeps the earlier stop in tab order when the gaps are equal.
    return gapLength(r, candidate) < gapLength(r, best);
}

// Depth first, a node before its children. hasTabIndex is shared by the whole recursion: once one
// explicit tabIndex turns up, the stops gathered so far are dropped and only indexed nodes are
// added.
void collect(const InputNodePtr& root, int version, bool& hasTabIndex, std::vector<InputNodePtr>& list, int depth)
{
    if (!root || depth > kMaxTreeDepth)
        return;
    for (const InputNodePtr& child : root->childNodes()) {
        // Comes before the visibility test, so a hidden child with a tabIndex also switches the
        // order to explicit indexes.
        if (child->tabIndex() != -1 && !hasTabIndex) {
            hasTabIndex = true;
            list.clear();
        }
        if (!child->isVisible())
            continue;
        int32_t index = -1;
        if (KeyboardFocus::isTabEnabled(*child, version, &index) && (!hasTabIndex || index != -1))
            list.push_back(child);
        Kind kind = child->kind();
        if (kind == Kind::Button)
            continue;
        // tabChildren set to false hides only the contents; the child itself may already be in the
        // list.
        if ((kind == Kind::Sprite || kind == Kind::MovieRoot) && !child->scriptFlag("tabChildren", true))
            continue;
        collect(child, version, hasTabIndex, list, depth + 1);
    }
}

} // namespace

KeyboardFocus::KeyboardFocus(InputScene& scene, FocusHost& host, KeyListener& listener)
    : m_scene(scene)
    , m_host(host)
    , m_listener(listener)
{
}

bool KeyboardFocus::isTabEnabled(const InputNode& node, int version, int32_t* tabIndex)
{
    *tabIndex = -1;
    Kind kind = node.kind();
    bool enabled = false;
    // Buttons and editable fields are in unless tabEnabled is false. Sprites must opt in by a
    // tabIndex or by tabEnabled, and the second query, which defaults to true, lets an explicit
    // false override a tabIndex.
    if (kind == Kind::Button || (kind == Kind::TextField && !node.isReadOnlyText()) || node.actsAsButton())
        enabled = node.scriptFlag("tabEnabled", true);
    else if (kind == Kind::Sprite || kind == Kind::MovieRoot)
        enabled
            = (node.tabIndex() != -1 || node.scriptFlag("tabEnabled", false)) && node.scriptFlag("tabEnabled", true);
    else if (kind == Kind::TextLine && version >= 10)
        enabled = true;
    if (node.isOnDisplayList() && node.parentNode())
        *tabIndex = node.tabIndex();
    return enabled;
}

void KeyboardFocus::collectTabCandidates(
    const InputNodePtr& root, bool& hasTabIndex, std::vector<InputNodePtr>& list) const
{
    collect(root, m_host.contentVersion(), hasTabIndex, list, 0);
}

std::vector<TabStop> KeyboardFocus::buildTabOrder() const
{
    bool hasTabIndex = false;
    std::vector<InputNodePtr> candidates;
    collectTabCandidates(m_scene.rootNode(), hasTabIndex, candidates);
    std::vector<TabStop> order;
    for (const InputNodePtr& node : candidates) {
        SRECT bounds = node->stagePixelBounds();
        int32_t index = node->tabIndex();
        order.push_back({ node, bounds, index != -1 ? index : keyOfRect(bounds) });
    }
    // Equal keys keep collection order.
    std::stable_sort(order.begin(), order.end(), [](const TabStop& a, const TabStop& b) { return a.key < b.key; });
    // Positions replace explicit indexes so that duplicates stay reachable: 5, 5, 9 become 0, 1,
    // 2, and a tab from the first 5 finds the second.
    if (hasTabIndex) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i].key = static_cast<int32_t>(i);
    }
    return order;
}

void KeyboardFocus::tabToNext(bool backward, bool reportWrap, int* wrapped)
{
    if (wrapped)
        *wrapped = 0;
    int version = m_host.contentVersion();
    // Text focus overrides the navigation cursor, so Tab leaves from the field being typed in.
    if (InputNodePtr field = m_textFocus.lock()) {
        m_focusNode = field;
        m_focusRect = field->stagePixelBounds();
    }
    int32_t f = m_host.antialiasFactor();
    // The starting key when nothing is focused; going forward, only stops with a greater key can
    // be chosen. A factor of 4 gives -13 - 80 = -93, the division truncating towards zero.
    int32_t current = version < 9 ? -1 : (-10 * f) / 3 + (-10 * f) * 2;
    if (m_focusNode)
        current = m_focusNode->tabIndex() != -1 ? m_focusNode->tabIndex() : keyOfRect(m_focusRect);
    if (version < 9)
        trackFocusButton(nullptr, false, kFocusKeyboard);
    std::vector<TabStop> order = buildTabOrder();
    if (order.empty()) {
        m_focusNode.reset();
        if (reportWrap && wrapped)
            *wrapped = backward ? -1 : 1;
        if (version >= 9 && !dispatchFocusChange(nullptr, kFocusKeyboard, m_lastKey.keyCode()))
            trackFocusButton(nullptr, false, kFocusKeyboard);
        return;
    }
    // The keys of an indexed order are positions by now, so the node's raw tabIndex must be
    // swapped for its position. With indexes 5, 5, 9, comparing 5 against keys 0, 1, 2 would find
    // nothing later and wrap.
    if (m_focusNode && m_focusNode->tabIndex() != -1) {
        for (const TabStop& stop : order) {
            if (stop.node == m_focusNode)
                current = stop.key;
        }
    }
    long count = static_cast<long>(order.size());
    long chosen = -1;
    bool wrap = false;
    if (!backward) {
        for (long i = 0; i < count && chosen < 0; ++i) {
            if (order[i].key > current)
                chosen = i;
        }
        // The focused node can match its own search when its bounds have changed since m_focusRect
        // was taken; step past it.
        if (chosen >= 0 && order[chosen].node == m_focusNode)
            ++chosen;
        if (chosen < 0 || chosen >= count) {
            chosen = 0;
            wrap = true;
        }
    } else {
        for (long i = count - 1; i >= 0 && chosen < 0; --i) {
            if (order[i].key < current)
                chosen = i;
        }
        if (chosen >= 0 && order[chosen].node == m_focusNode)
            --chosen;
        if (chosen < 0) {
            chosen = count - 1;
            wrap = true;
        }
    }
    // When the caller wants wraps reported, running off an end moves no focus: a forward Tab on
    // the last stop sets wrapped to 1, a backward one on the first sets it to -1. Otherwise focus
    // goes round to the other end.
    if (wrap && reportWrap) {
        if (wrapped)
            *wrapped = backward ? -1 : 1;
        return;
    }
    const TabStop& stop = order[chosen];
    if (version >= 9) {
        // True means a listener cancelled the change, so the return comes before the old button is
        // released or the new stop is stored.
        if (dispatchFocusChange(stop.node, kFocusKeyboard, m_lastKey.keyCode()))
            return;
        trackFocusButton(nullptr, false, kFocusKeyboard);
    }
    m_focusNode = stop.node;
    m_focusRect = stop.bounds;
    changeFocus(stop.node, kFocusKeyboard);
}

void KeyboardFocus::moveFocusInDirection(int direction)
{
    int version = m_host.contentVersion();
    if (version < 9)
        trackFocusButton(nullptr, false, kFocusKeyboard);
    const TabStop* best = nullptr;
    // best points into this vector, so it must stay alive and unmodified until the move is done.
    std::vector<TabStop> order = buildTabOrder();
    for (const TabStop& stop : order) {
        if (stop.node == m_focusNode || !inDirection(m_focusRect, stop.bounds, direction))
            continue;
        if (!best || better(m_focusRect, best->bounds, stop.bounds, direction))
            best = &stop;
    }
    if (best) {
        if (version >= 9) {
            if (dispatchFocusChange(best->node, kFocusKeyboard, m_lastKey.keyCode()))
                return;
            trackFocusButton(nullptr, false, kFocusKeyboard);
        }
        m_focusNode = best->node;
        m_focusRect = best->bounds;
    } else {
        if (!m_focusNode)
            return;
        // Nothing lies that way, so the focus saved before the key comes back. Older content goes
        // on to changeFocus because its button was already released at the top.
        restoreFocus();
        if (version >= 9)
            return;
    }
    changeFocus(m_focusNode, kFocusKeyboard);
}

bool KeyboardFocus::pressFocusedButton()
{
    if (!m_focusNode || !isButtonLike(*m_focusNode)) {
        m_pointerState = -1;
        return false;
    }
    // A copy of its own keeps the target fixed and alive even if the host or a click listener
    // changes m_focusNode.
    InputNodePtr button = m_focusNode;
    trackFocusButton(button, true, kFocusKeyPress);
    trackFocusButton(button, false, kFocusKeyPress);
    if (button->hasDisplayObject()) {
        KeyEventRecord click;
        click.type = "click";
        click.target = button;
        bool cancelled = false;
        m_listener.dispatchKeyEvent(click, &cancelled);
    }
    m_pointerState = -1;
    return true;
}

// Meant for after a press, when the tree may have changed: a stop with exactly the remembered
// bounds takes over the cursor, and if there is none, tabToNext picks a new one.
void KeyboardFocus::resyncFocusToRect()
{
    for (const TabStop& stop : buildTabOrder()) {
        if (stop.bounds == m_focusRect) {
            m_focusNode = stop.node;
            m_focusRect = stop.bounds;
            return;
        }
    }
    m_focusNode.reset();
    tabToNext(false);
}

// Answers true only when a listener cancelled the change; an event that is not sent counts as
// consent.
bool KeyboardFocus::dispatchFocusChange(const InputNodePtr& node, int kind, int32_t keyCode)
{
    if (kind != kFocusPointer && kind != kFocusKeyboard)
        return false;
    InputNodePtr scriptFocus = m_scriptFocus.lock();
    // A pointer change to the object that already has script focus is not announced, but a
    // keyboard one is.
    if (node && node == scriptFocus && kind != kFocusKeyboard)
        return false;
    // The event goes to the object losing focus, or to the root if there is none; the object
    // gaining it is relatedObject.
    InputNodePtr target = scriptFocus ? scriptFocus : m_scene.rootNode();
    if (!target || !target->hasDisplayObject())
        return false;
    KeyEventRecord event;
    event.type = kind == kFocusKeyboard ? "keyFocusChange" : "mouseFocusChange";
    event.target = target;
    event.relatedObject = node;
    event.cancelable = true;
    event.keyCode = kind == kFocusKeyboard ? keyCode : 0;
    bool cancelled = false;
    m_listener.dispatchKeyEvent(event, &cancelled);
    return cancelled;
}

void KeyboardFocus::trackFocusButton(const InputNodePtr& node, bool down, int reason)
{
    int version = m_host.contentVersion();
    bool otherReason = reason < 2 || reason > 4;
    if (node && node->kind() == Kind::TextField) {
        if (m_textFocus.lock() == node)
            return;
        if (version >= 9 && otherReason && dispatchFocusChange(node, reason, 0))
            return;
        InputNodePtr old = m_textFocus.lock();
        m_textFocus = node;
        m_host.focusChanged(old, node, reason);
        return;
    }
    m_focusOrigin = 0;
    // Only a press takes text focus away here, and from version 9 a cancelled event keeps it in
    // the field.
    if (down && !m_textFocus.expired()) {
        if (version >= 9 && otherReason && dispatchFocusChange(node, reason, 0))
            return;
        m_textFocus.reset();
    }
    if (node && node->kind() != Kind::Button && node->kind() != Kind::Sprite && node->kind() != Kind::MovieRoot)
        return;
    // The rectangle changes only if the host accepts the call, and a null node clears it.
    // keyFocusNavigation ignores arrows, Enter and Space for navigation while it is empty.
    if (m_host.trackButton(node, down, reason)) {
        bool showRect = node && node->scriptFlag("focusRect", m_host.stageFocusRect());
        m_focusRectBounds = showRect ? node->stagePixelBounds() : SRECT::empty();
    }
    m_pointerState = down ? 1 : 0;
}

void KeyboardFocus::changeFocus(const InputNodePtr& node, int reason)
{
    InputNodePtr old = m_playerFocus.lock();
    trackFocusButton(nullptr, false, reason);
    // Cleared before node is tracked; a text field that still held text focus would make
    // trackFocusButton return early.
    m_textFocus.reset();
    if (node) {
        m_playerFocus = node;
        trackFocusButton(node, false, reason);
    } else {
        m_playerFocus.reset();
    }
    m_focusNode = node;
    m_focusRect = node ? node->stagePixelBounds() : SRECT::empty();
    m_host.focusChanged(old, node, reason);
    m_pointerState = -1;
}

void KeyboardFocus::saveFocus()
{
    m_savedFocus = m_focusNode;
    m_savedFocusRect = m_focusRect;
}

// Node and rect travel together, because tabToNext may compute its starting key from the rect
// alone.
void KeyboardFocus::restoreFocus()
{
    m_focusNode = m_savedFocus;
    m_focusRect = m_savedFocusRect;
}

// Returns true when the key is used up, which stops keyPress from passing it on to text input.
bool KeyboardFocus::keyFocusNavigation(GlimtKey& key, int* wrapped)
{
    if (wrapped)
        *wrapped = 0;
    if (m_swallowNextKey) {
        m_swallowNextKey = false;
        return true;
    }
    if (key.special && key.keyId == kKeyTab) {
        // Without a cursor, for example after deactivation, Tab continues from the last saved
        // focus.
        if (!m_focusNode)
            restoreFocus();
        saveFocus();
        tabToNext(key.shift, wrapped != nullptr, wrapped);
        return m_focusNode != nullptr;
    }
    // A text field in text focus takes every other key: consuming them here because a focus
    // node exists would leave the field that has the focus unable to take typing.
    if (!m_textFocus.expired())
        return false;
    // A focused node without a visible focus rectangle does not navigate, yet it still consumes
    // the key.
    if (!m_focusNode || m_focusRectBounds.isEmpty() || !key.special)
        return m_focusNode != nullptr;
    if (key.keyId == kKeyMenu || key.keyId == kKeyBack)
        return true;
    saveFocus();
    switch (key.keyId) {
    case kKeyLeft:
        moveFocusInDirection(3);
        break;
    case kKeyRight:
        moveFocusInDirection(2);
        break;
    case kKeyUp:
        moveFocusInDirection(0);
        break;
    case kKeyDown:
        moveFocusInDirection(1);
        break;
    case kKeyEnter:
    case kKeySpace: {
        bool pressed = pressFocusedButton();
        // From version 10, Enter or Space on something other than a button is left to keyPress,
        // which can send it as textInput to the script focus.
        if (!pressed && !m_scriptFocus.expired() && m_host.contentVersion() >= 10)
            return false;
        int32_t index = -1;
        if (m_focusNode && (m_host.contentVersion() < 9 || isTabEnabled(*m_focusNode, m_host.contentVersion(), &index)))
            resyncFocusToRect();
        return true;
    }
    default:
        break;
    }
    return m_focusNode != nullptr;
}

void KeyboardFocus::setActive(bool active)
{
    m_host.broadcastActivation(active);
    m_active = active;
    if (active)
        return;
    // Must precede changeFocus, which empties the cursor; activation itself restores nothing.
    saveFocus();
    changeFocus(nullptr, kFocusDeactivation);
}

} // namespace player::input
