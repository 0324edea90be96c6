// The natives of LocaleID, StringTools, Collator and the constant classes of the
// globalization package.

#include "abc/playerlib.h"
#include "api/text/globalization/CaseConversion.h"
#include "api/text/globalization/CollatorState.h"
#include "api/text/globalization/LocaleResolution.h"
#include "player/library/LibrarySupport.h"
#include "player/library/globalization/GlobalizationSupport.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/CoreClasses.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cstring>
#include <new>

namespace player {

// Backs the script classes for locale identifiers, case conversion and collation. Each constructor
// native rejects null arguments, turns the requested name into a LocaleRecord and leaves the
// receiver holding a record, a resolved pair or a collator state, which the destructors here let
// go again. The other instance natives work on that held object, so they need the constructor to
// have run. Most of them write their outcome to the receiver's status, which the
// lastOperationStatus getters turn into text. Null arguments throw, while a failed locale lookup
// or case conversion gives an empty string and leaves the reason in the status.
LocaleIDObject::~LocaleIDObject()
{
    apitext::LocaleRecord::release(m_record);
}

// The release drops what the pair holds and the delete frees the pair itself, which the
// StringTools constructor native allocated with new. The release has to come first because it
// works on the pair.
StringToolsObject::~StringToolsObject()
{
    apitext::LocalePair::release(m_pair);
    delete m_pair;
}

CollatorObject::~CollatorObject()
{
    apitext::CollatorState::release(m_state);
}

// The pair is a member of the collator state, so the pointer is good only as long as that state
// is. Before the constructor native has stored a state the answer is null, and callers have to
// allow for it.
const apitext::LocalePair* CollatorObject::localePair() const
{
    return m_state ? &m_state->pair : nullptr;
}

} // namespace player

