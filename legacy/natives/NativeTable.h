#pragma once

#include "legacy/core/CorePlayer.h"

#include <cstdint>
#include <vector>

namespace legacy {

// Every native class of the legacy language is reached through one row of this table: a class number,
// the class's name (what an error about it names) and the handler that dispatches on the method id of
// the function object it was bound with.
struct NativeClassRow {
    uint64_t classNumber;
    const char* className;
    NativeFunction handler;
};

constexpr int kNativeClassCount = 68;
extern const NativeClassRow kNativeClassTable[kNativeClassCount];

// The row index of a class number, or -1 (a plain search; the player caches it).
int32_t findNativeClassRow(uint32_t classNumber);

// The handler of a class whose subsystem is not built yet: every call raises error 1001 naming the
// class (its row's name), and the result stays undefined.
template <uint32_t classNumber>
void notBuiltNative(NativeCallInfo& call)
{
    int32_t row = findNativeClassRow(classNumber);
    call.player->raiseNotImplemented(row < 0 ? "native class" : kNativeClassTable[row].className);
}

// The filter classes 1101 to 1103 and 1107 to 1111, and 1112 (cloning any filter object).
void filterNatives(NativeCallInfo& call, uint32_t classNumber);
template <uint32_t classNumber>
void filterClassNative(NativeCallInfo& call)
{
    filterNatives(call, classNumber);
}

// The handler of class 2107: it does nothing, for every method id.
void inertNative(NativeCallInfo& call);

// The callback behind _global.ASnative (method id 0) and _global.ASconstructor (method id 1): two
// arguments, a class number and a method id, give a native function object.
void nativeEntryCallback(NativeCallInfo& call);

// Handlers of the small classes: 1 variable attribute flags, 2 constructor-call test, 4 native binder by
// name list, 5 mouse cursor, 9 update after event.
void attributeFlagsNative(NativeCallInfo& call);
void constructorTestNative(NativeCallInfo& call);
void nativeBinderNative(NativeCallInfo& call);
void mouseCursorNative(NativeCallInfo& call);
void updateAfterEventNative(NativeCallInfo& call);

// Handlers of the classes built elsewhere in this folder.
void conversionNatives(NativeCallInfo& call);     // 3
void globalFunctionNatives(NativeCallInfo& call); // 100
void objectNatives(NativeCallInfo& call);         // 101
// AsBroadcaster's broadcastMessage on the broadcaster: the event with the arguments goes to each object
// of its "_listeners".
void broadcastMessageByName(CorePlayer* player, const ScriptAtom& broadcaster, const char* event,
    const std::vector<ScriptAtom>& args);
void stringCaseNatives(NativeCallInfo& call);     // 102
void numberNatives(NativeCallInfo& call);         // 106
void booleanNatives(NativeCallInfo& call);        // 107
void mathNatives(NativeCallInfo& call);           // 200
void intervalNatives(NativeCallInfo& call);       // 250
void stringNatives(NativeCallInfo& call);         // 251
void legacyDateNative(NativeCallInfo& call);      // 103 and the Date class object
void capabilitiesNative(NativeCallInfo& call);    // 11
void externalInterfaceNatives(NativeCallInfo& call); // 14
void inputMethodNatives(NativeCallInfo& call);    // 13
void keyNatives(NativeCallInfo& call);            // 800
void redrawRegionNatives(NativeCallInfo& call);   // 1021
void clipboardNatives(NativeCallInfo& call);      // 1066
void clipTestNatives(NativeCallInfo& call);       // 1999
void hostPageNatives(NativeCallInfo& call);       // 2198
void libraryCacheNatives(NativeCallInfo& call);   // 2401
void colorNatives(NativeCallInfo& call);          // 700
void stageNatives(NativeCallInfo& call);          // 666
void colorTransformNatives(NativeCallInfo& call); // 1105
void transformNatives(NativeCallInfo& call);      // 1106
void xmlTokenNatives(NativeCallInfo& call);       // 300
void xmlNodeNatives(NativeCallInfo& call);        // 253
void loadVarsNatives(NativeCallInfo& call);       // 301
void urlPermissionNatives(NativeCallInfo& call);  // 15
void movieClipLoaderNatives(NativeCallInfo& call); // 112
void xmlSocketNatives(NativeCallInfo& call);      // 400
void soundNatives(NativeCallInfo& call);          // 500
void localConnectionNatives(NativeCallInfo& call); // 2200
void fileReferenceNatives(NativeCallInfo& call);   // 2204
void fileReferenceListNatives(NativeCallInfo& call); // 2205
void sharedObjectNatives(NativeCallInfo& call);   // 2106
void netConnectionNatives(NativeCallInfo& call);  // 2100
void peerGroupNatives(NativeCallInfo& call);      // 2108
void netStreamNatives(NativeCallInfo& call);      // 2101
void cameraNatives(NativeCallInfo& call);         // 2102
void microphoneNatives(NativeCallInfo& call);     // 2104
void buttonNatives(NativeCallInfo& call);         // 105
void clipNatives(NativeCallInfo& call);           // 900
void drawingNatives(NativeCallInfo& call);        // 901
void bitmapDataNatives(NativeCallInfo& call);     // 1100
void videoNatives(NativeCallInfo& call);          // 667
void textFormatNatives(NativeCallInfo& call);     // 110
void selectionNatives(NativeCallInfo& call);      // 600
void styleSheetNatives(NativeCallInfo& call);     // 113
void textFieldNatives(NativeCallInfo& call);      // 104
void textSnapshotNatives(NativeCallInfo& call);   // 1067
void securityNatives(NativeCallInfo& call);       // 12
void textRendererNatives(NativeCallInfo& call);   // 2150 and 2151

class TextFormatRecord;
// A new object of the global TextFormat class over the record, which it owns from then on.
ScriptObject* newTextFormatObject(CorePlayer* player, TextFormatRecord* record);

// True when the text, after white space, begins with a host print command ("Print:", "PrintAsBitmap:").
bool isPrintCommand(const char* text);

} // namespace legacy
