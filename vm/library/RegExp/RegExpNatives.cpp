/*
 * Compiles regular expressions with PCRE2 and runs them for exec, search, match, replace and
 * split. Matching works on a UTF-8 copy of the subject, so offsets inside these methods are bytes,
 * while lastIndex, index and search results are UTF-16 positions that have to be converted on the
 * way in and out. RegExpClass creates instances and passes string operations on to them. Compiled
 * patterns are shared through the core's regex cache and by copied instances. Each match goes
 * through matchFrom, and the method that declares a Pcre2MatchState also frees it once its last
 * match is done.
 */
#include "vm/library/RegExp/RegExpNatives.h"

#include "gc/GC.h"
#include "gc/SystemAlloc.h"
#include "vm/core/AvmCore.h"
#include "vm/core/Pcre2Pattern.h"
#include "vm/core/StackString.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/NativeClassFactory.h"

#include <cstring>
#include <string>

namespace pondrak {

namespace {

// Sets the thread's toplevel slot, which the compiler's recursion guard reads, for one
// compile or match, and puts back what was there.
class ThreadToplevelScope {
public:
    explicit ThreadToplevelScope(Toplevel* toplevel)
        : m_saved(AvmCore::threadToplevel())
    {
        AvmCore::setThreadToplevel(toplevel);
    }
    ~ThreadToplevelScope() { AvmCore::setThreadToplevel(m_saved); }
    // A copy would restore the saved slot a second time, possibly after another scope had changed
    // it.
    ThreadToplevelScope(const ThreadToplevelScope&) = delete;
    ThreadToplevelScope& operator=(const ThreadToplevelScope&) = delete;

private:
    Toplevel* m_saved;
};

// Bytes of the UTF-8 character whose lead byte is at the offset; 1 past the end.
int32_t characterLength(const uint8_t* bytes, int32_t length, int32_t offset)
{
    // Returning 1 at the end lets the replace and split loops step past the subject's length,
    // which is how they stop after an empty match there.
    if (offset >= length)
        return 1;
    uint8_t lead = bytes[offset];
    // The lead byte alone decides: 0x41 gives 1, 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4. The
    // result is then cut to the bytes that remain, so a step never reads beyond the buffer.
    int32_t count = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return count > length - offset ? length - offset : count;
}

// PCRE2 marks a group that did not take part by setting its offsets to PCRE2_UNSET. A group that
// matched the empty string has real offsets and counts as having taken part.
bool groupTookPart(const PCRE2_SIZE* ovector, uint32_t group)
{
    return ovector[2 * group] != PCRE2_UNSET;
}

// The text between two byte offsets of the subject's UTF-8 form. An ASCII subject's bytes
// are its characters, so the text is a substring sharing the subject's buffer.
String* utf8Text(AvmCore* core, String* subject, IndexedUTF8String& utf8, PCRE2_SIZE start, PCRE2_SIZE end)
{
    // Besides giving empty ranges a result, this keeps the unsigned end - start below from
    // wrapping.
    if (end <= start)
        return core->emptyString();
    // The lengths agree only when every UTF-16 unit became one byte. A subject "é" has length 1
    // but two bytes, so it takes the decoding path.
    if (utf8.length() == subject->length())
        return subject->substring(int32_t(start), int32_t(end));
    return core->newStringUTF8(reinterpret_cast<const uint8_t*>(utf8.c_str()) + start, int32_t(end - start));
}

ScriptObject* asElements(ArrayObject* array)
{
    return reinterpret_cast<ScriptObject*>(array);
}

void setNamed(AvmCore* core, ScriptObject* object, const char* name, Atom value)
{
    object->setAtomProperty(core->internConstantStringLatin1(name)->toAtom(), value);
}

ScriptObject* createRegExpInstance(ClassClosure* cls)
{
    // Null flags, unlike an empty flags string, make compileSource look for flags in the source
    // itself.
    return RegExpObject::create(cls, cls->toplevel()->core()->emptyString(), nullptr);
}

// Appends the expansion of a replacement text for one match: $$, $&, $`, $', $n and $nn.
void expandReplacement(std::string& out, const uint8_t* replacement, int32_t replacementLength,
    const uint8_t* subject, int32_t subjectLength, const PCRE2_SIZE* ovector, uint32_t pairCount)
{
    auto appendRange = [&](PCRE2_SIZE start, PCRE2_SIZE end) {
        if (end > start)
            out.append(reinterpret_cast<const char*>(subject) + start, end - start);
    };
    for (int32_t i = 0; i < replacementLength; ++i) {
        uint8_t c = replacement[i];
        // A "$" that is the last character has nothing to select and is copied as it is.
        if (c != '$' || i + 1 >= replacementLength) {
            out.push_back(char(c));
            continue;
        }
        uint8_t next = replacement[i + 1];
        if (next == '$') {
            out.push_back('$');
            ++i;
        } else if (next == '&') {
            appendRange(ovector[0], ovector[1]);
            ++i;
        } else if (next == '`') {
            // Everything before the match, counted from the start of the subject and not from the
            // end of the previous match.
            appendRange(0, ovector[0]);
            ++i;
        } else if (next == '\'') {
            appendRange(ovector[1], PCRE2_SIZE(subjectLength));
            ++i;
        } else if (next >= '0' && next <= '9') {
            uint32_t number = next - '0';
            // Two digits are taken as one number only if such a group exists. With three pairs,
            // "$12" stays group 1 and the "2" is copied as ordinary text on the next turn.
            if (i + 2 < replacementLength && replacement[i + 2] >= '0' && replacement[i + 2] <= '9') {
                uint32_t twoDigits = number * 10 + (replacement[i + 2] - '0');
                if (twoDigits < pairCount)
                    number = twoDigits;
            }
            // Group 0 and groups the pattern does not have are not references. Only the "$" is
            // written here, and the digits follow as plain characters, so "$9" with two pairs
            // stays "$9".
            if (number == 0 || number >= pairCount) {
                out.push_back('$');
                continue;
            }
            // A group that exists but took no part expands to nothing.
            if (groupTookPart(ovector, number))
                appendRange(ovector[2 * number], ovector[2 * number + 1]);
            i += number >= 10 ? 2 : 1;
        } else {
            // For any other character just the "$" is written; the character itself is handled by
            // the next turn of the loop.
            out.push_back('$');
        }
    }
}

} // namespace

// The native pattern is owned by this collected object alone. Regexps and copies share the
// CompiledRegExp, so the pattern goes away only with the holder and not with a single regexp.
CompiledRegExp::~CompiledRegExp()
{
    Pcre2Pattern::destroy(m_pattern);
}

// The class object.

RegExpClass::RegExpClass(VTable* cvtable)
    : ClassClosure(cvtable, createRegExpInstance)
{
}

ClassClosure* RegExpClass::createClassClosure(VTable* cvtable)
{
    ClassClosure* made = newNativeClassClosure<RegExpClass>(cvtable);
    // RegExp.prototype is itself a RegExp, of the pattern that matches the empty string.
    made->setPrototypePtr(
        RegExpObject::create(made, made->toplevel()->core()->internConstantStringLatin1("(?:)"), made->toplevel()->core()->emptyString()));
    return made;
}

// Arguments start at argv[1]. Only undefined stands for a missing pattern or flags; null is
// converted by atomToString like any other value.
Atom RegExpClass::construct(int32_t argc, Atom* argv)
{
    AvmCore* avm = core();
    Atom pattern = argc >= 1 ? argv[1] : undefinedAtom;
    Atom flags = argc >= 2 ? argv[2] : undefinedAtom;
    Traits* regexpTraits = avm->builtinTraits().regexpTraits;
    if (atomKind(pattern) == kObjectType && !isNullOrUndefined(pattern) && avm->isOfType(pattern, regexpTraits)) {
        // A RegExp argument brings its own flags, so giving flags as well raises a TypeError
        // instead of recompiling the pattern with them.
        if (flags != undefinedAtom)
            toplevel()->throwTypeError(kRegExpFlagsWithRegExpError);
        return RegExpObject::createCopy(this, static_cast<RegExpObject*>(atomToScriptObject(pattern)))->toAtom();
    }
    String* source = pattern == undefinedAtom ? avm->emptyString() : avm->atomToString(pattern);
    // Undefined flags become a null pointer, which compileSource treats differently from a flags
    // string.
    String* flagText = flags == undefinedAtom ? nullptr : avm->atomToString(flags);
    return RegExpObject::create(this, source, flagText)->toAtom();
}

// RegExp(r) without flags returns r itself, whereas new RegExp(r) makes a copy. With flags it
// falls through to construct, which raises for a RegExp pattern.
Atom RegExpClass::call(int32_t argc, Atom* argv)
{
    AvmCore* avm = core();
    if (argc >= 1 && (argc == 1 || argv[2] == undefinedAtom)) {
        Atom pattern = argv[1];
        if (atomKind(pattern) == kObjectType && !isNullOrUndefined(pattern)
            && avm->isOfType(pattern, avm->builtinTraits().regexpTraits))
            return pattern;
    }
    return construct(argc, argv);
}

ScriptObject* RegExpClass::newRegExp(String* source, String* flags)
{
    return RegExpObject::create(this, source, flags);
}

// The regexp is cast without a check here and in the four methods below, so callers must already
// know that the object is a RegExpObject.
ArrayObject* RegExpClass::matchWith(ScriptObject* regexp, String* subject)
{
    return static_cast<RegExpObject*>(regexp)->match(subject);
}

String* RegExpClass::replaceWith(ScriptObject* regexp, String* subject, String* replacement)
{
    return static_cast<RegExpObject*>(regexp)->replace(subject, replacement);
}

String* RegExpClass::replaceWithFunctionOf(ScriptObject* regexp, String* subject, ScriptObject* function)
{
    return static_cast<RegExpObject*>(regexp)->replaceWithFunction(subject, function);
}

int32_t RegExpClass::searchWith(ScriptObject* regexp, String* subject)
{
    return static_cast<RegExpObject*>(regexp)->search(subject);
}

ArrayObject* RegExpClass::splitWith(ScriptObject* regexp, String* subject, uint32_t limit)
{
    return static_cast<RegExpObject*>(regexp)->split(subject, limit);
}

// Instances.

RegExpObject::RegExpObject(Traits* traits, Toplevel* toplevel)
    : PlainObject(traits)
    , m_toplevel(toplevel)
{
}

// Both fields are reference-counted slots and have to give up their counts when the object dies.
RegExpObject::~RegExpObject()
{
    grumel::GC::clearRCSlot(&m_source);
    grumel::GC::clearRCSlot(&m_compiled);
}

RegExpObject* RegExpObject::create(ClassClosure* cls, String* source, String* flags)
{
    Traits* traits = cls->instanceTraits();
    void* memory = ScriptObject::allocInstance(cls->toplevel()->core()->gc(), traits, sizeof(RegExpObject));
    auto* regexp = new (memory) RegExpObject(traits, cls->toplevel());
    regexp->setDelegate(cls->prototypePtr());
    // The source has to be set before compileSource, which reads the pattern, and its cache key,
    // from m_source.
    regexp->setSource(source);
    regexp->compileSource(flags);
    return regexp;
}

// Shares the compiled pattern of the other regexp and takes over its options, so nothing is parsed
// or compiled again. lastIndex is not copied: the two objects advance separately.
RegExpObject* RegExpObject::createCopy(ClassClosure* cls, RegExpObject* other)
{
    Traits* traits = cls->instanceTraits();
    void* memory = ScriptObject::allocInstance(cls->toplevel()->core()->gc(), traits, sizeof(RegExpObject));
    auto* regexp = new (memory) RegExpObject(traits, cls->toplevel());
    regexp->setDelegate(cls->prototypePtr());
    regexp->setSource(other->m_source);
    regexp->setCompiled(other->m_compiled);
    regexp->m_options = other->m_options;
    regexp->m_global = other->m_global;
    regexp->m_namedGroups = other->m_namedGroups;
    return regexp;
}

void RegExpObject::setSource(String* source)
{
    // Slots that hold collected objects are written through the barrier, never by plain
    // assignment, so that their reference counts stay right.
    grumel::GC::writeBarrierRCSlot(&m_source, reinterpret_cast<uintptr_t>(source));
}

void RegExpObject::setCompiled(CompiledRegExp* compiled)
{
    grumel::GC::writeBarrierRCSlot(&m_compiled, reinterpret_cast<uintptr_t>(compiled));
}

Pcre2Pattern* RegExpObject::pattern() const
{
    return m_compiled ? m_compiled->pattern() : nullptr;
}

void RegExpObject::compileSource(String* flags)
{
    AvmCore* avm = m_toplevel->core();
    RegexCache& cache = avm->regexCache();
    bool hit = false;
    // The returned entry is either the hit or the slot that the end of this method fills. Source
    // and flags together are the key, so the same pattern with other flags compiles separately.
    RegexCache::Entry& entry = cache.lookup(m_source, flags, hit);
    if (hit) {
        // A hit skips the scan of source and flags below, so whatever that scan would have set
        // must be copied from the entry. Any new field derived from the source needs a place in
        // the cache entry too.
        m_options = entry.options;
        m_global = entry.global;
        m_namedGroups = entry.namedGroups;
        setCompiled(static_cast<CompiledRegExp*>(entry.compiled));
        return;
    }

    String* source = m_source;
    int32_t length = source->length();
    int32_t lastSlash = -1;
    int32_t slashes = 0;
    for (int32_t i = 0; i < length; ++i) {
        uint32_t unit = source->charAt(i);
        // The scan for named groups and slashes ends at the first zero character.
        if (unit == 0)
            break;
        // Only records that "(?P<" occurs, so that execAt can skip the name table for patterns
        // without it.
        if (unit == '(' && i + 3 < length && source->charAt(i + 1) == '?' && source->charAt(i + 2) == 'P'
            && source->charAt(i + 3) == '<')
            m_namedGroups = true;
        // A slash right after a backslash does not count as a delimiter. The i == 0 test keeps
        // charAt from being asked for index -1.
        if (!flags && unit == '/' && (i == 0 || source->charAt(i - 1) != '\\')) {
            ++slashes;
            lastSlash = i;
        }
    }
    String* flagText = flags;
    // With no flags given, a source written like a literal supplies them. For "/ab/gi" the scan
    // counts two slashes, the last at index 3, and the text from index 4 on gives "gi". A single
    // slash is treated as part of the pattern.
    if (!flags && slashes >= 2)
        flagText = source->substring(lastSlash + 1, length);
    for (int32_t i = 0; flagText && i < flagText->length(); ++i) {
        switch (flagText->charAt(i)) {
        case 'g':
            // Kept apart from m_options because it is no option of the compiler: only the methods
            // here read it, to decide where to start and whether to go on after a match.
            m_global = true;
            break;
        case 'i':
            m_options |= kIgnoreCase;
            break;
        case 'm':
            m_options |= kMultiline;
            break;
        case 's':
            m_options |= kDotall;
            break;
        case 'x':
            m_options |= kExtended;
            break;
        default:
            // Unknown letters are ignored without an error, and repeating a letter changes
            // nothing.
            break;
        }
    }

    Pcre2Pattern* compiledPattern = Pcre2Pattern::create();
    // The holder is created and stored in this object before compiling, so the native pattern
    // already has an owner while compile runs.
    CompiledRegExp* compiled = new (avm->gc()) CompiledRegExp(compiledPattern);
    setCompiled(compiled);
    {
        StackUTF8String utf8(source);
        ThreadToplevelScope scope(m_toplevel);
        compiledPattern->compile(
            reinterpret_cast<const uint8_t*>(utf8.c_str()), size_t(utf8.length()), uint32_t(m_options));
    }
    // Stored only after compile has returned, together with the three fields that a later hit
    // reads back.
    RegexCache::store(entry, m_source, flags, compiled);
    entry.options = m_options;
    entry.global = m_global;
    entry.namedGroups = m_namedGroups;
}

String* RegExpObject::get_source()
{
    return m_source;
}

bool RegExpObject::get_global()
{
    return m_global;
}

bool RegExpObject::get_ignoreCase()
{
    return m_options & kIgnoreCase;
}

bool RegExpObject::get_multiline()
{
    return m_options & kMultiline;
}

bool RegExpObject::get_dotall()
{
    return m_options & kDotall;
}

bool RegExpObject::get_extended()
{
    return m_options & kExtended;
}

int32_t RegExpObject::get_lastIndex()
{
    return m_lastIndex;
}

void RegExpObject::set_lastIndex(int32_t i)
{
    m_lastIndex = i;
}

// A null string is matched as the text "null", so /null/ finds a match in it.
Atom RegExpObject::exec(String* s)
{
    return execSubject(s ? s : m_toplevel->core()->internConstantStringLatin1("null"));
}

// Calling the regexp like a function is an exec on the first argument; without one, the subject is
// the empty string.
Atom RegExpObject::call(int32_t argc, Atom* argv)
{
    AvmCore* avm = m_toplevel->core();
    return execSubject(argc >= 1 ? avm->atomToString(argv[1]) : avm->emptyString());
}

// The source and the compiled pattern are native fields that the object's script properties do not
// cover, so they are marked here before the base class traces the rest.
bool RegExpObject::gcTrace(grumel::GC* gc, size_t cursor)
{
    gc->markPointer(m_source);
    gc->markPointer(m_compiled);
    return ScriptObject::gcTrace(gc, cursor);
}

// PCRE2_NO_UTF_CHECK skips validation of the subject, so the bytes must be valid UTF-8 and the
// start must lie on a character boundary. Callers obtain both from IndexedUTF8String, from earlier
// match offsets or from characterLength.
bool RegExpObject::matchFrom(
    Pcre2Pattern* compiledPattern, const uint8_t* bytes, int32_t length, int32_t start, Pcre2MatchState& state)
{
    int result;
    {
        ThreadToplevelScope scope(m_toplevel);
        result = compiledPattern->match(bytes, size_t(length), size_t(start), PCRE2_NO_UTF_CHECK, state);
    }
    // PCRE2 reports no match and matching errors alike as negative numbers, so a match that fails
    // with an error ends up as no match.
    return result >= 0;
}

// Has three outcomes: null for no match, undefined for a match when no array was wanted, and
// otherwise the result array. Positions are returned in bytes. The state is left for the caller to
// free, which lets match reuse it from one call to the next.
Atom RegExpObject::execAt(String* subject, IndexedUTF8String& utf8, int32_t startByte, int32_t& matchStart,
    int32_t& matchLength, bool wantArray, Pcre2MatchState& state)
{
    matchStart = 0;
    matchLength = 0;
    // A start equal to the length is allowed, since a pattern may still match the empty string at
    // the end.
    if (startByte < 0 || startByte > utf8.length())
        return nullObjectAtom;
    Pcre2Pattern* compiledPattern = pattern();
    if (!compiledPattern)
        return nullObjectAtom;
    AvmCore* avm = m_toplevel->core();
    // The array is made before the match, so that nothing can throw while the match data
    // is held.
    ArrayObject* array = wantArray ? newEmptyArray(m_toplevel) : nullptr;
    auto* bytes = reinterpret_cast<const uint8_t*>(utf8.c_str());
    if (!matchFrom(compiledPattern, bytes, utf8.length(), startByte, state))
        return nullObjectAtom;
    const PCRE2_SIZE* ovector = state.ovector;
    matchStart = int32_t(ovector[0]);
    matchLength = int32_t(ovector[1] - ovector[0]);
    if (!array)
        return undefinedAtom;
    ScriptObject* elements = asElements(array);
    // Element 0 is the whole match and the groups follow. For /(a)|(b)/ on "b" the array is "b",
    // undefined, "b", as the first group took no part.
    for (uint32_t i = 0; i < state.pairCount; ++i) {
        Atom value = groupTookPart(ovector, i) ? utf8Text(avm, subject, utf8, ovector[2 * i], ovector[2 * i + 1])->toAtom()
                                               : undefinedAtom;
        elements->setUintProperty(i, value);
    }
    // The match offset is in bytes and script expects characters: for "1" found in "é1" the byte
    // offset is 2 and the index becomes 1.
    setNamed(avm, elements, "index", AvmCore::intToAtom(utf8.toCharIndex(matchStart)));
    setNamed(avm, elements, "input", subject->toAtom());
    if (m_namedGroups) {
        uint32_t entrySize = 0;
        uint32_t count = 0;
        PCRE2_SPTR table = nullptr;
        compiledPattern->patternInfo(PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
        compiledPattern->patternInfo(PCRE2_INFO_NAMECOUNT, &count);
        compiledPattern->patternInfo(PCRE2_INFO_NAMETABLE, &table);
        for (uint32_t n = 0; table && n < count; ++n) {
            PCRE2_SPTR entry = table + size_t(n) * entrySize;
            // Each PCRE2 name table entry starts with the group number in two bytes, high byte
            // first, followed by the name ending in a zero. Bytes 0 and 3 mean group 3.
            uint32_t group = (uint32_t(entry[0]) << 8) | entry[1];
            if (group >= state.pairCount)
                continue;
            auto* name = reinterpret_cast<const char*>(entry + 2);
            String* key = avm->internStringUTF8(reinterpret_cast<const uint8_t*>(name), int32_t(strlen(name)));
            // A named group that took no part is stored as an empty string, whereas the numbered
            // element for the same group is undefined.
            String* text = groupTookPart(ovector, group)
                ? utf8Text(avm, subject, utf8, ovector[2 * group], ovector[2 * group + 1])
                : avm->emptyString();
            elements->setAtomProperty(key->toAtom(), text->toAtom());
        }
    }
    return asElements(array)->toAtom();
}

Atom RegExpObject::execSubject(String* subject)
{
    IndexedUTF8String utf8(subject, IndexedUTF8String::Positions::Utf16Units);
    // Only a global regexp begins at lastIndex; any other starts at 0 and leaves lastIndex as it
    // was.
    int32_t start = m_global ? utf8.toByteIndex(m_lastIndex) : 0;
    int32_t matchStart;
    int32_t matchLength;
    Pcre2MatchState state;
    Atom result = execAt(subject, utf8, start, matchStart, matchLength, true, state);
    // Freed whether or not there was a match. Matching results were already copied into the array,
    // so nothing refers to the match data any more.
    Pcre2Pattern::freeMatchData(state);
    if (m_global)
        m_lastIndex = result == nullObjectAtom ? 0 : utf8.toCharIndex(matchStart + matchLength);
    return result;
}

// Always searches from the start and neither reads nor changes lastIndex, even on a global regexp.
int32_t RegExpObject::search(String* subject)
{
    IndexedUTF8String utf8(subject, IndexedUTF8String::Positions::Utf16Units);
    int32_t matchStart;
    int32_t matchLength;
    Pcre2MatchState state;
    Atom found = execAt(subject, utf8, 0, matchStart, matchLength, false, state);
    Pcre2Pattern::freeMatchData(state);
    return found == nullObjectAtom ? -1 : utf8.toCharIndex(matchStart);
}

ArrayObject* RegExpObject::match(String* subject)
{
    // Without the global flag this is simply exec, groups, index and input included. The global
    // form below returns only the matched texts.
    if (!m_global)
        return reinterpret_cast<ArrayObject*>(atomToScriptObject(execSubject(subject)));
    AvmCore* avm = m_toplevel->core();
    ArrayObject* result = newEmptyArray(m_toplevel);
    IndexedUTF8String utf8(subject, IndexedUTF8String::Positions::Utf16Units);
    int32_t saved = m_lastIndex;
    m_lastIndex = 0;
    // Counted in UTF-16 units like lastIndex, and so converted to a byte index for each match.
    int32_t position = 0;
    uint32_t count = 0;
    // One match data serves every match; storing the texts cannot throw.
    Pcre2MatchState state;
    for (;;) {
        int32_t matchStart;
        int32_t matchLength;
        if (execAt(subject, utf8, utf8.toByteIndex(position), matchStart, matchLength, false, state) == nullObjectAtom)
            break;
        m_lastIndex = utf8.toCharIndex(matchStart + matchLength);
        // An empty match right at the current position would be found again forever, so it ends
        // the loop and is not stored.
        if (m_lastIndex == position)
            break;
        String* text = utf8Text(avm, subject, utf8, PCRE2_SIZE(matchStart), PCRE2_SIZE(matchStart + matchLength));
        asElements(result)->setUintProperty(count++, text->toAtom());
        // For /\d+/g on "a1b22", the position goes from 0 to 2 to 5, storing "1" and "22", and the
        // search from 5 finds nothing.
        position = m_lastIndex;
    }
    Pcre2Pattern::freeMatchData(state);
    if (saved == m_lastIndex)
        m_lastIndex = saved + 1;
    return result;
}

String* RegExpObject::replace(String* subject, String* replacement)
{
    return replaceLoop(subject, replacement, nullptr);
}

String* RegExpObject::replaceWithFunction(String* subject, ScriptObject* function)
{
    return replaceLoop(subject, nullptr, function);
}

// Serves both kinds of replacement: exactly one of replacement and function is set. It works from
// the start of the subject and leaves lastIndex alone; of the flags, only global matters, as it
// decides whether the loop goes on.
String* RegExpObject::replaceLoop(String* subject, String* replacement, ScriptObject* function)
{
    AvmCore* avm = m_toplevel->core();
    Pcre2Pattern* compiledPattern = pattern();
    if (!compiledPattern)
        return subject;
    IndexedUTF8String utf8(subject, IndexedUTF8String::Positions::Utf16Units);
    StackUTF8String replacementText(replacement);
    auto* bytes = reinterpret_cast<const uint8_t*>(utf8.c_str());
    int32_t length = utf8.length();
    // With a function the result grows as a string, since the calls may throw and a string
    // needs no cleanup; otherwise in one byte buffer.
    String* built = avm->emptyString();
    std::string out;
    if (!function)
        out.reserve(size_t(length));
    int32_t position = 0;
    // Without a function one match data serves every match; with one it is freed before
    // each call.
    Pcre2MatchState state;
    // The end position itself is still tried, because a pattern can match the empty string there.
    while (position <= length) {
        if (!matchFrom(compiledPattern, bytes, length, position, state))
            break;
        const PCRE2_SIZE* ovector = state.ovector;
        // Both offsets are copied out now, since the function branch frees the match data before
        // they are used for the last time.
        int32_t matchStart = int32_t(ovector[0]);
        int32_t matchEnd = int32_t(ovector[1]);
        if (!function) {
            out.append(reinterpret_cast<const char*>(bytes) + position, size_t(matchStart - position));
            expandReplacement(out, reinterpret_cast<const uint8_t*>(replacementText.c_str()),
                replacementText.length(), bytes, length, ovector, state.pairCount);
        } else {
            // The arguments are taken out of the match data and the data freed before the
            // call, which may throw. They wait in scratch memory, which the collector scans like
            // the stack (the group texts are counted by nothing else) and a throw releases.
            uint32_t pairCount = state.pairCount;
            // Whole match and groups, then the index and the subject. With one group pairCount is
            // 2, so argc is 4 and the array has 5 slots, the first being the receiver.
            uint32_t argc = pairCount + 2;
            grumel::GC::ScratchMark mark;
            auto* argv = static_cast<Atom*>(avm->gc()->scratchAlloc(sizeof(Atom) * (argc + 1), mark));
            argv[0] = undefinedAtom;
            for (uint32_t i = 0; i < pairCount; ++i) {
                String* text = groupTookPart(ovector, i) ? utf8Text(avm, subject, utf8, ovector[2 * i], ovector[2 * i + 1])
                                                         : avm->emptyString();
                argv[1 + i] = text->toAtom();
            }
            Pcre2Pattern::freeMatchData(state);
            argv[1 + pairCount] = AvmCore::intToAtom(utf8.toCharIndex(matchStart));
            argv[2 + pairCount] = subject->toAtom();
            built = built->append(utf8Text(avm, subject, utf8, PCRE2_SIZE(position), PCRE2_SIZE(matchStart)));
            built = built->append(avm->atomToString(function->call(int32_t(argc), argv)));
            // The scratch memory is given back only after the call has returned and its result has
            // been appended, as argv lies in it.
            avm->gc()->scratchReleaseTo(mark);
        }
        position = matchEnd;
        if (matchEnd == matchStart && m_global) {
            int32_t step = characterLength(bytes, length, position);
            if (position < length) {
                if (function)
                    built = built->append(utf8Text(avm, subject, utf8, PCRE2_SIZE(position), PCRE2_SIZE(position + step)));
                else
                    out.append(reinterpret_cast<const char*>(bytes) + position, size_t(step));
            }
            position += step;
        }
        if (!m_global)
            break;
    }
    // With a function the data may already have been freed inside the loop, so freeing has to be
    // harmless for a state that holds nothing.
    Pcre2Pattern::freeMatchData(state);
    if (function) {
        if (position < length)
            built = built->append(utf8Text(avm, subject, utf8, PCRE2_SIZE(position), PCRE2_SIZE(length)));
        return built;
    }
    // What follows the last match is copied over, which is the whole subject when nothing matched.
    if (position < length)
        out.append(reinterpret_cast<const char*>(bytes) + position, size_t(length - position));
    // ASCII in, ASCII out: the bytes are the characters and need no decoding.
    if (utf8.length() == subject->length() && replacementText.length() == replacement->length())
        return avm->newStringLatin1(out.data(), int32_t(out.size()));
    return avm->newStringUTF8(reinterpret_cast<const uint8_t*>(out.data()), int32_t(out.size()));
}

ArrayObject* RegExpObject::split(String* subject, uint32_t limit)
{
    AvmCore* avm = m_toplevel->core();
    ArrayObject* result = newEmptyArray(m_toplevel);
    ScriptObject* elements = asElements(result);
    Pcre2Pattern* compiledPattern = pattern();
    IndexedUTF8String utf8(subject, IndexedUTF8String::Positions::Utf16Units);
    auto* bytes = reinterpret_cast<const uint8_t*>(utf8.c_str());
    int32_t length = utf8.length();
    uint32_t count = 0;
    int32_t position = 0;
    bool limitReached = false;
    Pcre2MatchState state;
    while (compiledPattern && position <= length) {
        if (!matchFrom(compiledPattern, bytes, length, position, state))
            break;
        const PCRE2_SIZE* ovector = state.ovector;
        int32_t matchStart = int32_t(ovector[0]);
        int32_t matchEnd = int32_t(ovector[1]);
        int32_t pieceEnd;
        int32_t next;
        // An empty match splits between characters only when the pattern source is empty: "ab"
        // then gives "a" and "b". With any other source it ends the loop, and the remaining text
        // becomes the last piece.
        if (matchEnd == matchStart) {
            if (!m_source->isEmpty())
                break;
            pieceEnd = position + characterLength(bytes, length, position);
            next = pieceEnd;
        } else {
            pieceEnd = matchStart;
            next = matchEnd;
        }
        // Reached with an empty source at the end of the subject. The position moves past the
        // length, which keeps the final step from adding an empty piece after the last character.
        if (next > length) {
            position = next;
            break;
        }
        elements->setUintProperty(count++, utf8Text(avm, subject, utf8, PCRE2_SIZE(position), PCRE2_SIZE(pieceEnd))->toAtom());
        if (count >= limit) {
            limitReached = true;
            break;
        }
        // Groups are placed between the pieces and count towards the limit: splitting "a1b" by
        // /(\d)/ gives "a", "1", "b".
        for (uint32_t i = 1; i < state.pairCount && count < limit; ++i) {
            Atom value = groupTookPart(ovector, i) ? utf8Text(avm, subject, utf8, ovector[2 * i], ovector[2 * i + 1])->toAtom()
                                                   : undefinedAtom;
            elements->setUintProperty(count++, value);
        }
        if (count >= limit) {
            limitReached = true;
            break;
        }
        position = next;
    }
    Pcre2Pattern::freeMatchData(state);
    // A separator at the very end leaves the position equal to the length, so "a," split by /,/
    // still gets an empty last piece.
    if (!limitReached && count < limit && position <= length)
        elements->setUintProperty(count, utf8Text(avm, subject, utf8, PCRE2_SIZE(position), PCRE2_SIZE(length))->toAtom());
    return result;
}

} // namespace pondrak
