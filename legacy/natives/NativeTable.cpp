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

// A number argument as an unsigned 32-bit integer, truncated toward zero and saturated.
uint32_t saturatedUint32(double x)
{
    // NaN fails both range comparisons, so it is caught here before the cast, whose result would
    // be undefined for it. Negative numbers become 0 as well.
    if (std::isnan(x) || x <= 0)
        return 0;
    // Casting a double beyond the 32-bit range is undefined, so the limit is tested first:
    // 4294967296 gives 4294967295, while 2150.9 passes and is cut to 2150.
    if (x >= 4294967295.0)
        return 4294967295u;
    return static_cast<uint32_t>(x);
}

// One name of a binder list with its version prefix removed; answers the prefix's variable flag.
uint32_t takeVersionPrefix(std::string& name)
{
    // The two-character prefix has to be tried before the single digits; otherwise "10foo" would
    // match the case for '1' and be left as "0foo".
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
    // A lone '1' is dropped without giving a flag, which lets a name begin with a digit of its
    // own: "16x" becomes "6x" with no version flag. Only one prefix is taken from a name.
    case '1':
        name.erase(0, 1);
        return 0;
    default:
        return 0;
    }
}

// Empty pieces are kept and spaces are not trimmed: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty piece. The native binder relies on this, since each piece uses up method
// ids.
std::vector<std::string> splitAtCommas(const char* text)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (const char* p = text;; ++p) {
        // The terminator closes a piece just as a comma does, so the last name is stored before
        // the loop ends.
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

// The row count must stay equal to kNativeClassCount. An extra row does not compile, but a missing
// one leaves a zeroed row at the end, which a search for class 0 would find with a null handler.
// Class numbers must be unique, because the search stops at the first match.
const NativeClassRow kNativeClassTable[kNativeClassCount] = {
    { 1, "AttributeFlags", attributeFlagsNative },
    { 2, "ConstructorTest", constructorTestNative },
    { 3, "Conversions", conversionNatives },
    { 4, "NativeBinder", nativeBinderNative },
    { 5, "Mouse", mouseCursorNative },
    { 9, "UpdateAfterEvent", updateAfterEventNative },
    { 11, "Capabilities", capabilitiesNative },
    { 12, "Security", securityNatives },
    { 13, "IME", inputMethodNatives },
    { 14, "ExternalInterface", externalInterfaceNatives },
    { 15, "URLPermission", urlPermissionNatives },
    { 100, "GlobalFunctions", globalFunctionNatives },
    { 101, "Object", objectNatives },
    { 102, "StringCase", stringCaseNatives },
    { 103, "Date", legacyDateNative },
    { 104, "TextField", textFieldNatives },
    { 105, "Button", buttonNatives },
    { 106, "Number", numberNatives },
    { 107, "Boolean", booleanNatives },
    { 110, "TextFormat", textFormatNatives },
    { 112, "MovieClipLoader", movieClipLoaderNatives },
    { 113, "StyleSheet", styleSheetNatives },
    { 200, "Math", mathNatives },
    { 250, "Intervals", intervalNatives },
    { 251, "String", stringNatives },
    { 252, "Array", arrayNative },
    { 253, "XMLNode", xmlNodeNatives },
    { 300, "XMLTokens", xmlTokenNatives },
    { 301, "LoadVars", loadVarsNatives },
    { 400, "XMLSocket", xmlSocketNatives },
    { 500, "Sound", soundNatives },
    { 600, "Selection", selectionNatives },
    { 666, "Stage", stageNatives },
    { 667, "Video", videoNatives },
    { 700, "Color", colorNatives },
    { 800, "Key", keyNatives },
    { 900, "MovieClip", clipNatives },
    { 901, "MovieClipDrawing", drawingNatives },
    { 1021, "RedrawRegions", redrawRegionNatives },
    { 1066, "Clipboard", clipboardNatives },
    { 1067, "TextSnapshot", textSnapshotNatives },
    { 1100, "BitmapData", bitmapDataNatives },
    { 1101, "DropShadowFilter", filterClassNative<1101> },
    { 1102, "BlurFilter", filterClassNative<1102> },
    { 1103, "GlowFilter", filterClassNative<1103> },
    { 1105, "ColorTransform", colorTransformNatives },
    { 1106, "Transform", transformNatives },
    { 1107, "BevelFilter", filterClassNative<1107> },
    { 1108, "GradientFilter", filterClassNative<1108> },
    { 1109, "ConvolutionFilter", filterClassNative<1109> },
    { 1110, "ColorMatrixFilter", filterClassNative<1110> },
    { 1111, "DisplacementMapFilter", filterClassNative<1111> },
    { 1112, "BitmapFilter", filterClassNative<1112> },
    { 1999, "ClipTest", clipTestNatives },
    { 2100, "NetConnection", netConnectionNatives },
    { 2101, "NetStream", netStreamNatives },
    { 2102, "Camera", cameraNatives },
    { 2104, "Microphone", microphoneNatives },
    { 2106, "SharedObject", sharedObjectNatives },
    { 2107, "Inert", inertNative },
    { 2108, "PeerGroup", peerGroupNatives },
    { 2150, "TextRenderer", textRendererNatives },
    { 2151, "TextRenderer", textRendererNatives },
    { 2198, "HostPage", hostPageNatives },
    { 2200, "LocalConnection", localConnectionNatives },
    { 2204, "FileReference", fileReferenceNatives },
    { 2205, "FileReferenceList", fileReferenceListNatives },
    { 2401, "LibraryCache", libraryCacheNatives },
};

int32_t findNativeClassRow(uint32_t classNumber)
{
    for (int32_t i = 0; i < kNativeClassCount; ++i) {
        if (kNativeClassTable[i].classNumber == classNumber)
            return i;
    }
    return -1;
}

// Unlike an unknown class number, class 2107 has a row, so a function object is still made for it;
// calling that function leaves the result as it was.
void inertNative(NativeCallInfo&)
{
}

// For a class number without a row, out is left untouched, so callers keep whatever the atom held.
// The method id is not checked here; an id the class does not know still gives a function object.
void CorePlayer::makeNativeFunction(uint32_t classNumber, uint32_t methodId, bool asConstructor, ScriptAtom* out)
{
    auto cached = m_nativeClassCache.find(classNumber);
    int32_t row = -1;
    if (cached != m_nativeClassCache.end()) {
        row = cached->second;
    } else {
        row = findNativeClassRow(classNumber);
        // Failed searches are cached too, as -1, so a repeated unknown number does not scan the
        // table again.
        m_nativeClassCache.emplace(classNumber, row);
    }
    if (row < 0)
        return;
    ScriptObject* function = newScriptObject(0);
    out->initObject(function);
    // A constructor also gets a fresh prototype object, and the two refer to each other through
    // "prototype" and "constructor", both hidden from enumeration and protected from deletion.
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
    // The method id itself is stored in the pointer-sized data slot. It is not an address and must
    // not be dereferenced or freed.
    function->setNativeData(reinterpret_cast<void*>(static_cast<uintptr_t>(methodId)));
    applyGlobalClassByName(function, "Function", true);
}

size_t CorePlayer::nativeClassCacheSize() const
{
    return m_nativeClassCache.size();
}

void nativeEntryCallback(NativeCallInfo& call)
{
    // Any other argument count leaves the result unset. Negative or NaN arguments turn into 0, and
    // as class 0 has no row, they give no function either.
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
    // Only the low 16 bits count: -1 sets all sixteen, and 65536 sets none.
    uint32_t set = static_cast<uint32_t>(player->toInteger(call.args[2])) & 0xFFFF;
    // Flags can be cleared only on plain objects; for other kinds the fourth argument is ignored
    // and flags can only be added.
    uint32_t clear = call.argc > 3 && target->kind == kKindObject
        ? static_cast<uint32_t>(player->toInteger(call.args[3])) & 0xFFFF
        : 0;
    if (!set && !clear) {
        target->setLength(0, true);
        return;
    }
    // Clearing comes first, so a bit named in both masks ends up set: clear 7 with set 1 leaves
    // just bit 1 of the low three.
    auto apply = [&](ScriptVariable* entry) {
        entry->clearFlags(clear);
        entry->addFlags(set);
    };
    // Null stands for all variables the iterator yields. Undefined does not take this path and is
    // read as a name list.
    if (call.args[1].getType() == kTypeNull) {
        ScriptVariableIterator walk(target, ScriptVariableIterator::Direction::Forward);
        while (ScriptVariable* entry = walk.next())
            apply(entry);
        return;
    }
    char* text = player->toCString(call.args[1]);
    for (const std::string& piece : splitAtCommas(text)) {
        foundation::StringRep16* name = piece.empty() ? player->emptyName() : player->intern(piece.c_str()).getStringRep();
        // Names the target does not have are skipped, not created.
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
    // This cast wraps instead of saturating as nativeEntryCallback does: -1 becomes 4294967295,
    // not 0.
    uint32_t classNumber = static_cast<uint32_t>(player->toInteger(call.args[1]));
    int type = call.args[2].getType();
    if (type == kTypeUndefined)
        return;
    char* text = player->toCString(call.args[2]);
    int64_t id = call.argc > 3 ? player->toInteger(call.args[3]) : 0;
    bool accessors = call.methodId == 1;
    // Each name is a copy because the prefix is cut from it. Starting at id 5, "a,6b" binds a to 5
    // and b to 6, the latter with the version 6 flag; with accessors, a gets 5 and 6, b gets 7 and
    // 8.
    for (std::string name : splitAtCommas(text)) {
        ScriptObject* object = player->toScriptObject(call.args[0]);
        // Leaving by break rather than return keeps the release of the text below the loop.
        if (!object)
            break;
        uint32_t flags = takeVersionPrefix(name);
        foundation::StringRep16* interned = name.empty() ? player->emptyName() : player->intern(name.c_str()).getStringRep();
        ScriptAtom getter;
        // If the class has no row, the getter stays a fresh atom and the name is still defined
        // with it.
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
    // Method 0 shows the cursor and 1 hides it; the result is the earlier state, 1 for visible.
    bool wasVisible = call.player->setCursorVisible(call.methodId == 0);
    call.result.initInt(wasVisible ? 1 : 0, call.player);
}

void updateAfterEventNative(NativeCallInfo& call)
{
    call.player->setUpdateAfterEvent();
}

void intervalNatives(NativeCallInfo& call)
{
    // Without an interval manager the call does nothing and the result stays unset.
    if (IntervalMgr* manager = call.player->intervalManager())
        manager->native(call, call.player->currentMovieId(), call.player->currentSecurityDomain());
}

} // namespace legacy
