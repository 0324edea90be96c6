/*
 * Implements reference-counted glyph bitmaps and a hash cache that holds either those or outlines,
 * under a byte budget and an entry limit. An entry sits in two linked structures at once: a bucket
 * chain for finding it by key and a recency list for choosing what to drop. Inserts and touching
 * lookups put an entry at the recent end, while trimming and ageing take from the old end. Nothing
 * here locks, so callers must serialise their use of a cache and its bitmaps.
 */
#include "text/fields/distance/GlyphCache.h"

#include "text/fields/distance/GlyphRasterizer.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace textfields::distance {

// One zeroed block holds the object, its extra words and its pixels: a 20 by 30 grey bitmap with
// 12 extra words takes 48 + 600 bytes beyond the object. The memory comes from calloc, so it must
// be given back through release and not with delete.
GlyphBitmap* GlyphBitmap::create(bool colour, uint16_t width, uint16_t height, uint16_t extraWords)
{
    size_t bytes = sizeof(GlyphBitmap) + 4 * static_cast<size_t>(extraWords)
        + static_cast<size_t>(width) * static_cast<size_t>(height) * (colour ? 4 : 1);
    void* memory = std::calloc(1, bytes);
    if (!memory)
        return nullptr;
    auto* bitmap = new (memory) GlyphBitmap();
    bitmap->m_colour = colour;
    bitmap->m_width = width;
    bitmap->m_height = height;
    bitmap->m_extraWords = extraWords;
    return bitmap;
}

void GlyphBitmap::release(GlyphBitmap* bitmap)
{
    if (!bitmap || --bitmap->m_refCount > 0)
        return;
    bitmap->~GlyphBitmap();
    std::free(bitmap);
}

struct GlyphCache::Node {
    Node* next; // bucket chain
    Node** link; // the pointer that points at this node
    Node* older;
    Node* newer;
    void* value;
    int32_t stamp;
    uint32_t key[kMaxKeyWords];
};