namespace pondrak::playerlib {

using player::CollatorObject;
using player::LocaleIDObject;
using player::StringToolsObject;

namespace {

// The record of a script's locale name: "i-default" for null.
apitext::LocaleRecord* requestedLocaleFromName(String* name, apitext::GlobalizationStatus* status)
{
    if (!name)
        return apitext::LocaleRecord::create(nullptr, status);
    // The UTF-8 copy belongs to this scope, so the pointer handed to create is valid only until
    // the function returns.
    StackUTF8String utf8(name);
    return apitext::LocaleRecord::create(utf8.c_str(), status);
}

using FieldReader = int32_t (*)(apitext::LocaleRecord*, char*, int32_t, apitext::GlobalizationStatus*);

// Shared body of the LocaleID text getters, which differ only in the reader they pass. The reader
// gets the receiver's own status, so a failed read shows up in lastOperationStatus.
String* readLocaleField(LocaleIDObject* receiver, FieldReader read, MethodEnv* env)
{
    // The buffer starts uninitialised and is turned into a string only when the status is not a
    // failure; otherwise the getter answers with the empty string. A field has to fit in 256 bytes
    // including its terminator.
    char buffer[256];
    read(receiver->record(), buffer, sizeof(buffer), receiver->status());
    return stringOfUtf8(env, apitext::isFailure(*receiver->status()) ? "" : buffer);
}

} // namespace

// LocaleID

Atom glimt_globalization_LocaleID_iinit(LocaleIDObject* receiver, String* name, MethodEnv* env)
{
    if (!name)
        env->toplevel()->throwNullArgumentError("name");
    // Whatever create returned is stored without a check. Unlike the StringTools and Collator
    // constructors, this one raises no constructor error for a name that could not be handled; the
    // status is what tells.
    receiver->setRecord(requestedLocaleFromName(name, receiver->status()));
    return undefinedAtom;
}

String* glimt_globalization_LocaleID_getLanguage(LocaleIDObject* receiver, MethodEnv* env)
{
    return readLocaleField(receiver, apitext::LocaleRecord::getLanguage, env);
}

String* glimt_globalization_LocaleID_getRegion(LocaleIDObject* receiver, MethodEnv* env)
{
    return readLocaleField(receiver, apitext::LocaleRecord::getRegion, env);
}

String* glimt_globalization_LocaleID_getScript(LocaleIDObject* receiver, MethodEnv* env)
{
    return readLocaleField(receiver, apitext::LocaleRecord::getScript, env);
}

String* glimt_globalization_LocaleID_getVariant(LocaleIDObject* receiver, MethodEnv* env)
{
    return readLocaleField(receiver, apitext::LocaleRecord::getVariant, env);
}

String* glimt_globalization_LocaleID_get_name(LocaleIDObject* receiver, MethodEnv* env)
{
    return readLocaleField(receiver, apitext::LocaleRecord::getName, env);
}

// Builds a plain script Object with one property for each keyword of the locale. A keyword whose
// name or value leaves the status failing is left out and the loop goes on, so the object can hold
// fewer properties than the count. With no keywords the object is empty, not null.
Atom glimt_globalization_LocaleID_getKeysAndValues(LocaleIDObject* receiver, MethodEnv* env)
{
    // Slot 0 is the receiver's place in an argument array, so constructing with zero arguments
    // still needs one atom.
    Atom argv[] = { nullObjectAtom };
    ScriptObject* result = api::display::objectOfAtom(builtinClassOf(env, BuiltinClassId::Object)->construct(0, argv));
    apitext::GlobalizationStatus* status = receiver->status();
    int32_t count = apitext::LocaleRecord::countKeywords(receiver->record(), status);
    AvmCore* core = env->toplevel()->core();
    for (int32_t i = 0; i < count; ++i) {
        char name[256];
        char value[256];
        apitext::LocaleRecord::getKeywordName(receiver->record(), i, name, sizeof(name), status);
        if (apitext::isFailure(*status))
            continue;
        apitext::LocaleRecord::getKeywordValue(receiver->record(), name, value, sizeof(value), status);
        if (apitext::isFailure(*status))
            continue;
        // The name is interned because it becomes a property key; the value is stored as an
        // ordinary string.
        String* key = core->internStringUTF8(reinterpret_cast<const uint8_t*>(name), static_cast<int32_t>(std::strlen(name)));
        result->setAtomProperty(key->toAtom(), stringOfUtf8(env, value)->toAtom());
    }
    return result->toAtom();
}

bool glimt_globalization_LocaleID_isRightToLeft(LocaleIDObject* receiver, MethodEnv*)
{
    // The direction is kept in a local because the status is cleared straight after the query. A
    // failed lookup therefore does not appear in lastOperationStatus, and the call also wipes the
    // status an earlier operation left. Only direction class 2 answers true.
    int32_t direction = apitext::LocaleRecord::getTextDirectionClass(receiver->record(), receiver->status());
    *receiver->status() = apitext::kNoError;
    return direction == 2;
}

String* glimt_globalization_LocaleID_get_lastOperationStatus(LocaleIDObject* receiver, MethodEnv* env)
{
    return statusStringOf(receiver, env);
}

namespace {

// UTF-8 copies of a vector's strings, null-terminated, in memory the caller frees with
// freeNameList.
char** copyNameList(ObjectVectorObject* vector, AvmCore* core)
{
    uint32_t length = vector->get_length();
    // The extra slot is the terminator, and the trailing parentheses set each entry to null. The
    // list is thus terminated and fit for freeNameList from the start, before any name has been
    // copied.
    auto** names = new (std::nothrow) char*[length + 1]();
    if (!names)
        return nullptr;
    for (uint32_t i = 0; i < length; ++i) {
        String* name = core->atomToStringOrNull(vector->getUintProperty(i));
        // A null element of the vector is copied as the text "null", so it still takes up its
        // place in the list.
        StackUTF8String utf8(name ? name : core->internStringLatin1("null"));
        // The length counts UTF-8 bytes without the terminator, so "en" needs 3 bytes. A heap copy
        // is needed because the converted text goes away at the end of each pass of the loop.
        names[i] = new (std::nothrow) char[utf8.length() + 1];
        if (names[i])
            std::memcpy(names[i], utf8.c_str(), utf8.length() + 1);
        else
            names[i] = nullptr;
    }
    return names;
}

// Takes the length instead of stopping at the first null, because an entry that could not be
// allocated is null and the ones after it still have to be freed. A null list is accepted, which
// lets callers pass on the result of a failed copy.
void freeNameList(char** names, uint32_t length)
{
    if (!names)
        return;
    for (uint32_t i = 0; i < length; ++i)
        delete[] names[i];
    delete[] names;
}

// The offered names, reordered, and how many of them answer; -1 when memory ran out.
[[gnu::noinline]] int32_t preferredLocales(
    ObjectVectorObject* want, ObjectVectorObject* have, String* keyword, char*** offered, MethodEnv* env)
{
    AvmCore* core = env->toplevel()->core();
    StackUTF8String keywordText(keyword);
    // The copy of the wanted names stays with this function and is freed below on both outcomes.
    // The offered copy goes out through the parameter and is the caller's to free, even when the
    // count is -1.
    char** wanted = copyNameList(want, core);
    *offered = copyNameList(have, core);
    int32_t count = -1;
    if (wanted && *offered) {
        // The method is static, so there is no receiver to keep a status in; the caller sees just
        // the count.
        apitext::GlobalizationStatus status = apitext::kNoError;
        // The sort reorders the offered array in place, and the count says how many names at its
        // front answer the request. Zero means that none does, which is different from the -1 set
        // above.
        count = apitext::sortPreferredLocales(wanted, const_cast<const char**>(*offered), keywordText.c_str(), &status);
    }
    freeNameList(wanted, want->get_length());
    return count;
}

} // namespace

ObjectVectorObject* glimt_globalization_LocaleID_static_determinePreferredLocales(
    player::LocaleIDClass*, ObjectVectorObject* want, ObjectVectorObject* have, String* keyword, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!want)
        toplevel->throwNullArgumentError("want");
    if (!have)
        toplevel->throwNullArgumentError("have");
    if (!keyword)
        toplevel->throwNullArgumentError("keyword");
    // Starts as null so that freeNameList can be called on it whatever preferredLocales managed to
    // allocate.
    char** offered = nullptr;
    int32_t count = preferredLocales(want, have, keyword, &offered, env);
    uint32_t offeredLength = have->get_length();
    if (count < 0) {
        // The list has to be freed before the throw, since control does not come back here
        // afterwards.
        freeNameList(offered, offeredLength);
        toplevel->throwMemoryError(kOutOfMemoryError);
    }
    // Only the front of the reordered list is copied out: with five names offered and a count of
    // 2, the result holds the first two in order of preference. A count of 0 gives an empty
    // vector.
    ObjectVectorObject* result = newStringVector(env);
    // The offered names as they were given, not normalised.
    for (int32_t i = 0; i < count; ++i)
        result->setUintProperty(result->get_length(), stringOfUtf8(env, offered[i])->toAtom());
    freeNameList(offered, offeredLength);
    return result;
}

