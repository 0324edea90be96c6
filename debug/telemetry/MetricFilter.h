#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace telemetry {

// One dot-separated part of a pattern: "*" only at the root; the empty segment stands for the
// leading dot of names like ".rend.paintbits".
struct MetricFilterNode {
    std::string segment;
    bool enabled;
    std::vector<std::unique_ptr<MetricFilterNode>> children;
};

// Which metric names the profiler wants: patterns kept as a tree of name segments with a flag on
// every node, answered per name and cached until the next change. A new filter enables every
// name.
class MetricFilter {
public:
    MetricFilter();

    // The tree walk; found says whether a node below the root decided.
    bool isEnabled(std::string_view name, bool* found = nullptr) const;
    // The walk's answer, remembered per name until the tree changes.
    bool isEnabledCached(std::string_view name);
    // True when the tree changed (and then the generation moves on).
    bool setEnabled(std::string_view pattern, bool enabled);
    // Bytes, for the session's memory report.
    uint64_t size();
    int32_t generation() const { return m_generation; }
    const MetricFilterNode& root() const { return *m_roots.front(); }

private:
    struct CacheEntry {
        bool result;
        int32_t generation;
    };
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>()(name); }
    };

    // The root alone: a list of one, walked like any other.
    std::vector<std::unique_ptr<MetricFilterNode>> m_roots;
    std::unordered_map<std::string, CacheEntry, NameHash, std::equal_to<>> m_cache;
    int32_t m_generation { 0 };
    int32_t m_sizeGeneration { -1 };
    uint64_t m_treeSize { 0 };
};

} // namespace telemetry
