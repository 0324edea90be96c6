/*
 * Keeps the start and size of a domain's directly addressed memory twice: in plain fields, and in
 * a heap-allocated Guard whose values are XORed with process cookies. After construction,
 * setGlobalMemory is what moves the window, and it writes both forms together. The base and size
 * readers compare the forms before they answer and abort on a mismatch. A provider passed to
 * install supplies its storage by calling back into setGlobalMemory; null brings back the own
 * block.
 */
#include "vm/exec/execution/DomainMemory.h"

#include "vm/core/AvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/RandomBlock.h"
#include "vm/core/Toplevel.h"
#include "vm/exec/loading/AbcEnv.h"
#include "vm/exec/loading/Domain.h"

#include <cstdlib>
#include <cstring>

namespace pondrak {

namespace {

// The cookies of the protected copy, from the process's random block.
uintptr_t pointerCookie()
{
    initializeProcessRandomBlock();
    return uintptr_t(processRandomBlock().scramble);
}

uint32_t sizeCookie()
{
    initializeProcessRandomBlock();
    uint32_t cookie;
    std::memcpy(&cookie, processRandomBlock().bytes + 1024, sizeof cookie);
    return cookie;
}

} // namespace

DomainMemory::DomainMemory(const DomainEnv* owner)
    : m_owner(nullptr)
    , m_ownBlock(static_cast<uint8_t*>(std::calloc(kMinimumSize, 1)))
    , m_start(m_ownBlock)
    , m_size(kMinimumSize)
{
    if (!m_ownBlock)
        std::abort();
    auto* copy = new Guard;
    // The guard word and the own block's copy must be in place before setGlobalMemory runs: it
    // decodes the first to find the Guard and checks the second.
    m_guardWord = reinterpret_cast<uintptr_t>(copy) ^ pointerCookie();
    copy->ownBlock = reinterpret_cast<uintptr_t>(m_ownBlock) ^ pointerCookie();
    setGlobalMemory(m_ownBlock, kMinimumSize);
    // The owner is still being made: only later windows are reported.
    m_owner = owner;
}

DomainMemory::~DomainMemory()
{
    // The provider lets go first, because a later storageChanged call would use the guard and
    // block released below.
    if (m_provider)
        m_provider->removeDomainMemoryUser(this);
    std::free(m_ownBlock);
    delete guard();
}

const DomainMemory::Guard* DomainMemory::guard() const
{
    return reinterpret_cast<const Guard*>(m_guardWord ^ pointerCookie());
}

void DomainMemory::corrupted()
{
    // The window's fields were overwritten: nothing may address memory through them.
    std::abort();
}

uint8_t* DomainMemory::base() const
{
    if ((reinterpret_cast<uintptr_t>(m_start) ^ pointerCookie()) != guard()->start) [[unlikely]]
        corrupted();
    return m_start;
}

uint32_t DomainMemory::size() const
{
    const Guard* copy = guard();
    // The third value ties start and size together, so contains, which calls only size, also
    // notices a changed start.
    if ((m_size ^ sizeCookie()) != copy->size
        || ((reinterpret_cast<uintptr_t>(m_start) ^ m_size) ^ pointerCookie()) != copy->startXorSize) [[unlikely]]
        corrupted();
    return m_size;
}

void DomainMemory::setGlobalMemory(uint8_t* start, uint32_t size)
{
    auto* copy = const_cast<Guard*>(guard());
    if ((reinterpret_cast<uintptr_t>(m_ownBlock) ^ pointerCookie()) != copy->ownBlock) [[unlikely]]
        corrupted();
    // A null start or a size of 1,023 selects the own block at 1,024 bytes; a size of 0x80000000
    // is cut to 0x7FFFFFFF below.
    if (!start || size < kMinimumSize) {
        start = m_ownBlock;
        size = kMinimumSize;
    }
    if (size > kSizeLimit)
        size = kSizeLimit;
    m_start = start;
    copy->start = reinterpret_cast<uintptr_t>(start) ^ pointerCookie();
    m_size = size;
    copy->size = size ^ sizeCookie();
    copy->startXorSize = (reinterpret_cast<uintptr_t>(start) ^ size) ^ pointerCookie();
    // The size is reported in whole KiB: 65,536 bytes give 64.
    if (Toplevel* toplevel = m_owner ? m_owner->toplevel() : nullptr)
        toplevel->core()->recordDomainMemoryWindow(size >> 10);
}

bool DomainMemory::install(DomainMemoryProvider* provider)
{
    if (provider) {
        // The new provider is asked before the old one is released, so a refusal leaves m_provider
        // registered as it was. Installing the same provider again skips the removal, which would
        // undo the registration just made.
        if (!provider->addDomainMemoryUser(this))
            return false;
        if (m_provider && m_provider != provider)
            m_provider->removeDomainMemoryUser(this);
        m_provider = provider;
        return true;
    }
    if (m_provider)
        m_provider->removeDomainMemoryUser(this);
    m_provider = nullptr;
    setGlobalMemory(m_ownBlock, kMinimumSize);
    return true;
}

MethodEnv* callersMethodEnv(AvmCore* core)
{
    for (MethodFrame* frame = core ? core->currentMethodFrame() : nullptr; frame; frame = frame->next) {
        MethodEnv* env = frame->env();
        if (env && !env->method()->isNative())
            return env;
    }
    return nullptr;
}

DomainMemory* callersDomainMemory(AvmCore* core)
{
    MethodEnv* env = callersMethodEnv(core);
    AbcEnv* abcEnv = env ? env->abcEnv() : nullptr;
    return abcEnv && abcEnv->domainEnv() ? &abcEnv->domainEnv()->memory : nullptr;
}

void throwMemoryRangeError(Toplevel* toplevel)
{
    toplevel->throwRangeError(kInvalidRangeError);
}

} // namespace pondrak
