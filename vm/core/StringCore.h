#pragma once

#include "gc/GCHooks.h"
#include "gc/GCRoot.h"
#include "vm/core/Atom.h"

#include <cstdint>

namespace grumel {
class GC;
}

namespace pondrak {

class String;

// The part of the core object that strings rely on: the intern table, the shared empty
// and one-character strings, and the questions strings ask of the running code (its
// compatibility flags, the string of an atom). The core object derives from it; a
// String finds it through the collector that allocated the string.
class StringCore : public grumel::CollectorCore {
public:
    static constexpr int32_t kInitialStringTableSize = 1024;
    static constexpr int32_t kMaxStringTableSize = 0x1FFFFFFF;
    // The marker of a slot whose string the collector found dead.
    static constexpr uintptr_t kDeletedSlot = 1;

    explicit StringCore(grumel::GC* gc);
    ~StringCore() override;
    StringCore(const StringCore&) = delete;
    StringCore& operator=(const StringCore&) = delete;

    grumel::GC* gc() const { return m_gc; }

    // The flags of the running code that change string behaviour.
    virtual uint32_t currentCompatibilityFlags() const = 0;
    // ToString of a script value.
    virtual String* atomToString(Atom atom) = 0;

    // The shared strings; null until initStrings has run.
    String* emptyString() const { return m_shared.emptyString; }
    String* cachedChar(uint32_t unit) const { return m_shared.cachedChars[unit]; }

    // Lookup: the slot of the equal entry, or of where it would go.
    int32_t findString(const String* string);
    int32_t findStringLatin1(const char* bytes, int32_t length);
    int32_t findStringUTF16(const char16_t* units, int32_t count);
    int32_t findStringUint(int32_t value);

    // Interning: the one instance of a text.
    String* internString(String* string);
    String* internStringLatin1(const char* bytes, int32_t length = -1);
    String* internStringUTF16(const char16_t* units, int32_t count = -1);
    String* internStringUTF8(const uint8_t* bytes, int32_t length, bool staticBuffer = false, bool strict = false);
    String* internSubstring(String* string, int32_t start, int32_t end);
    String* internInt(int32_t value);
    String* internUint(uint32_t value);
    String* internConstantStringLatin1(const char* literal);

    // Queries that never insert.
    bool findInternedUint(uint32_t value, String*& string);
    String* findStringUTF8(const uint8_t* bytes, int32_t length);

    // New strings.
    String* newStringLatin1(const char* bytes, int32_t length = -1);
    String* newStringUTF8(const uint8_t* bytes, int32_t length = -1, bool strict = false);
    String* newStringUTF16(const char16_t* units, int32_t length = -1);
    String* newConstantStringLatin1(const char* literal);

    // Maintenance.
    void rehashStrings(int32_t newSize);
    // Drops entries whose strings the collector did not mark; run before each sweep.
    void presweepStrings();

    // Figures of the table.
    int32_t stringTableSize() const { return m_numStrings; }
    int32_t stringCount() const { return m_stringCount; }
    int32_t deletedCount() const { return m_deletedCount; }
    uintptr_t stringSlot(int32_t index) const { return reinterpret_cast<uintptr_t>(m_strings[index]); }

protected:
    // Makes the shared empty and one-character strings and tells the collector of the
    // core. Called by the core object's constructor once it can answer the collector.
    void initStrings();
    // The before-sweep hook; the core object adds its own steps.
    virtual void presweep() { presweepStrings(); }

private:
    class SweepObserver : public grumel::GCObserver {
    public:
        SweepObserver(grumel::GC* gc, StringCore* core)
            : GCObserver(gc)
            , m_core(core)
        {
        }
        void beforeSweep() override { m_core->presweep(); }

    private:
        StringCore* m_core;
    };

    template <typename Equal> int32_t probe(int32_t hash, Equal equal);
    // Looks raw text up and creates its string only when absent.
    template <typename Find, typename Create> String* internRaw(Find find, Create create);
    void growIfNeeded();
    String* enter(int32_t slot, String* string);

    grumel::GC* m_gc;
    String** m_strings { nullptr };
    int32_t m_numStrings { 0 };
    int32_t m_stringCount { 0 };
    int32_t m_deletedCount { 0 };

    struct SharedStrings {
        String* emptyString;
        String* cachedChars[128];
    };
    SharedStrings m_shared {};
    // Keeps the shared strings marked, so the table never drops them.
    grumel::GCRoot m_sharedRoot;
    SweepObserver m_observer;
};

} // namespace pondrak
