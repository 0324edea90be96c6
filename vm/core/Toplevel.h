#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {

class ClassClosure;
class ScriptObject;
class String;

// What the collections need of the toplevel: throwing a script Error by number. The
// toplevel's error throwers never return; the error travels to the innermost exception
// frame.
class Toplevel {
public:
    [[noreturn]] virtual void throwError(int32_t errorId) = 0;

    // The global functions of the core library, bound as natives; the receiver is the
    // global object of the script that calls them.
    static void registerClassAlias(ScriptObject* global, String* aliasName, ClassClosure* classObject);
    static ClassClosure* getClassByAlias(ScriptObject* global, String* aliasName);
    static bool bugzilla(ScriptObject* global, int32_t n);
    static String* decodeURI(ScriptObject* global, String* uri);
    static String* decodeURIComponent(ScriptObject* global, String* uri);
    static String* encodeURI(ScriptObject* global, String* uri);
    static String* encodeURIComponent(ScriptObject* global, String* uri);
    static bool isNaN(ScriptObject* global, double n);
    static bool isFinite(ScriptObject* global, double n);
    static double parseInt(ScriptObject* global, String* s, int32_t radix);
    static double parseFloat(ScriptObject* global, String* str);
    static String* escape(ScriptObject* global, String* s);
    static String* unescape(ScriptObject* global, String* s);
    static bool isXMLName(ScriptObject* global, Atom str);

protected:
    ~Toplevel() = default;
};

// Errors the collections throw.
constexpr int32_t kOutOfMemoryError = 1000;

} // namespace pondrak