// StringTools

Atom glimt_globalization_StringTools_iinit(StringToolsObject* receiver, String* requestedLocaleIDName, MethodEnv* env)
{
    if (!requestedLocaleIDName)
        env->toplevel()->throwNullArgumentError("requestedLocaleIDName");
    apitext::GlobalizationStatus* status = receiver->status();
    apitext::LocaleRecord* requested = requestedLocaleFromName(requestedLocaleIDName, status);
    auto* pair = new (std::nothrow) apitext::LocalePair;
    if (!pair)
        *status = apitext::kMemoryAllocationError;
    else if (!apitext::LocalePair::resolve(pair, requested, apitext::kCollationKeyword, status)) {
        // The receiver has not been given the pair yet, so its destructor could not free it; a
        // pair that failed to resolve has to be deleted here. Clearing the pointer sends this case
        // to the same throw as a failed allocation.
        delete pair;
        pair = nullptr;
    }
    // The requested record is released on success and failure alike, and before the throw, which
    // would skip anything placed after it.
    apitext::LocaleRecord::release(requested);
    if (!pair)
        throwConstructorFailed(env);
    receiver->setPair(pair);
    return undefinedAtom;
}

namespace {

// The text in the case asked for, or null when the conversion failed (the status says why).
[[gnu::noinline]] String* convertCaseOf(StringToolsObject* receiver, String* text, apitext::CaseDirection direction, MethodEnv* env)
{
    // Converts in two passes, one to measure and one to write. Each failure path returns an empty
    // string and leaves the reason in the receiver's status.
    apitext::GlobalizationStatus* status = receiver->status();
    StackUTF16String units(text);
    // With a null buffer and no capacity the call only reports how many units the result needs.
    // The case-converted text can differ in length from the input, so the input's length would not
    // do as the buffer size.
    int32_t needed
        = apitext::convertCase(receiver->localePair(), nullptr, 0, units.c_str(), units.length(), status, direction);
    if (apitext::isFailure(*status))
        return env->toplevel()->core()->newStringLatin1("");
    auto* converted = new (std::nothrow) char16_t[needed];
    if (!converted) {
        *status = apitext::kMemoryAllocationError;
        return env->toplevel()->core()->newStringLatin1("");
    }
    int32_t written = apitext::convertCase(receiver->localePair(), converted, needed, units.c_str(), units.length(), status, direction);
    // The counts include the terminating unit, hence the minus one: a three-unit result needs 4
    // units and becomes a string of length 3. The string is made before the buffer is deleted.
    String* result = apitext::isFailure(*status) ? env->toplevel()->core()->newStringLatin1("") : stringOfUtf16(env, converted, written - 1);
    delete[] converted;
    return result;
}

} // namespace

