/*
 * Keeps compiled shaders in a chained hash table from a 64-bit key to an owned shader and a list
 * of numbers. Lookups and updates start at findNode, so a key has at most one node, and insert
 * adds a node only when that search fails. Growth moves nodes between chains without copying them,
 * so a reference to a node's list stays valid until release().
 */
#include "player/script/ShaderCache.h"

#include <cstdlib>

namespace player {

namespace {

size_t bucketOf(uint64_t key, size_t buckets)
{
    // Mixes the key so that keys differing in high bits spread too.
    key ^= key >> 33;
    key *= 0xff51afd7ed558ccdull;
    key ^= key >> 33;
    return size_t(key % buckets);
}

} // namespace

ShaderCacheHelper::Node* ShaderCacheHelper::findNode(uint64_t key) const
{
    // bucketOf divides by the bucket count, so an empty array has to be caught before the call.
    if (m_buckets.empty())
        return nullptr;
    for (Node* node = m_buckets[bucketOf(key, m_buckets.size())].get(); node; node = node->next.get()) {
        if (node->key == key)
            return node;
    }
    return nullptr;
}

CachedShader* ShaderCacheHelper::find(uint64_t key) const
{
    Node* node = findNode(key);
    return node ? node->value.get() : nullptr;
}

const std::vector<uint32_t>* ShaderCacheHelper::items(uint64_t key) const
{
    Node* node = findNode(key);
    return node ? &node->items : nullptr;
}

std::vector<uint32_t>& ShaderCacheHelper::insert(uint64_t key, std::unique_ptr<CachedShader> shader)
{
    if (Node* node = findNode(key)) {
        // The old shader is destroyed here, which ends pointers find() gave to it; the key's item
        // list is kept.
        node->value = std::move(shader);
        return node->items;
    }
    if (m_buckets.empty())
        m_buckets.resize(kInitialBuckets);
    // Keeps the average chain at two nodes or fewer: with 16 buckets, the 33rd key (33 > 32)
    // doubles the array to 32 before its bucket is chosen.
    if (m_count + 1 > m_buckets.size() * 2)
        grow();
    auto node = std::make_unique<Node>();
    node->key = key;
    node->value = std::move(shader);
    std::unique_ptr<Node>& head = m_buckets[bucketOf(key, m_buckets.size())];
    node->next = std::move(head);
    head = std::move(node);
    ++m_count;
    return head->items;
}

bool ShaderCacheHelper::addItem(uint64_t key, uint32_t item)
{
    Node* node = findNode(key);
    if (!node || node->items.size() >= kMaxEntries)
        return false;
    node->items.push_back(item);
    return true;
}

void ShaderCacheHelper::grow()
{
    size_t buckets = m_buckets.size() * 2;
    // A table this large is a corrupt count, not a cache: the process stops as for an object
    // too large.
    if (buckets > kMaxEntries)
        std::abort();
    std::vector<std::unique_ptr<Node>> grown(buckets);
    for (std::unique_ptr<Node>& head : m_buckets) {
        while (head) {
            std::unique_ptr<Node> node = std::move(head);
            head = std::move(node->next);
            // A key's bucket depends on the bucket count, so the old index cannot be reused.
            std::unique_ptr<Node>& target = grown[bucketOf(node->key, buckets)];
            node->next = std::move(target);
            target = std::move(node);
        }
    }
    m_buckets = std::move(grown);
}

void ShaderCacheHelper::release()
{
    // Chains are unlinked one node at a time, so a long chain does not recurse.
    for (std::unique_ptr<Node>& head : m_buckets) {
        while (head)
            head = std::move(head->next);
    }
    m_buckets.clear();
    m_count = 0;
}

void ShaderCacheHelper::reset()
{
    release();
    m_buckets.resize(kInitialBuckets);
}

} // namespace player
