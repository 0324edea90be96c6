#pragma once

#include <cstdint>

namespace pondrak {

class Namespace;
class String;

// Builtin type numbers of Traits.
enum BuiltinType : uint8_t {
    BUILTIN_any = 0,
    BUILTIN_array = 1,
    BUILTIN_boolean = 2,
    BUILTIN_class = 3,
    BUILTIN_date = 4,
    BUILTIN_error = 5,
    BUILTIN_function = 6,
    BUILTIN_int = 7,
    BUILTIN_math = 8,
    BUILTIN_methodClosure = 9,
    BUILTIN_namespace = 10,
    BUILTIN_null = 11,
    BUILTIN_number = 12,
    BUILTIN_object = 13,
    BUILTIN_qName = 14,
    BUILTIN_regexp = 15,
    BUILTIN_string = 16,
    BUILTIN_uint = 17,
    BUILTIN_vector = 18,
    BUILTIN_void = 23,
    BUILTIN_xmlList = 24,
    BUILTIN_xml = 25,
    BUILTIN_none = 26,
};

// What the core reads of a type: its builtin number, name, base and the supertype
// display that answers is-tests. The bytecode layer builds the rest of a type around it.
class Traits {
public:
    // Positions 0 to 7 of the display hold the primary supertypes by depth; a type too
    // deep for them, or an interface, sits at the secondary position and is found in the
    // secondary list.
    static constexpr uint8_t kMaxPrimarySupertypes = 8;
    static constexpr uint8_t kSecondaryPosition = kMaxPrimarySupertypes;
    static constexpr uint8_t kDictionaryFlag = 0x10;

    enum class Kind { Class, Interface };

    Traits(String* name, Namespace* ns, Traits* base, uint8_t builtinType, Kind kind = Kind::Class);

    String* name() const { return m_name; }
    Namespace* ns() const { return m_ns; }
    Traits* base() const { return m_base; }
    uint8_t builtinType() const { return m_builtinType; }
    // For the type of a class object: the type of its instances.
    Traits* instanceTraits() const { return m_instanceTraits; }
    void setInstanceTraits(Traits* traits) { m_instanceTraits = traits; }
    bool isDictionary() const { return m_flags & kDictionaryFlag; }
    void setDictionary() { m_flags |= kDictionaryFlag; }

    uint8_t displayPosition() const { return m_displayPosition; }
    Traits* primarySupertype(uint8_t position) const { return m_primarySupertypes[position]; }
    // Interfaces and deep supertypes; null-terminated.
    void setSecondarySupertypes(Traits** list) { m_secondarySupertypes = list; }
    // Searches the secondary list, remembering the last hit and the last miss.
    bool isSecondarySubtype(Traits* type);
    bool isSubtypeOf(Traits* type);

    Traits* lastSecondaryHit() const { return m_lastSecondaryHit; }

private:
    String* m_name;
    Namespace* m_ns;
    Traits* m_base;
    Traits* m_instanceTraits { nullptr };
    uint8_t m_builtinType;
    uint8_t m_flags { 0 };
    uint8_t m_displayPosition;
    Traits* m_primarySupertypes[kMaxPrimarySupertypes] {};
    Traits** m_secondarySupertypes { nullptr };
    Traits* m_lastSecondaryHit { nullptr };
    // Stored with its top bit inverted, so that a null cache never equals a type.
    uintptr_t m_lastSecondaryMiss { 0 };
};

// The types of the builtin classes the core tests against.
struct BuiltinTraits {
    Traits* objectTraits { nullptr };
    Traits* classTraits { nullptr };
    Traits* functionTraits { nullptr };
};

} // namespace pondrak
