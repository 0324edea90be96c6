#pragma once

#include <cstdint>
#include <vector>

namespace pondrak {

class AvmCore;
class MethodEnv;
class MethodInfo;
class String;

// One entry of the core's call stack, living in the native frame of the call it describes.
// Entries nest strictly: each is exited before the one below it. A default entry is bare:
// not linked, naming nothing.
struct CallStackNode {
    CallStackNode() = default;
    // A method entry, linked on top of the core's chain.
    CallStackNode(AvmCore* core, MethodEnv* env);
    // A method entry that is not linked: it only names the method.
    explicit CallStackNode(MethodInfo* info);
    // A pseudo-frame such as "[newclass]"; a null name leaves the entry unlinked.
    CallStackNode(AvmCore* core, String* fakeName);
    // A method entry whose caller links it on top of `next` itself (the interpreter, inline):
    // each field is set once, with no clearing of the whole entry first.
    CallStackNode(AvmCore* core, MethodEnv* env, MethodInfo* info, CallStackNode* next)
        : core(core)
        , env(env)
        , info(info)
        , next(next)
        , depth(next ? next->depth + 1 : 1)
    {
    }
    ~CallStackNode() { exit(); }
    CallStackNode(const CallStackNode&) = delete;
    CallStackNode& operator=(const CallStackNode&) = delete;

    // Unlinks the entry; false when it was not linked.
    bool exit();

    // The interned string of a pseudo-frame's name, or null when the core has no sampler to
    // see the entry or the text was never interned: nothing could ask for such an entry, so it
    // is not made. Never interns.
    static String* findFakeFrameName(AvmCore* core, const char* name);

    const void* alternativeName { nullptr };
    AvmCore* core { nullptr }; // Null while the entry is not linked.
    MethodEnv* env { nullptr };
    MethodInfo* info { nullptr };
    CallStackNode* next { nullptr };
    String* fakeName { nullptr };
    // Set by the debugger's line tracking.
    String* sourceFile { nullptr };
    int32_t line { 0 };
    int32_t depth { 0 }; // 1 for the bottom entry; 0 while not linked.

private:
    void link(AvmCore* core);
};

// A pseudo-frame around work that may raise a script error, such as making a class or an
// activation object. It has no destructor, so it may live under an exception frame: an error
// leaves the entry behind and the exception frame puts the core's chain back; on the normal
// path leave() unlinks it.
class PseudoFrame {
public:
    PseudoFrame(AvmCore* core, const char* name);
    PseudoFrame(const PseudoFrame&) = delete;
    PseudoFrame& operator=(const PseudoFrame&) = delete;
    void leave();

private:
    alignas(CallStackNode) unsigned char m_storage[sizeof(CallStackNode)];
    CallStackNode* m_node { nullptr };
};

// The call stack as it was when an error was made, and its text.
class StackTrace {
public:
    // Elements beyond this many are kept but not printed.
    static constexpr int32_t kMaxPrintedElements = 64;

    struct Element {
        MethodInfo* info; // Null for an entry without a method.
        int32_t line;
        String* name; // A pseudo-frame's name; never printed.
        String* sourceFile;
    };

    // The entries of the core's chain, newest first.
    static StackTrace capture(AvmCore* core);

    const std::vector<Element>& elements() const { return m_elements; }
    void addElement(const Element& element) { m_elements.push_back(element); }

    // One line per element with a method: a tab, "at ", the method's name and "()", and
    // "[file:line]" when the element has a source file; at most 64 lines. Built once: the
    // trace keeps the text in memory the collector does not see, so its owner holds the text
    // where the collector does (an error keeps it in a counted field) for as long as it keeps
    // the trace.
    String* format(AvmCore* core);

    // The source file as printed: "folder;package-path;file" with each ";" turned into the
    // folder's separator (a backslash when the text has one, else a slash) and a ";" right
    // after a separator or another ";" dropped.
    static void renderFileName(const char* text, int32_t length, std::vector<char>& out);

private:
    std::vector<Element> m_elements;
    String* m_text { nullptr };
};

} // namespace pondrak
