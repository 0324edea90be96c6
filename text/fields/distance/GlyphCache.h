#pragma once

// The glyph caches of distance-field text: a byte-budgeted, least-recently-used map from fixed
// length keys of 32-bit words to glyph outlines (owned by the cache) or glyph bitmaps (shared by
// reference count with whoever draws them), with ageing by time stamp.

#include <cstddef>
#include <cstdint>

namespace textfields::distance {

// A glyph image: coverage bytes (or four bytes per pixel), with extra words that say how to
// place it again. One allocation holds the header, the extra words and the pixels.
class GlyphBitmap {
public:
    // Null when the size cannot be allocated. The reference count starts at 0.
    static GlyphBitmap* create(bool colour, uint16_t width, uint16_t height, uint16_t extraWords);
    // Drops one reference; frees the bitmap when none is left.
    static void release(GlyphBitmap* bitmap);
    void addReference() { ++m_refCount; }
    int32_t refCount() const { return m_refCount; }

    bool isColour() const { return m_colour; }
    uint16_t width() const { return m_width; }
    uint16_t height() const { return m_height; }
    uint16_t extraWordCount() const { return m_extraWords; }
    uint32_t* extras() { return m_extraWords ? reinterpret_cast<uint32_t*>(this + 1) : nullptr; }
    const uint32_t* extras() const { return m_extraWords ? reinterpret_cast<const uint32_t*>(this + 1) : nullptr; }
    uint8_t* pixels() { return reinterpret_cast<uint8_t*>(this + 1) + 4 * static_cast<size_t>(m_extraWords); }
    const uint8_t* pixels() const { return reinterpret_cast<const uint8_t*>(this + 1) + 4 * static_cast<size_t>(m_extraWords); }
    size_t rowBytes() const { return static_cast<size_t>(m_width) * (m_colour ? 4 : 1); }
    // What the bitmap counts for in a cache budget: a 32-byte header, the extra words, the pixels.
    size_t byteSize() const { return 32 + 4 * static_cast<size_t>(m_extraWords) + rowBytes() * m_height; }

private:
    GlyphBitmap() = default;
    bool m_colour { false };
    uint16_t m_width { 0 };
    uint16_t m_height { 0 };
    uint16_t m_extraWords { 0 };
    int32_t m_refCount { 0 };
};

enum class GlyphCacheKind : int32_t {
    OwnedOutlines = 0, // values are NormalizedOutline records the cache frees
    SharedBitmaps = 1, // values are GlyphBitmaps the cache holds one reference to
};

class GlyphCache {
public:
    static constexpr uint32_t kMaxKeyWords = 16;

    // Null for an unknown kind, a zero budget, entry limit or key length, or a key longer
    // than kMaxKeyWords.
    static GlyphCache* create(uint32_t budget, uint32_t maxEntries, int32_t kind, uint32_t log2Buckets, uint32_t keyWords);
    // Releases every value (bitmaps still held elsewhere survive with those references).
    static void destroy(GlyphCache* cache);

    // The value of an equal key, or null. A touching lookup counts a hit or a miss and makes a
    // hit the most recent entry, stamped with `stamp`.
    void* lookup(const uint32_t* key, bool touch, int32_t stamp);
    // Adds an entry as the most recent one; for bitmaps the cache takes its own reference.
    // False when not added: a null value, a key already present, a value larger than the
    // whole budget, or no memory. The entry added is never the one evicted to make room.
    bool insert(const uint32_t* key, void* value, int32_t stamp);
    // Removes the least recently used entry; false when there is none or it is a bitmap that
    // a drawer still holds.
    bool evictOldest();
    // Removes entries from the least recent end while they are stamped at or below `limit`.
    void ageOut(int32_t limit);

    uint32_t budget() const { return m_budget; }
    uint32_t usedBytes() const { return m_usedBytes; }
    int32_t entryCount() const { return m_entryCount; }
    int32_t hits() const { return m_hits; }
    int32_t misses() const { return m_misses; }
    uint32_t nodeSize() const { return 48 + 4 * m_keyWords; }

private:
    struct Node;
    GlyphCache() = default;
    ~GlyphCache() = default;
    size_t valueSize(const void* value) const;
    Node** bucketFor(const uint32_t* key);
    void unlinkRecency(Node* node);
    void pushMostRecent(Node* node);
    void releaseNode(Node* node);
    bool evict(Node* node);

    uint32_t m_budget { 0 };
    uint32_t m_usedBytes { 0 };
    uint32_t m_maxEntries { 0 };
    int32_t m_entryCount { 0 };
    int32_t m_hits { 0 };
    int32_t m_misses { 0 };
    GlyphCacheKind m_kind { GlyphCacheKind::OwnedOutlines };
    uint32_t m_keyWords { 0 };
    uint32_t m_bucketCount { 0 };
    uint32_t m_bucketMask { 0 };
    Node* m_mostRecent { nullptr };
    Node* m_leastRecent { nullptr };
    Node** m_buckets { nullptr };
};

// The 32-bit hash of a font's glyph data that glyph keys carry (0 for no data).
uint32_t glyphDataHash(const uint8_t* data, size_t length);

} // namespace textfields::distance
