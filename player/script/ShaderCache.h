#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace player {

// A compiled shader the cache owns; released through its virtual destructor.
class CachedShader {
public:
    virtual ~CachedShader() = default;
};

// The shader cache the process globals and the GPU renderer share: a chained hash table from a
// program key to its shader, each entry with a list of items (the variants made from it).
class ShaderCacheHelper {
public:
    static constexpr size_t kInitialBuckets = 16;
    // Bucket arrays and item lists beyond this are refused as objects too large.
    static constexpr size_t kMaxEntries = size_t(1) << 29;

    ShaderCacheHelper() { m_buckets.resize(kInitialBuckets); }
    ~ShaderCacheHelper() { release(); }
    ShaderCacheHelper(const ShaderCacheHelper&) = delete;
    ShaderCacheHelper& operator=(const ShaderCacheHelper&) = delete;

    // The entry's shader, or null.
    CachedShader* find(uint64_t key) const;
    // Stores the shader under the key (replacing one there); its item list.
    std::vector<uint32_t>& insert(uint64_t key, std::unique_ptr<CachedShader> shader);
    // Appends an item to the key's list; false when there is no entry or the list is full.
    bool addItem(uint64_t key, uint32_t item);
    const std::vector<uint32_t>* items(uint64_t key) const;

    // Releases every shader and entry and starts again with 16 empty buckets.
    void reset();
    size_t size() const { return m_count; }
    size_t bucketCount() const { return m_buckets.size(); }

private:
    struct Node {
        uint64_t key;
        std::unique_ptr<CachedShader> value;
        std::vector<uint32_t> items;
        std::unique_ptr<Node> next;
    };
    Node* findNode(uint64_t key) const;
    void release();
    void grow();

    std::vector<std::unique_ptr<Node>> m_buckets;
    size_t m_count { 0 };
};

} // namespace player