String* glimt_globalization_StringTools_toLowerCase(StringToolsObject* receiver, String* s, MethodEnv* env)
{
    if (!s)
        env->toplevel()->throwNullArgumentError("s");
    return convertCaseOf(receiver, s, apitext::CaseDirection::Lower, env);
}

String* glimt_globalization_StringTools_toUpperCase(StringToolsObject* receiver, String* s, MethodEnv* env)
{
    if (!s)
        env->toplevel()->throwNullArgumentError("s");
    return convertCaseOf(receiver, s, apitext::CaseDirection::Upper, env);
}

String* glimt_globalization_StringTools_get_lastOperationStatus(StringToolsObject* receiver, MethodEnv* env)
{
    return statusStringOf(receiver, env);
}

String* glimt_globalization_StringTools_get_requestedLocaleIDName(StringToolsObject* receiver, MethodEnv* env)
{
    return requestedLocaleNameOf(receiver, env);
}

String* glimt_globalization_StringTools_get_actualLocaleIDName(StringToolsObject* receiver, MethodEnv* env)
{
    return actualLocaleNameOf(receiver, env);
}

ObjectVectorObject* glimt_globalization_StringTools_static_getAvailableLocaleIDNames(player::StringToolsClass*, MethodEnv* env)
{
    // Uses the same collation keyword that the StringTools constructor resolves with, as the
    // Collator list does too. The text names the operation if an error is thrown.
    return availableLocaleNames(apitext::kCollationKeyword, "StringTools.getAvailableLocaleIDNames", env);
}

// Collator

Atom glimt_globalization_Collator_iinit(CollatorObject* receiver, String* requestedLocaleIDName, String* initialMode, MethodEnv* env)
{
    Toplevel* toplevel = env->toplevel();
    if (!requestedLocaleIDName)
        toplevel->throwNullArgumentError("requestedLocaleIDName");
    if (!initialMode)
        toplevel->throwNullArgumentError("initialMode");
    apitext::GlobalizationStatus* status = receiver->status();
    apitext::LocaleRecord* requested = requestedLocaleFromName(requestedLocaleIDName, status);
    apitext::CollatorState* state = requested ? apitext::CollatorState::create(requested, status) : nullptr;
    // Released before the check below, because the throw would otherwise leave the record behind.
    apitext::LocaleRecord::release(requested);
    if (!state)
        throwConstructorFailed(env);
    // The receiver takes the state before the mode is checked. If the mode turns out to be
    // invalid, the state already has an owner whose destructor releases it.
    receiver->setState(state);
    // The mode is compared by its text: a string built at run time is as good as the constant.
    bool matching = initialMode->equalsLatin1("matching");
    if (!matching && !initialMode->equalsLatin1("sorting"))
        toplevel->throwArgumentError(kInvalidArgumentError, "initialMode");
    // The mode gets a status of its own, so setting it cannot overwrite what creating the collator
    // left in the receiver's status, such as a fallback warning. The two are merged afterwards.
    apitext::GlobalizationStatus modeStatus = apitext::kNoError;
    apitext::CollatorState::setInitialMode(
        state, static_cast<int>(matching ? apitext::CollatorMode::Matching : apitext::CollatorMode::Sorting), &modeStatus);
    apitext::setStatusIfHigher(status, modeStatus);
    return undefinedAtom;
}

namespace {

// Reads into a throwaway status, so that asking for an option leaves lastOperationStatus as it
// was. The setters use the receiver's status instead.
bool collatorOption(CollatorObject* receiver, uint32_t option)
{
    apitext::GlobalizationStatus status = apitext::kNoError;
    return apitext::CollatorState::getOption(receiver->state(), option, &status);
}

Atom setCollatorOption(CollatorObject* receiver, uint32_t option, bool on)
{
    apitext::CollatorState::setOption(receiver->state(), option, on, receiver->status());
    return undefinedAtom;
}

// Both converted texts have to stay in scope until the comparison is done. The sign of the result
// gives the order and zero means equal under the collator's current options; a failure is reported
// through the receiver's status.
[[gnu::noinline]] int32_t compareStrings(CollatorObject* receiver, String* first, String* second)
{
    StackUTF16String a(first);
    StackUTF16String b(second);
    return apitext::CollatorState::compare(receiver->state(), a.c_str(), a.length(), b.c_str(), b.length(), receiver->status());
}

// Checks in argument order, so when both strings are null the error names string1. Empty strings
// pass.
void checkComparedStrings(String* first, String* second, MethodEnv* env)
{
    if (!first)
        env->toplevel()->throwNullArgumentError("string1");
    if (!second)
        env->toplevel()->throwNullArgumentError("string2");
}

} // namespace

