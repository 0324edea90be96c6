/*
 * Builds the record the interpreter keeps of a method: decodes the body's header from the block,
 * sizes the property caches, then hands out cache sites and keeps arithmetic runs on request. Both
 * kinds share one table of 16-bit numbers indexed by code offset, where 0 means none yet.
 */
#include "vm/exec/interpreter/InterpretedMethod.h"

#include "vm/core/PoolObject.h"
#include "vm/exec/OpcodeInfo.h"
#include "vm/exec/interpreter/CodeReading.h"

#include <algorithm>

namespace pondrak {

namespace {

// Site numbers are 16 bits wide; instructions past the last number go uncached.
constexpr uint32_t kMostSites = 0xFFFF;

MethodBody readMethodBody(const MethodInfo* method)
{
    const uint8_t* p = method->pool()->abcStart() + method->bodyPosition;
    MethodBody body;
    body.maxStack = readU30(p);
    body.localCount = readU30(p);
    uint32_t initScopeDepth = readU30(p);
    uint32_t maxScopeDepth = readU30(p);
    // Counts only the scopes above the initial depth: 3 initial and 5 maximum give 2, and a
    // maximum below the initial gives 0 rather than wrapping.
    body.maxScopeDepth = maxScopeDepth > initScopeDepth ? maxScopeDepth - initScopeDepth : 0;
    body.codeLength = readU30(p);
    body.code = p;
    p += body.codeLength;
    body.handlerCount = readU30(p);
    body.handlers = p;
    body.frameAtoms = body.localCount + body.maxScopeDepth + body.maxStack;
    return body;
}

} // namespace

bool hasPropertySite(uint8_t opcode)
{
    switch (opcode) {
    case OP_findproperty:
    case OP_findpropstrict:
    case OP_getproperty:
    case OP_getlex:
    case OP_setproperty:
    case OP_callproperty:
    case OP_callproplex:
    case OP_callpropvoid:
    case OP_constructprop:
        return true;
    default:
        return false;
    }
}

// m_body is declared before m_siteIndexes, so its code length is known when the table is
// allocated; the trailing parentheses zero the entries.
InterpretedMethod::InterpretedMethod(const MethodInfo* method)
    : m_body(readMethodBody(method))
    , m_siteIndexes(new uint16_t[m_body.codeLength + 1]())
{
    // Every site's opcode is a byte of the code, so the bytes that could be one bound the
    // count; operand bytes that look like one only waste an entry.
    auto count = uint32_t(std::count_if(m_body.code, m_body.code + m_body.codeLength, hasPropertySite));
    m_siteCapacity = std::min(count, kMostSites);
    m_sites.reset(new PropertySite[m_siteCapacity]);
}

InterpretedMethod* InterpretedMethod::make(MethodInfo* method)
{
    method->interpreterData.reset(new InterpretedMethod(method));
    return static_cast<InterpretedMethod*>(method->interpreterData.get());
}

PropertySite* InterpretedMethod::addSite(uint32_t offset)
{
    if (m_siteCount == m_siteCapacity)
        return nullptr;
    // The first site is stored as 1, and the capacity of at most 0xFFFF keeps the number within 16
    // bits.
    m_siteIndexes[offset] = uint16_t(++m_siteCount);
    return &m_sites[m_siteCount - 1];
}

ArithmeticRun* InterpretedMethod::keepArithmeticRun(uint32_t offset, std::unique_ptr<ArithmeticRun> run)
{
    if (m_arithmeticRuns.size() == kMostSites)
        return nullptr;
    // The vector may move its pointers as it grows, but the runs they own stay put, so addresses
    // returned earlier remain valid.
    m_arithmeticRuns.push_back(std::move(run));
    m_siteIndexes[offset] = uint16_t(m_arithmeticRuns.size());
    return m_arithmeticRuns.back().get();
}

} // namespace pondrak
