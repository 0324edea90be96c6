/*
 * Encrypts SQLite pages with AES in counter mode and authenticates them with a CBC-MAC, keeping
 * the tag and the nonce in the reserved tail of the page. SQLite reaches a codec through a table
 * of plain functions that cast its state pointer and forward to PageCodec. Encoding takes a new
 * nonce, tags the plain content and leaves the result in a work buffer; decoding works in the
 * caller's page and checks the tag last. The page size has to be set before a page is transformed.
 */
#include "storage/sql/PageCodec.h"

#include "foundation/numeric/RandomBytes.h"
#include "third_party/sqlite/sqlite3_additions.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <pthread.h>

namespace storage {

namespace {

constexpr size_t kBlock = foundation::AesKey::kBlockSize;
// Page 1's file-header fields that stay in plain.
constexpr int kPlainHeaderStart = 16;
// Exclusive, so bytes 16 to 23 stay readable: SQLite needs the page size and reserved size in them
// before a page can be decoded.
constexpr int kPlainHeaderEnd = 24;

// Counts the forks of this process, so that a codec sees that its nonce pool was copied.
std::atomic<uint32_t> s_forks { 0 };

// The handler runs in the child only, so the parent's count stays. A fork before the first call is
// not counted and need not be: takeNonce() calls this before it fills a pool.
uint32_t forksSoFar()
{
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, [] { s_forks.fetch_add(1); }); });
    return s_forks.load();
}

} // namespace

// A short key is repeated to 16 bytes (with 5 bytes, rawKey[5] is key[0] again) and a longer one
// is cut to 16. keyLength keeps the used length, so key() reports it without the repeats. The key
// must not point into this context, because wipe() clears rawKey first.
void PageKeyContext::schedule(const uint8_t* key, int length)
{
    wipe();
    if (!key || length <= 0)
        return;
    int used = std::min(length, 16);
    for (int i = 0; i < 16; ++i)
        rawKey[i] = key[i % used];
    keyLength = uint8_t(used);
    noKey = false;
    aes.setKey(rawKey, sizeof rawKey, foundation::AesKey::Direction::Encryption);
}

void PageKeyContext::wipe()
{
    explicit_bzero(rawKey, sizeof rawKey);
    keyLength = 0;
    noKey = true;
    aes.clear();
}

PageCodec::PageCodec(const uint8_t* key, int length)
{
    m_write.schedule(key, length);
    copyContext(m_read, m_write);
}

bool PageCodec::takeNonce(uint8_t* nonce)
{
    uint32_t forks = forksSoFar();
    if (!m_nonces) {
        m_nonces.reset(new (std::nothrow) uint8_t[kNoncePoolBytes]);
        if (!m_nonces)
            return false;
    }
    // A forked child holds a copy of the pool and would hand out the parent's nonces again,
    // repeating keystream under the same key. Offset and fork count change only after a successful
    // fill, so a failed one is retried on the next call.
    if (m_nonceOffset + kBlock > kNoncePoolBytes || forks != m_nonceForks) {
        if (!foundation::generateSecureRandomBytes(m_nonces.get(), kNoncePoolBytes))
            return false;
        m_nonceOffset = 0;
        m_nonceForks = forks;
    }
    std::memcpy(nonce, m_nonces.get() + m_nonceOffset, kBlock);
    m_nonceOffset += kBlock;
    return true;
}

PageCodec::~PageCodec()
{
    m_write.wipe();
    m_read.wipe();
    if (m_work)
        explicit_bzero(m_work.get(), m_workSize);
}

void PageCodec::copyContext(PageKeyContext& to, const PageKeyContext& from)
{
    to.wipe();
    to.keyLength = from.keyLength;
    to.noKey = from.noKey;
    std::memcpy(to.rawKey, from.rawKey, sizeof to.rawKey);
    to.aes = from.aes;
}

void PageCodec::setPageSize(int pageSize, int reserve)
{
    m_pageSize = pageSize;
    m_usableSize = pageSize - reserve;
}

int PageCodec::key(const uint8_t** bytes) const
{
    *bytes = m_read.rawKey;
    return m_read.noKey ? 0 : m_read.keyLength;
}

// For 4096-byte pages this takes 8200 bytes, with the output page at 4100. The buffer only grows,
// and an old one is cleared before it is freed. After a failed allocation m_failed stops further
// attempts.
bool PageCodec::ensureWorkBuffer()
{
    // The keystream first, the output page from page size + 4 on.
    size_t wanted = 2 * size_t(m_pageSize) + 8;
    if (m_work && m_workSize >= wanted)
        return true;
    if (m_failed)
        return false;
    if (m_work)
        explicit_bzero(m_work.get(), m_workSize);
    m_work.reset(new (std::nothrow) uint8_t[wanted]);
    if (!m_work) {
        m_failed = true;
        m_workSize = 0;
        return false;
    }
    m_workSize = wanted;
    return true;
}

// The counters are laid out first so that one call encrypts them all. Two counting bytes give
// 65536 distinct blocks, and the largest SQLite page has 4096, so none repeats within a page.
void PageCodec::keystream(const foundation::AesKey& aes, const uint8_t* nonce, size_t blocks, uint8_t* counters, uint8_t* out)
{
    uint8_t counter[kBlock];
    std::memcpy(counter, nonce, kBlock);
    for (size_t i = 0; i < blocks; ++i) {
        std::memcpy(counters + kBlock * i, counter, kBlock);
        // Bytes 4 and 5 count; byte 5 wraps without a further carry.
        if (++counter[4] == 0)
            ++counter[5];
    }
    aes.encryptBlocks(counters, blocks, out);
}