bool glimt_globalization_Collator_get_ignoreCase(CollatorObject* receiver, MethodEnv*)
{
    return collatorOption(receiver, apitext::kIgnoreCase);
}

Atom glimt_globalization_Collator_set_ignoreCase(CollatorObject* receiver, bool value, MethodEnv*)
{
    return setCollatorOption(receiver, apitext::kIgnoreCase, value);
}

bool glimt_globalization_Collator_get_ignoreDiacritics(CollatorObject* receiver, MethodEnv*)
{
    return collatorOption(receiver, apitext::kIgnoreDiacritics);
}

Atom glimt_globalization_Collator_set_ignoreDiacritics(CollatorObject* receiver, bool value, MethodEnv*)
{
    return setCollatorOption(receiver, apitext::kIgnoreDiacritics, value);
}

bool glimt_globalization_Collator_get_ignoreKanaType(CollatorObject* receiver, MethodEnv*)
{
    return collatorOption(receiver, apitext::kIgnoreKanaType);
}

Atom glimt_globalization_Collator_set_ignoreKanaType(CollatorObject* receiver, bool value, MethodEnv*)
{
    return setCollatorOption(receiver, apitext::kIgnoreKanaType, value);
}

bool glimt_globalization_Collator_get_ignoreSymbols(CollatorObject* receiver, MethodEnv*)
{
    return collatorOption(receiver, apitext::kIgnoreSymbols);
}

Atom glimt_globalization_Collator_set_ignoreSymbols(CollatorObject* receiver, bool value, MethodEnv*)
{
    return setCollatorOption(receiver, apitext::kIgnoreSymbols, value);
}

bool glimt_globalization_Collator_get_ignoreCharacterWidth(CollatorObject* receiver, MethodEnv*)
{
    return collatorOption(receiver, apitext::kIgnoreCharacterWidth);
}

Atom glimt_globalization_Collator_set_ignoreCharacterWidth(CollatorObject* receiver, bool value, MethodEnv*)
{
    return setCollatorOption(receiver, apitext::kIgnoreCharacterWidth, value);
}

bool glimt_globalization_Collator_get_numericComparison(CollatorObject* receiver, MethodEnv*)
{
    return collatorOption(receiver, apitext::kNumericComparison);
}

Atom glimt_globalization_Collator_set_numericComparison(CollatorObject* receiver, bool value, MethodEnv*)
{
    return setCollatorOption(receiver, apitext::kNumericComparison, value);
}

int32_t glimt_globalization_Collator_compare(CollatorObject* receiver, String* string1, String* string2, MethodEnv* env)
{
    checkComparedStrings(string1, string2, env);
    return compareStrings(receiver, string1, string2);
}

bool glimt_globalization_Collator_equals(CollatorObject* receiver, String* string1, String* string2, MethodEnv* env)
{
    checkComparedStrings(string1, string2, env);
    // Equality is a collation result of zero, not identical text, so two different strings can be
    // equal when the options ignore what sets them apart.
    return compareStrings(receiver, string1, string2) == 0;
}

String* glimt_globalization_Collator_get_lastOperationStatus(CollatorObject* receiver, MethodEnv* env)
{
    return statusStringOf(receiver, env);
}

String* glimt_globalization_Collator_get_requestedLocaleIDName(CollatorObject* receiver, MethodEnv* env)
{
    return requestedLocaleNameOf(receiver, env);
}

String* glimt_globalization_Collator_get_actualLocaleIDName(CollatorObject* receiver, MethodEnv* env)
{
    return actualLocaleNameOf(receiver, env);
}

ObjectVectorObject* glimt_globalization_Collator_static_getAvailableLocaleIDNames(player::CollatorClass*, MethodEnv* env)
{
    return availableLocaleNames(apitext::kCollationKeyword, "Collator.getAvailableLocaleIDNames", env);
}

} // namespace pondrak::playerlib
