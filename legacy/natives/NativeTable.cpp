// The native table, native function objects and the natives of the small classes 1, 2, 4, 5 and 9.
#include "legacy/natives/NativeTable.h"

#include "foundation/text/GlimtString16.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/ArrayNatives.h"
#include "legacy/runtime/IntervalMgr.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace legacy {

namespace {

// The handler of the classes whose subsystems have not arrived yet: their methods do nothing, which is
// also what every handler does for a method id it does not serve.
// FIXME: the display, drawing, bitmap, text, sound, loading and connection natives replace it.
void unservedNative(NativeCallInfo&)
{
}

// A number argument as an unsigned 32-bit integer, truncated toward zero and saturated.
uint32_t saturatedUint32(double x)
{
    if (std::isnan(x) || x <= 0)
        return 0;
    if (x >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(x);
}

// One name of a binder list with its version prefix removed; answers the prefix's variable flag.
uint32_t takeVersionPrefix(std::string& name)
{
    if (name.size() >= 2 && name[0] == '1' && name[1] == '0') {
        name.erase(0, 2);
        return kVarVersion10;
    }
    if (name.empty())
        return 0;
    switch (name[0]) {
    case '6':
        name.erase(0, 1);
        return kVarVersion6;
    case '7':
        name.erase(0, 1);
        return kVarVersion7;
    case '8':
        name.erase(0, 1);
        return kVarVersion8;
    case '9':
        name.erase(0, 1);
        return kVarVersion9;
    case '1':
        name.erase(0, 1);
        return 0;
    default:
        return 0;
    }
}

std::vector<std::string> splitAtCommas(const char* text)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (const char* p = text;; ++p) {
        if (*p == ',' || !*p) {
            pieces.push_back(piece);
            piece.clear();
            if (!*p)
                break;
            continue;
        }
        piece += *p;
    }
    return pieces;
}

} // namespace

const NativeClassRow kNativeClassTable[kNativeClassCount] = {
    { 1, attributeFlagsNative },
    { 2, constructorTestNative },
    { 3, conversionNatives },
    { 4, nativeBinderNative },
    { 5, mouseCursorNative },
    { 9, updateAfterEventNative },
    { 11, capabilitiesNative },
    { 12, unservedNative },
    { 13, unservedNative },
    { 14, unservedNative },
    { 15, unservedNative },
    { 100, globalFunctionNatives },
    { 101, objectNatives },
    { 102, stringCaseNatives },
    { 103, legacyDateNative },
    { 104, unservedNative },
    { 105, unservedNative },
    { 106, numberNatives },
    { 107, booleanNatives },
    { 110, unservedNative },
    { 112, unservedNative },
    { 113, unservedNative },
    { 200, mathNatives },
    { 250, intervalNatives },
    { 251, stringNatives },
    { 252, arrayNative },
    { 253, unservedNative },
    { 300, unservedNative },
    { 301, unservedNative },
    { 400, unservedNative },
    { 500, unservedNative },
    { 600, unservedNative },
    { 666, unservedNative },
    { 667, unservedNative },
    { 700, unservedNative },
    { 800, unservedNative },
    { 900, unservedNative },
    { 901, unservedNative },
    { 1021, unservedNative },
    { 1066, unservedNative },
    { 1067, unservedNative },
    { 1100, unservedNative },
    { 1101, unservedNative },
    { 1102, unservedNative },
    { 1103, unservedNative },
    { 1105, unservedNative },
    { 1106, unservedNative },
    { 1107, unservedNative },
    { 1108, unservedNative },
    { 1109, unservedNative },
    { 1110, unservedNative },
    { 1111, unservedNative },
    { 1112, unservedNative },
    { 1999, unservedNative },
    { 2100, unservedNative },
    { 2101, unservedNative },
    { 2102, unservedNative },
    { 2104, unservedNative },
    { 2106, unservedNative },
    { 2107, unservedNative },
    { 2108, unservedNative },
    { 2150, unservedNative },
    { 2151, unservedNative },
    { 2198, unservedNative },
    { 2200, unservedNative },
    { 2204, unservedNative },
    { 2205, unservedNative },
    { 2401, unservedNative },
};

int32_t findNativeClassRow(uint32_t classNumber)
{
    for (int32_t i = 0; i < kNativeClassCount; ++i) {
        if (kNativeClassTable[i].classNumber == classNumber)
            return i;
    }
    return -1;
}