namespace {

// Jenkins' lookup2 mixing of three words.
inline void mixWords(uint32_t& a, uint32_t& b, uint32_t& c)
{
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

// Mixes three words per round: an 11-word key takes three rounds, then its last two words go into
// a and b before the final mix. Collisions only cost time, because lookups compare the whole key.
uint32_t hashKey(const uint32_t* key, uint32_t words)
{
    uint32_t a = 0x9E3779B9u;
    uint32_t b = 0x9E3779B9u;
    uint32_t c = words;
    uint32_t i = 0;
    for (; i + 3 <= words; i += 3) {
        a += key[i];
        b += key[i + 1];
        c += key[i + 2];
        mixWords(a, b, c);
    }
    if (i < words)
        a += key[i];
    if (i + 1 < words)
        b += key[i + 1];
    mixWords(a, b, c);
    return c;
}

// Building the value from bytes gives the same result for any alignment and byte order.
inline uint32_t readHalf(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
}

} // namespace

GlyphCache* GlyphCache::create(uint32_t budget, uint32_t maxEntries, int32_t kind, uint32_t log2Buckets, uint32_t keyWords)
{
    if (kind < 0 || kind >= 2 || budget == 0 || maxEntries == 0 || keyWords == 0 || keyWords > kMaxKeyWords || log2Buckets > 20)
        return nullptr;
    auto* cache = new (std::nothrow) GlyphCache();
    if (!cache)
        return nullptr;
    // A power of two lets a mask pick the bucket: 13 gives 8192 buckets and the mask 0x1FFF.
    cache->m_bucketCount = 1u << log2Buckets;
    cache->m_buckets = new (std::nothrow) Node*[cache->m_bucketCount]();
    if (!cache->m_buckets) {
        delete cache;
        return nullptr;
    }
    cache->m_budget = budget;
    cache->m_maxEntries = maxEntries;
    cache->m_kind = static_cast<GlyphCacheKind>(kind);
    cache->m_keyWords = keyWords;
    cache->m_bucketMask = cache->m_bucketCount - 1;
    return cache;
}

void GlyphCache::destroy(GlyphCache* cache)
{
    if (!cache)
        return;
    for (uint32_t i = 0; i < cache->m_bucketCount; ++i) {
        Node* node = cache->m_buckets[i];
        while (node) {
            // Read before the node is freed. A bitmap loses only the cache's reference here, so
            // one that a record still holds outlives the cache.
            Node* next = node->next;
            cache->releaseNode(node);
            node = next;
        }
    }
    delete[] cache->m_buckets;
    delete cache;
}

// Used both to charge and to refund the budget, so a value's size must not change while it is
// cached.
size_t GlyphCache::valueSize(const void* value) const
{
    if (m_kind == GlyphCacheKind::SharedBitmaps)
        return static_cast<const GlyphBitmap*>(value)->byteSize();
    return static_cast<size_t>(static_cast<const NormalizedOutline*>(value)->totalSize);
}

GlyphCache::Node** GlyphCache::bucketFor(const uint32_t* key)
{
    return &m_buckets[hashKey(key, m_keyWords) & m_bucketMask];
}

// Without touch the counters, recency and stamp stay as they are, which suits the duplicate check
// in insert. The value still belongs to the cache, so a caller that keeps a bitmap adds its own
// reference.
void* GlyphCache::lookup(const uint32_t* key, bool touch, int32_t stamp)
{
    for (Node* node = *bucketFor(key); node; node = node->next) {
        if (std::memcmp(node->key, key, 4 * m_keyWords) != 0)
            continue;
        if (touch) {
            ++m_hits;
            unlinkRecency(node);
            pushMostRecent(node);
            node->stamp = stamp;
        }
        return node->value;
    }
    if (touch)
        ++m_misses;
    return nullptr;
}

void GlyphCache::unlinkRecency(Node* node)
{
    // A missing neighbour means the node is at that end of the list, so the list's end pointer
    // moves instead.
    if (node->older)
        node->older->newer = node->newer;
    else
        m_leastRecent = node->newer;
    if (node->newer)
        node->newer->older = node->older;
    else
        m_mostRecent = node->older;
    node->older = node->newer = nullptr;
}

void GlyphCache::pushMostRecent(Node* node)
{
    node->older = m_mostRecent;
    node->newer = nullptr;
    if (m_mostRecent)
        m_mostRecent->newer = node;
    else
        m_leastRecent = node;
    m_mostRecent = node;
}

// On false the value stays with the caller. On true the cache owns an outline outright, but only
// adds one reference to a bitmap. A key already present is refused, not replaced.
bool GlyphCache::insert(const uint32_t* key, void* value, int32_t stamp)
{
    if (!value)
        return false;
    size_t size = valueSize(value);
    if (size > m_budget || lookup(key, false, 0))
        return false;
    auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (!node)
        return false;
    Node** link = bucketFor(key);
    while (*link)
        link = &(*link)->next;
    *link = node;
    node->link = link;
    std::memcpy(node->key, key, 4 * m_keyWords);
    node->value = value;
    node->stamp = stamp;
    pushMostRecent(node);
    if (m_kind == GlyphCacheKind::SharedBitmaps)
        static_cast<GlyphBitmap*>(value)->addReference();
    uint32_t before = m_usedBytes;
    uint32_t countBefore = static_cast<uint32_t>(m_entryCount);
    m_usedBytes += nodeSize() + static_cast<uint32_t>(size);
    ++m_entryCount;
    bool overBudget = static_cast<uint64_t>(before) + size > m_budget;
    if (countBefore < m_maxEntries && !overBudget)
        return true;
    // The entry just added stays: trimming stops before it.
    if (countBefore >= m_maxEntries && m_leastRecent != node)
        evictOldest();
    // Trimming also stops when the oldest entry is a bitmap referenced elsewhere, so usage can
    // stay above the budget for a while.
    while (overBudget && m_usedBytes > m_budget && m_leastRecent != node && evictOldest()) { }
    return true;
}

bool GlyphCache::evictOldest()
{
    return m_leastRecent && evict(m_leastRecent);
}

bool GlyphCache::evict(Node* node)
{
    if (m_kind == GlyphCacheKind::SharedBitmaps && static_cast<GlyphBitmap*>(node->value)->refCount() > 1)
        return false;
    *node->link = node->next;
    // The following node must point back at the slot that now holds it, or its own removal would
    // write into the freed node.
    if (node->next)
        node->next->link = node->link;
    unlinkRecency(node);
    // Must come before releaseNode, because the size is read from the value.
    m_usedBytes -= nodeSize() + static_cast<uint32_t>(valueSize(node->value));
    --m_entryCount;
    releaseNode(node);
    return true;
}

void GlyphCache::releaseNode(Node* node)
{
    if (m_kind == GlyphCacheKind::SharedBitmaps)
        GlyphBitmap::release(static_cast<GlyphBitmap*>(node->value));
    else
        NormalizedOutline::destroy(static_cast<NormalizedOutline*>(node->value));
    std::free(node);
}

void GlyphCache::ageOut(int32_t limit)
{
    // The list is in stamp order as long as the clock does not run back, so the first newer stamp
    // ends the scan: with limit 15000, stamps 9000 and 15000 go and 15001 stays. A bitmap still in
    // use ends it too.
    while (m_leastRecent && m_leastRecent->stamp <= limit && evict(m_leastRecent)) { }
}

uint32_t glyphDataHash(const uint8_t* data, size_t length)
{
    if (!data || length == 0)
        return 0;
    uint32_t hash = static_cast<uint32_t>(length);
    // Seven bytes make one four-byte block and a rest of 3, which the switch reads as a half-word
    // and a single byte.
    size_t rest = length & 3;
    for (size_t blocks = length >> 2; blocks > 0; --blocks, data += 4) {
        hash += readHalf(data);
        hash ^= (hash << 16) ^ (readHalf(data + 2) << 11);
        hash += hash >> 11;
    }
    switch (rest) {
    case 3:
        hash += readHalf(data);
        hash ^= hash << 16;
        hash ^= static_cast<uint32_t>(data[2]) << 18;
        hash += hash >> 11;
        break;
    case 2:
        hash += readHalf(data);
        hash ^= hash << 11;
        hash += hash >> 17;
        break;
    case 1:
        hash += data[0];
        hash ^= hash << 10;
        hash += hash >> 1;
        break;
    default:
        break;
    }
    // These last shifts spread the final bytes, which have been through the least mixing, across
    // the word.
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 2;
    hash += hash >> 15;
    hash ^= hash << 10;
    return hash;
}

} // namespace textfields::distance
