#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ScriptObject.h"
#include "vm/natives/NativeClassObject.h"

#include <cstdint>
#include <memory>

namespace pondrak {

class ClassClosure;

class VTable;

class AvmCore;
enum class BuiltinClassId : int32_t;
class Toplevel;
class StackTrace;
class String;
class Traits;

// Whether errors capture the script call stack: the running content's compatibility flags
// ask for it, or a debugger is attached. Asked when an error is made and again when its
// trace is read.
bool isStackTraceCaptureOn(AvmCore* core);

// An instance of Error or of one of its builtin subclasses: the error number, the message
// and the name the script constructor stores, and the call stack as it was when the
// object was made, when capture was on then. Its string is Error.prototype.toString's over
// its own name and message.
class ErrorObject : public ScriptObject {
public:
    ErrorObject(Traits* traits, AvmCore* core);
    ~ErrorObject() override;

    Atom defaultValue() override;
    String* toString() override;

    // Null while capture is off; otherwise the error as a string and a newline, followed
    // by the trace captured at construction when there is one.
    String* getStackTrace();

    int32_t errorId() const { return m_errorId; }
    void setErrorId(int32_t id) { m_errorId = id; }
    Atom message() const { return m_message; }
    void setMessage(Atom message);
    Atom name() const { return m_name; }
    void setName(Atom name);
    const StackTrace* stackTrace() const { return m_stackTrace.get(); }

    size_t bytesUsed() const override { return sizeof(ErrorObject); }

private:
    AvmCore* m_core;
    std::unique_ptr<StackTrace> m_stackTrace;
    int32_t m_errorId { 0 };
    Atom m_message { nullObjectAtom };
    Atom m_name { nullObjectAtom };
    // The printed trace, kept here so that the trace's own cache of it stays alive.
    Atom m_traceText { nullStringAtom };
};

// The natives of the class object of Error.
class ErrorClass {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    explicit ErrorClass(Toplevel* toplevel)
        : m_toplevel(toplevel)
    {
    }

    // "Error #" and the number; the message text follows after ": " only while a debugger
    // is attached.
    String* getErrorMessage(int32_t id);

private:
    Toplevel* m_toplevel;
};

// The class objects of Error and of its eleven standard subclasses. Each makes error
// objects of its instance traits as the script constructors do: the message as given (""
// without one), the error number as ToInt32 of the second argument (0 without one), and
// as name the name its prototype carries, that of its class.
class NativeErrorClass : public NativeClassObject {
public:
    // id is Error or one of the standard subclasses.
    NativeErrorClass(Toplevel* toplevel, BuiltinClassId id, Traits* instanceTraits);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) { return construct(argc, argv); }

    // The class's name, which its prototype's name property holds.
    String* prototypeName() const { return m_prototypeName; }
    // The Error class's prototype is itself an error object, its message "Error"; the
    // subclasses' prototypes are plain objects.
    bool hasErrorPrototype() const;

private:
    Toplevel* m_toplevel;
    BuiltinClassId m_id;
    Traits* m_instanceTraits;
    String* m_prototypeName;
};

// The name of Error or of a standard subclass, null for any other class number.
const char* standardErrorClassName(BuiltinClassId id);

} // namespace pondrak