void CorePlayer::makeNativeFunction(uint32_t classNumber, uint32_t methodId, bool asConstructor, ScriptAtom* out)
{
    auto cached = m_nativeClassCache.find(classNumber);
    int32_t row = -1;
    if (cached != m_nativeClassCache.end()) {
        row = cached->second;
    } else {
        row = findNativeClassRow(classNumber);
        m_nativeClassCache.emplace(classNumber, row);
    }
    if (row < 0)
        return;
    ScriptObject* function = newScriptObject(0);
    out->initObject(function);
    if (asConstructor) {
        ScriptObject* prototype = newScriptObject(0);
        applyGlobalClassByName(prototype, "Object", false);
        ScriptAtom functionAtom;
        functionAtom.initObject(function);
        prototype->setVariableByName("constructor", functionAtom, kVarDontEnum | kVarDontDelete);
        ScriptAtom prototypeAtom;
        prototypeAtom.initObject(prototype);
        function->setVariableByName("prototype", prototypeAtom, kVarDontEnum | kVarDontDelete);
    }
    function->setNativeFunction(kNativeClassTable[row].handler);
    function->setNativeData(reinterpret_cast<void*>(static_cast<uintptr_t>(methodId)));
    applyGlobalClassByName(function, "Function", true);
}

size_t CorePlayer::nativeClassCacheSize() const
{
    return m_nativeClassCache.size();
}

void nativeEntryCallback(NativeCallInfo& call)
{
    if (call.argc != 2)
        return;
    CorePlayer* player = call.player;
    uint32_t classNumber = saturatedUint32(player->toNumber(call.args[0]));
    uint32_t methodId = saturatedUint32(player->toNumber(call.args[1]));
    player->makeNativeFunction(classNumber, methodId, call.methodId == 1, &call.result);
}

void attributeFlagsNative(NativeCallInfo& call)
{
    if (call.argc < 3)
        return;
    CorePlayer* player = call.player;
    // The target is taken as an object: an object argument stays as it is.
    player->toStringIfObject(call.args[1]);
    player->toNumberIfObject(call.args[2]);
    if (call.argc > 3)
        player->toNumberIfObject(call.args[3]);
    ScriptObject* target = player->toScriptObject(call.args[0]);
    if (!target)
        return;
    uint32_t set = static_cast<uint32_t>(player->toInteger(call.args[2])) & 0xFFFF;
    uint32_t clear = call.argc > 3 && target->kind == kKindObject
        ? static_cast<uint32_t>(player->toInteger(call.args[3])) & 0xFFFF
        : 0;
    if (!set && !clear) {
        target->setLength(0, true);
        return;
    }
    auto apply = [&](ScriptVariable* entry) {
        entry->clearFlags(clear);
        entry->addFlags(set);
    };
    if (call.args[1].getType() == kTypeNull) {
        ScriptVariableIterator walk(target, ScriptVariableIterator::Direction::Forward);
        while (ScriptVariable* entry = walk.next())
            apply(entry);
        return;
    }
    char* text = player->toCString(call.args[1]);
    for (const std::string& piece : splitAtCommas(text)) {
        foundation::StringRep16* name = piece.empty() ? player->emptyName() : player->intern(piece.c_str()).getStringRep();
        if (ScriptVariable* entry = target->lookupVariable(name))
            apply(entry);
    }
    grumel::systemFree(text);
}

void constructorTestNative(NativeCallInfo& call)
{
    // No function written in the legacy language ever runs (calls queue their bodies), so there is no
    // activation that a construct call could have entered.
    call.result.initBoolean(false);
}

void nativeBinderNative(NativeCallInfo& call)
{
    if (call.argc < 3)
        return;
    CorePlayer* player = call.player;
    player->toNumberIfObject(call.args[1]);
    player->toStringIfObject(call.args[2]);
    if (call.argc > 3)
        player->toNumberIfObject(call.args[3]);
    uint32_t classNumber = static_cast<uint32_t>(player->toInteger(call.args[1]));
    int type = call.args[2].getType();
    if (type == kTypeUndefined)
        return;
    char* text = player->toCString(call.args[2]);
    int64_t id = call.argc > 3 ? player->toInteger(call.args[3]) : 0;
    bool accessors = call.methodId == 1;
    for (std::string name : splitAtCommas(text)) {
        ScriptObject* object = player->toScriptObject(call.args[0]);
        if (!object)
            break;
        uint32_t flags = takeVersionPrefix(name);
        foundation::StringRep16* interned = name.empty() ? player->emptyName() : player->intern(name.c_str()).getStringRep();
        ScriptAtom getter;
        player->makeNativeFunction(classNumber, static_cast<uint32_t>(id), false, &getter);
        if (accessors) {
            ScriptAtom setter;
            player->makeNativeFunction(classNumber, static_cast<uint32_t>(id + 1), false, &setter);
            object->addProperty(interned, getter, setter, flags);
            id += 2;
        } else {
            object->setVariable(interned, getter, flags);
            id += 1;
        }
    }
    grumel::systemFree(text);
}

void mouseCursorNative(NativeCallInfo& call)
{
    if (call.methodId != 0 && call.methodId != 1)
        return;
    bool wasVisible = call.player->setCursorVisible(call.methodId == 0);
    call.result.initInt(wasVisible ? 1 : 0, call.player);
}

void updateAfterEventNative(NativeCallInfo& call)
{
    call.player->setUpdateAfterEvent();
}

void intervalNatives(NativeCallInfo& call)
{
    if (IntervalMgr* manager = call.player->intervalManager())
        manager->native(call, call.player->currentMovieId(), call.player->currentSecurityDomain());
}

} // namespace legacy
