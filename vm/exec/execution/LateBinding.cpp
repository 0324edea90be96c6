/*
 * Two groups of helpers that share no state of their own. The coercions and the cached lookup work
 * on script values: they hand back an accepted or already cached value as it is, and otherwise
 * raise a script error or search through the running method's environment. The domain memory
 * accessors copy raw bytes through one pair of templates and do no bounds check.
 */
#include "vm/exec/execution/LateBinding.h"

#include "vm/core/AvmCore.h"
#include "vm/core/MethodEnv.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"
#include "vm/core/Traits.h"
#include "vm/exec/execution/MethodEnvOperations.h"

#include <cstring>

namespace pondrak {

// The helpers of compiled code.

Atom aotCoerceObject(MethodEnv* env, Atom value, Traits* classTraits)
{
    if (value <= undefinedAtom)
        return value;
    // Null must be gone by this point, since the test reads the object's traits.
    if (isObjectAtom(value) && Toplevel::derivesFrom(atomToScriptObject(value)->traits(), classTraits))
        return value;
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    toplevel->throwTypeError(
        kCheckTypeFailedError, core->atomToErrorString(value), core->traitsToErrorString(classTraits));
}

Atom aotCoerceNamespace(MethodEnv* env, Atom value)
{
    if (value <= undefinedAtom || atomKind(value) == kNamespaceType)
        return value;
    Toplevel* toplevel = env->toplevel();
    AvmCore* core = toplevel->core();
    toplevel->throwTypeError(kCheckTypeFailedError, core->atomToErrorString(value),
        core->traitsToErrorString(core->builtinTraits().namespaceTraits));
}

ScriptObject* aotFindDefinitionCached(ScriptObject** slot, const Multiname* name, MethodFrame* frame)
{
    // Tested here too, because a direct caller has not been through the inline check of
    // aotGetDefinition.
    if (*slot)
        return *slot;
    // The block environment holds its environments, which keep the global objects alive.
    ScriptObject* definition = findDefinition(frame->env(), name);
    *slot = definition;
    return definition;
}

// Domain memory.

namespace {

template <typename T> T loadLittleEndian(const uint8_t* address)
{
    // Copying bytes allows any alignment, where a cast pointer would not.
    T value;
    std::memcpy(&value, address, sizeof value);
    return value;
}

template <typename T> void storeLittleEndian(uint8_t* address, T value)
{
    std::memcpy(address, &value, sizeof value);
}

} // namespace

// The templates never swap bytes: 34 12 loads as 0x1234 only on a little-endian machine.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "domain memory is read in the machine's byte order");

uint32_t domainMemoryLoadU8(const uint8_t* address)
{
    return *address;
}

// Zero-extends, so FF FF gives 65535, not -1.
uint32_t domainMemoryLoadU16(const uint8_t* address)
{
    return loadLittleEndian<uint16_t>(address);
}

int32_t domainMemoryLoadI32(const uint8_t* address)
{
    return loadLittleEndian<int32_t>(address);
}

double domainMemoryLoadF32(const uint8_t* address)
{
    return loadLittleEndian<float>(address);
}

double domainMemoryLoadF64(const uint8_t* address)
{
    return loadLittleEndian<double>(address);
}

void domainMemoryStoreI8(uint8_t* address, int32_t value)
{
    *address = uint8_t(value);
}

// Keeps the low 16 bits: 0x12345 is stored as 45 23.
void domainMemoryStoreI16(uint8_t* address, int32_t value)
{
    storeLittleEndian(address, uint16_t(value));
}

void domainMemoryStoreI32(uint8_t* address, int32_t value)
{
    storeLittleEndian(address, value);
}

void domainMemoryStoreF32(uint8_t* address, double value)
{
    // Narrowing rounds to float precision, so 0.1 does not read back as the same double.
    storeLittleEndian(address, float(value));
}

void domainMemoryStoreF64(uint8_t* address, double value)
{
    storeLittleEndian(address, value);
}

} // namespace pondrak
