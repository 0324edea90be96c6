/*
 * Defines the native objects behind the script globalization classes and the class objects that
 * create them. An object starts with null native pointers; its constructor native creates a
 * record, pair or state and stores it through the setter. Natives pass the object's status pointer
 * into the apitext calls, and scripts later read the outcome as text. Objects that resolve a
 * locale share the virtual localePair, so one set of helpers can read names from different kinds
 * of object. The parse results stand apart as plain values with no status.
 */
#pragma once

#include "api/text/globalization/GlobalizationStatus.h"
#include "gc/GC.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <cstdint>

namespace pondrak {
class String;
}

namespace apitext {
// Only pointers to these types are used here, so declarations are enough. Code that looks inside a
// state or releases one must include its full header.
struct CollatorState;
struct DateFormatState;
struct LocalePair;
struct LocaleRecord;
struct NumberFormatState;
}

namespace player {

// The class object of a globalization class: nothing of its own but the kind of its
// instances.
template <typename Self, typename Instance> class GlobalizationClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    // Self is the derived class itself, so the shared template can build a closure of the exact
    // type whose instances are of type Instance.
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable)
    {
        return pondrak::newClassOfNativeInstances<Self, Instance>(cvtable);
    }
};

// What every globalization object keeps: the status of its last operation, read by scripts
// as lastOperationStatus.
class GlobalizationObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    // Hands out a writable pointer so that an apitext call can record its outcome directly in the
    // object. Each write replaces the previous outcome; no history is kept.
    apitext::GlobalizationStatus* status() { return &m_status; }
    const char* statusString() const { return apitext::globalizationStatusString(m_status); }

private:
    // Initialized so that the status can be read before the first operation.
    apitext::GlobalizationStatus m_status { 0 };
};

// A locale name's parts as written (never resolved).
class LocaleIDObject : public GlobalizationObject {
public:
    using GlobalizationObject::GlobalizationObject;
    ~LocaleIDObject() override;

    apitext::LocaleRecord* record() const { return m_record; }
    // Overwrites the pointer without releasing the old record, so a caller replacing one must deal
    // with the old one first. The other setters of native pointers below work the same way.
    void setRecord(apitext::LocaleRecord* record) { m_record = record; }

private:
    apitext::LocaleRecord* m_record { nullptr };
};

// The objects whose state resolves a requested locale to an actual one.
class ResolvedLocaleObject : public GlobalizationObject {
public:
    using GlobalizationObject::GlobalizationObject;
    // The pair of requested and actual locale; null before construction succeeded.
    virtual const apitext::LocalePair* localePair() const = 0;
};

// Keeps just the locale pair and no larger state, which is why localePair can be answered inline.
class StringToolsObject : public ResolvedLocaleObject {
public:
    using ResolvedLocaleObject::ResolvedLocaleObject;
    ~StringToolsObject() override;

    const apitext::LocalePair* localePair() const override { return m_pair; }
    void setPair(apitext::LocalePair* pair) { m_pair = pair; }

private:
    apitext::LocalePair* m_pair { nullptr };
};

class CollatorObject : public ResolvedLocaleObject {
public:
    using ResolvedLocaleObject::ResolvedLocaleObject;
    ~CollatorObject() override;

    // Not inline, because CollatorState is incomplete in this header and its members cannot be
    // reached.
    const apitext::LocalePair* localePair() const override;
    apitext::CollatorState* state() const { return m_state; }
    void setState(apitext::CollatorState* state) { m_state = state; }

private:
    apitext::CollatorState* m_state { nullptr };
};

// The native half of NumberFormatter and CurrencyFormatter.
class NumberFormatterObject : public ResolvedLocaleObject {
public:
    using ResolvedLocaleObject::ResolvedLocaleObject;
    ~NumberFormatterObject() override;

    const apitext::LocalePair* localePair() const override;
    apitext::NumberFormatState* state() const { return m_state; }
    void setState(apitext::NumberFormatState* state) { m_state = state; }

private:
    apitext::NumberFormatState* m_state { nullptr };
};

// Adds no members. The separate type lets CurrencyFormatterClass create instances of its own while
// natives can treat them as NumberFormatterObject.
class CurrencyFormatterObject : public NumberFormatterObject {
public:
    using NumberFormatterObject::NumberFormatterObject;
};

class DateTimeFormatterObject : public ResolvedLocaleObject {
public:
    using ResolvedLocaleObject::ResolvedLocaleObject;
    ~DateTimeFormatterObject() override;

    const apitext::LocalePair* localePair() const override;
    // Null until construction has succeeded; the formatter keeps ownership, and its destructor
    // releases the state.
    apitext::DateFormatState* state() const { return m_state; }
    void setState(apitext::DateFormatState* state) { m_state = state; }

private:
    apitext::DateFormatState* m_state { nullptr };
};

// Derives from PlainObject directly, so it has neither a status nor a locale, and its public
// fields are read and written without accessors.
class NumberParseResultObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    double value { 0 };
    int32_t startIndex { 0 };
    int32_t endIndex { 0 };
};

class CurrencyParseResultObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;

    double value { 0 };
    // The string belongs to the garbage collector, so it is held through a GC member and not as a
    // raw pointer like the native states above.
    grumel::GCMember<pondrak::String> currencyString;
};

// Each class names itself as the first template argument, and a wrong name there would build
// another class's closure. The using line is needed at each level, since constructors are not
// inherited by themselves.
class LocaleIDClass final : public GlobalizationClass<LocaleIDClass, LocaleIDObject> {
public:
    using GlobalizationClass::GlobalizationClass;
};
class StringToolsClass final : public GlobalizationClass<StringToolsClass, StringToolsObject> {
public:
    using GlobalizationClass::GlobalizationClass;
};
class CollatorClass final : public GlobalizationClass<CollatorClass, CollatorObject> {
public:
    using GlobalizationClass::GlobalizationClass;
};
class NumberFormatterClass final : public GlobalizationClass<NumberFormatterClass, NumberFormatterObject> {
public:
    using GlobalizationClass::GlobalizationClass;
};
class CurrencyFormatterClass final : public GlobalizationClass<CurrencyFormatterClass, CurrencyFormatterObject> {
public:
    using GlobalizationClass::GlobalizationClass;
};
class DateTimeFormatterClass final : public GlobalizationClass<DateTimeFormatterClass, DateTimeFormatterObject> {
public:
    using GlobalizationClass::GlobalizationClass;
};
class NumberParseResultClass final : public GlobalizationClass<NumberParseResultClass, NumberParseResultObject> {
public:
    using GlobalizationClass::GlobalizationClass;
};
class CurrencyParseResultClass final : public GlobalizationClass<CurrencyParseResultClass, CurrencyParseResultObject> {
public:
    using GlobalizationClass::GlobalizationClass;
};

} // namespace player
