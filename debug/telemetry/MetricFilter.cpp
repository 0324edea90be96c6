#include "debug/telemetry/MetricFilter.h"

namespace telemetry {

namespace {

using NodeList = std::vector<std::unique_ptr<MetricFilterNode>>;

enum class Match { Exact, Prefix, None };

// The length of a name or pattern without a trailing "*" (and the dot before it) or a trailing
// dot; "*" alone and the empty text have none.
size_t effectiveLength(std::string_view text)
{
    if (text.empty() || text == "*")
        return 0;
    if (text.back() == '*')
        return text.size() >= 2 && text[text.size() - 2] == '.' ? text.size() - 2 : text.size() - 1;
    if (text.back() == '.')
        return text.size() - 1;
    return text.size();
}

Match match(const MetricFilterNode& node, std::string_view text)
{
    if (!node.segment.empty() && node.segment[0] == '*')
        return !text.empty() && text[0] == '*' ? Match::Exact : Match::Prefix;
    size_t length = node.segment.size();
    size_t effective = effectiveLength(text);
    if (effective < length || text.compare(0, length, node.segment) != 0)
        return Match::None;
    if (length == effective)
        return Match::Exact;
    return text[length] == '.' ? Match::Prefix : Match::None;
}

// The text below a node that is a proper prefix of it; the root's "*" takes nothing away.
std::string_view below(const MetricFilterNode& node, std::string_view text)
{
    if (!node.segment.empty() && node.segment[0] == '*')
        return text;
    return text.substr(node.segment.size() + 1);
}

bool walk(const NodeList& list, std::string_view text, bool* found)
{
    for (const auto& node : list) {
        switch (match(*node, text)) {
        case Match::Prefix:
            if (!node->children.empty()) {
                bool foundBelow = false;
                bool answer = walk(node->children, below(*node, text), &foundBelow);
                if (foundBelow) {
                    *found = true;
                    return answer;
                }
            }
            *found = true;
            return node->enabled;
        case Match::Exact:
            *found = true;
            return node->enabled;
        case Match::None:
            break;
        }
    }
    *found = false;
    return false;
}

// The nodes of a pattern: every segment up to the last carries the inner flag, the last the
// leaf flag. A trailing "*" or dot ends the branch.
std::unique_ptr<MetricFilterNode> newBranch(std::string_view text, bool leaf, bool inner)
{
    size_t dot = text.find('.');
    if (dot != std::string_view::npos && dot + 1 < text.size() && text[dot + 1] != '*') {
        auto node = std::make_unique<MetricFilterNode>(MetricFilterNode { std::string(text.substr(0, dot)), inner, {} });
        node->children.push_back(newBranch(text.substr(dot + 1), leaf, inner));
        return node;
    }
    return std::make_unique<MetricFilterNode>(MetricFilterNode { std::string(text.substr(0, dot)), leaf, {} });
}

// Children that all agree with their node and have none of their own are dropped.
bool collapse(MetricFilterNode& node)
{
    if (node.children.empty())
        return false;
    for (const auto& child : node.children) {
        if (child->enabled != node.enabled || !child->children.empty())
            return false;
    }
    node.children.clear();
    return true;
}

bool set(NodeList& list, std::string_view text, bool enabled, bool* found, bool* collapsed)
{
    for (auto& node : list) {
        switch (match(*node, text)) {
        case Match::Prefix: {
            std::string_view rest = below(*node, text);
            bool changed = false;
            bool foundBelow = false;
            bool collapsedBelow = false;
            if (!node->children.empty())
                changed = set(node->children, rest, enabled, &foundBelow, &collapsedBelow);
            if (!foundBelow) {
                node->children.insert(node->children.begin(), newBranch(rest, enabled, node->enabled));
                changed = true;
            }
            *found = true;
            *collapsed = collapsedBelow && collapse(*node);
            return changed;
        }
        case Match::Exact: {
            *found = true;
            bool flagChanged = node->enabled != enabled;
            bool hadChildren = !node->children.empty();
            *collapsed = flagChanged || hadChildren;
            node->children.clear();
            node->enabled = enabled;
            // Removing the children changes the answers below the node even when its own flag
            // stays, so that counts as a change too: cached answers must be recomputed.
            return flagChanged || hadChildren;
        }
        case Match::None:
            break;
        }
    }
    *found = false;
    *collapsed = false;
    return false;
}

uint64_t treeSize(const MetricFilterNode& node)
{
    uint64_t size = node.segment.size() + 32;
    for (const auto& child : node.children)
        size += treeSize(*child);
    return size;
}

} // namespace

MetricFilter::MetricFilter()
{
    m_roots.push_back(std::make_unique<MetricFilterNode>(MetricFilterNode { "*", true, {} }));
}

bool MetricFilter::isEnabled(std::string_view name, bool* found) const
{
    // The root's "*" matches every name, so the walk always answers.
    bool foundAny = false;
    bool answer = walk(m_roots, name, &foundAny);
    if (found)
        *found = foundAny;
    return answer;
}

bool MetricFilter::isEnabledCached(std::string_view name)
{
    auto entry = m_cache.find(name);
    if (entry != m_cache.end() && entry->second.generation == m_generation)
        return entry->second.result;
    bool result = isEnabled(name);
    if (entry != m_cache.end())
        entry->second = { result, m_generation };
    else
        m_cache.emplace(std::string(name), CacheEntry { result, m_generation });
    return result;
}

bool MetricFilter::setEnabled(std::string_view pattern, bool enabled)
{
    bool found = false;
    bool collapsed = false;
    if (!set(m_roots, pattern, enabled, &found, &collapsed))
        return false;
    ++m_generation;
    return true;
}

uint64_t MetricFilter::size()
{
    if (m_sizeGeneration != m_generation) {
        m_treeSize = treeSize(*m_roots.front());
        m_sizeGeneration = m_generation;
    }
    return m_treeSize + 8 * m_cache.size() + 80;
}

} // namespace telemetry