// The length has to be a multiple of the block size. scratch receives as many bytes of CBC output,
// of which only the last block, left in chain, matters.
void PageCodec::tag(const foundation::AesKey& aes, const uint8_t* nonce, const uint8_t* data, size_t length, uint8_t* scratch, uint8_t* out)
{
    // CBC-MAC with the nonce as the first block: CBC over the data from AES(nonce).
    uint8_t chain[kBlock];
    aes.encryptBlock(nonce, chain);
    aes.cbcEncrypt(chain, data, length / kBlock, scratch);
    std::memcpy(out, chain, kBlock);
    explicit_bzero(chain, sizeof chain);
}

PageCodec::Result PageCodec::transform(uint8_t* page, uint32_t pageNumber, int operation, uint8_t** output)
{
    *output = page;
    // 7 is odd, so it encodes with the read key; 6 encodes with the write key, and 3 decodes.
    if (operation == 0)
        operation = 7;
    const PageKeyContext& context = (operation & 1) ? m_read : m_write;
    int usable = m_usableSize;
    if (!m_work) {
        if (m_failed)
            return Result::OutOfMemory;
        if (m_pageSize - usable < kReservedBytes || usable <= 0 || usable % int(kBlock))
            return Result::Unchanged;
    }
    if (!ensureWorkBuffer())
        return Result::OutOfMemory;
    if (context.noKey)
        return Result::Unchanged;

    // With 4096-byte pages and 32 reserved, 4064 / 16 + 1 is 255 blocks or 4080 bytes. The nonce
    // at 4080 stays plain, since decoding has to read it first.
    size_t blocks = size_t(usable) / kBlock + 1; // the content and the tag
    uint8_t* stream = m_work.get();
    uint8_t* out = m_work.get() + m_pageSize + 4;
    uint8_t* pageTag = page + usable;
    uint8_t* nonce = page + usable + kBlock;

    if (operation == 3) {
        keystream(context.aes, nonce, blocks, out, stream);
        for (size_t i = 0; i < usable + kBlock; ++i)
            page[i] ^= stream[i];
        if (pageNumber == 1) {
            // These bytes were stored plain, so a second XOR undoes the first. It has to come
            // before the tag is computed, which covers them.
            for (int i = kPlainHeaderStart; i < kPlainHeaderEnd; ++i)
                page[i] ^= stream[i];
        }
        uint8_t expected[kBlock];
        tag(context.aes, nonce, page, size_t(usable), out, expected);
        bool matches = std::memcmp(expected, pageTag, kBlock) == 0;
        explicit_bzero(expected, sizeof expected);
        return matches ? Result::Done : Result::TagMismatch;
    }

    if (!takeNonce(nonce))
        return Result::NoRandomBytes;
    keystream(context.aes, nonce, blocks, out, stream);
    // Both calls use out as scratch, so the encoded page may be written there only afterwards. The
    // tag goes into the caller's page and is encrypted by the XOR below.
    tag(context.aes, nonce, page, size_t(usable), out, pageTag);
    for (size_t i = 0; i < usable + kBlock; ++i)
        out[i] = page[i] ^ stream[i];
    if (pageNumber == 1)
        std::memcpy(out + kPlainHeaderStart, page + kPlainHeaderStart, kPlainHeaderEnd - kPlainHeaderStart);
    std::memcpy(out + usable + kBlock, page + usable + kBlock, size_t(m_pageSize - usable) - kBlock);
    *output = out;
    return Result::Done;
}

namespace {

void* createCodec(const void* key, int length)
{
    return new (std::nothrow) PageCodec(static_cast<const uint8_t*>(key), length);
}

void* transformPage(void* state, void* page, unsigned pageNumber, int operation, int* resultCode)
{
    uint8_t* output = nullptr;
    switch (static_cast<PageCodec*>(state)->transform(static_cast<uint8_t*>(page), pageNumber, operation, &output)) {
    case PageCodec::Result::Done:
    case PageCodec::Result::Unchanged:
        return output;
    case PageCodec::Result::TagMismatch:
        *resultCode = SQLITE_CORRUPT;
        return nullptr;
    case PageCodec::Result::NoRandomBytes:
        *resultCode = SQLITE_IOERR;
        return nullptr;
    case PageCodec::Result::OutOfMemory:
        break;
    }
    *resultCode = SQLITE_NOMEM;
    return nullptr;
}

void changePageSize(void* state, int pageSize, int reserve)
{
    static_cast<PageCodec*>(state)->setPageSize(pageSize, reserve);
}

void freeCodec(void* state)
{
    delete static_cast<PageCodec*>(state);
}

void beginRekey(void* state, const void* key, int length)
{
    static_cast<PageCodec*>(state)->beginRekey(static_cast<const uint8_t*>(key), length);
}

void commitRekey(void* state)
{
    static_cast<PageCodec*>(state)->commitRekey();
}

void revertRekey(void* state)
{
    static_cast<PageCodec*>(state)->revertRekey();
}

int readKey(void* state, const void** key)
{
    const uint8_t* bytes = nullptr;
    int length = static_cast<PageCodec*>(state)->key(&bytes);
    *key = bytes;
    return length;
}

// The entries are positional and must follow the field order of sqlite3_page_codec.
const sqlite3_page_codec pageCodecMethods = {
    createCodec, transformPage, changePageSize, freeCodec, beginRekey, commitRekey, revertRekey, readKey,
};

} // namespace

void registerPageCodec()
{
    static std::once_flag once;
    std::call_once(once, [] { sqlite3_page_codec_register(&pageCodecMethods); });
}

} // namespace storage
