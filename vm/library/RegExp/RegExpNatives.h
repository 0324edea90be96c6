#pragma once

// The script class RegExp: class object, instances, and the matching operations the String
// natives hand their RegExp patterns to. Patterns are compiled by PCRE2 over UTF-8
// (vm/core/Pcre2Pattern.h); positions a script sees are string indexes, one per character.

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"
#include "vm/core/RegExpOperations.h"
#include "vm/core/ScriptObject.h"

#include "gc/GCObject.h"

#include <cstdint>

namespace pondrak {

class ArrayObject;
class IndexedUTF8String;
class Pcre2Pattern;
struct Pcre2MatchState;
class String;
class Toplevel;
class VTable;

// The compiled pattern, shared by the RegExp objects made from one source and flags and
// by the core's regular-expression cache; it destroys the pattern when the last holder
// lets go.
class CompiledRegExp : public grumel::RCObject {
public:
    explicit CompiledRegExp(Pcre2Pattern* pattern)
        : m_pattern(pattern)
    {
    }
    ~CompiledRegExp() override;
    Pcre2Pattern* pattern() const { return m_pattern; }

private:
    Pcre2Pattern* m_pattern;
};

class RegExpClass : public ClassClosure, public RegExpOperations {
public:
    explicit RegExpClass(VTable* cvtable);
    static ClassClosure* createClassClosure(VTable* cvtable);

    // new RegExp(pattern, flags); RegExp(r) gives r itself.
    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override;

    // RegExpOperations.
    ScriptObject* newRegExp(String* source, String* flags) override;
    ArrayObject* matchWith(ScriptObject* regexp, String* subject) override;
    String* replaceWith(ScriptObject* regexp, String* subject, String* replacement) override;
    String* replaceWithFunctionOf(ScriptObject* regexp, String* subject, ScriptObject* function) override;
    int32_t searchWith(ScriptObject* regexp, String* subject) override;
    ArrayObject* splitWith(ScriptObject* regexp, String* subject, uint32_t limit) override;
};

class RegExpObject : public PlainObject {
public:
    // PCRE2 options of the flag letters.
    static constexpr int32_t kIgnoreCase = 0x8;          // PCRE2_CASELESS
    static constexpr int32_t kMultiline = 0x401;         // PCRE2_MULTILINE | PCRE2_ALLOW_EMPTY_CLASS
    static constexpr int32_t kDotall = 0x20;             // PCRE2_DOTALL
    static constexpr int32_t kExtended = 0x80;           // PCRE2_EXTENDED
    static constexpr int32_t kUtf = 0x80000;             // PCRE2_UTF

    RegExpObject(Traits* traits, Toplevel* toplevel);
    ~RegExpObject() override;
    // A RegExp of the source and flags (null flags: none given, and then a source
    // written /body/flags gives its flags), compiled through the core's cache.
    static RegExpObject* create(ClassClosure* cls, String* source, String* flags);
    // A copy sharing the other's compiled pattern, with lastIndex 0.
    static RegExpObject* createCopy(ClassClosure* cls, RegExpObject* other);

    // Natives.
    String* get_source();
    bool get_global();
    bool get_ignoreCase();
    bool get_multiline();
    bool get_dotall();
    bool get_extended();
    int32_t get_lastIndex();
    void set_lastIndex(int32_t i);
    Atom exec(String* s);

    // The operations of the String natives.
    Atom execSubject(String* subject);
    ArrayObject* match(String* subject);
    String* replace(String* subject, String* replacement);
    String* replaceWithFunction(String* subject, ScriptObject* function);
    int32_t search(String* subject);
    ArrayObject* split(String* subject, uint32_t limit);

    // Calling a RegExp runs exec on the first argument's string.
    Atom call(int32_t argc, Atom* argv) override;
    bool gcTrace(grumel::GC* gc, size_t cursor) override;

    int32_t options() const { return m_options; }
    Pcre2Pattern* pattern() const;

private:
    void compileSource(String* flags);
    void setSource(String* source);
    void setCompiled(CompiledRegExp* compiled);
    // Matches from a byte offset of the UTF-8 form; on a match, the array of exec when
    // wanted (else undefined) and the match's start and length in bytes; null when no match.
    // The caller frees the state's match data.
    Atom execAt(String* subject, IndexedUTF8String& utf8, int32_t startByte, int32_t& matchStart,
        int32_t& matchLength, bool wantArray, Pcre2MatchState& state);
    // One match from a byte offset with the thread's toplevel set; the caller frees the
    // state's match data.
    bool matchFrom(
        Pcre2Pattern* compiledPattern, const uint8_t* bytes, int32_t length, int32_t start, Pcre2MatchState& state);
    String* replaceLoop(String* subject, String* replacement, ScriptObject* function);

    Toplevel* m_toplevel;
    String* m_source { nullptr };
    CompiledRegExp* m_compiled { nullptr };
    int32_t m_lastIndex { 0 };
    int32_t m_options { kUtf };
    bool m_global { false };
    bool m_namedGroups { false };
};

} // namespace pondrak
