#pragma once

#include "foundation/crypto/AesKey.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace storage {

// One key of a database page codec: the 16 raw bytes (a shorter key repeats, a longer one
// is cut) and their AES-128 schedule; a context without a key leaves pages untouched.
struct PageKeyContext {
    uint8_t keyLength { 0 };
    bool noKey { true };
    uint8_t rawKey[16] {};
    foundation::AesKey aes { foundation::AesEngine::ProcessorInstructions };

    void schedule(const uint8_t* key, int length);
    void wipe();
};

// The codec of one database (main or attached): every page is encrypted with AES-128 in
// counter mode under a fresh 16-byte nonce from the system's random source (never a generator
// whose state a forked process would repeat: one nonce twice under a key gives away both
// pages' contents) and carries a CBC-MAC tag of its plain content;
// tag and nonce fill the last 32 of the page's reserved bytes. Page 1 keeps its bytes 16 to
// 23 (page size, versions, reserve, payload fractions) in plain so that the engine can read
// them before it has a key. The engine calls it through the callbacks of `registerPageCodec`.
//
// Pages are written with the write key; pages read (from the database or a journal) and
// pages written to a journal use the read key. A re-key sets a new write key, re-encrypts
// every page, and takes it as the read key only once committed.
class PageCodec {
public:
    // Outcome of transforming a page.
    enum class Result {
        Done,
        Unchanged, // no room for encryption in this database, or no key
        TagMismatch, // wrong key, damaged page or a page of another file
        OutOfMemory,
        NoRandomBytes, // the system's random source failed: nothing is written under a weak nonce
    };
    static constexpr int kReservedBytes = 32;

    PageCodec(const uint8_t* key, int length);
    ~PageCodec();
    PageCodec(const PageCodec&) = delete;
    PageCodec& operator=(const PageCodec&) = delete;

    void setPageSize(int pageSize, int reserve);
    // Operation 3 decrypts `page` in place; 6 (database) and 7 (journal) give the bytes to
    // write in `*output`, which stays valid until the next call; `page` keeps its plain
    // content with the plain tag and the nonce in its reserved bytes.
    Result transform(uint8_t* page, uint32_t pageNumber, int operation, uint8_t** output);

    void beginRekey(const uint8_t* key, int length) { m_write.schedule(key, length); }
    void commitRekey() { copyContext(m_read, m_write); }
    void revertRekey() { copyContext(m_write, m_read); }
    // The read key's bytes, for a database attached without a key of its own.
    int key(const uint8_t** bytes) const;

    // The byte arithmetic of one page, shared with the tests: a keystream of `blocks`
    // blocks from a nonce, and the tag of `length` bytes.
    static void keystream(const foundation::AesKey&, const uint8_t* nonce, size_t blocks, uint8_t* counters, uint8_t* out);
    static void tag(const foundation::AesKey&, const uint8_t* nonce, const uint8_t* data, size_t length, uint8_t* scratch, uint8_t* out);

private:
    // Nonces come from a pool the system's random source fills a page's worth at a time (one
    // call per page would cost more than the page's encryption); a forked process drops the
    // pool it inherited.
    static constexpr size_t kNoncePoolBytes = 4096;

    static void copyContext(PageKeyContext& to, const PageKeyContext& from);
    bool ensureWorkBuffer();
    bool takeNonce(uint8_t* nonce);

    PageKeyContext m_write;
    PageKeyContext m_read;
    bool m_failed { false };
    int m_pageSize { 0 };
    int m_usableSize { 0 };
    std::unique_ptr<uint8_t[]> m_work;
    size_t m_workSize { 0 };
    std::unique_ptr<uint8_t[]> m_nonces;
    size_t m_nonceOffset { kNoncePoolBytes };
    uint32_t m_nonceForks { 0 };
};

// Registers the page codec with the SQL engine (once; any thread). The engine's key, re-key,
// codec attach and key pragmas need it.
void registerPageCodec();

} // namespace storage
