#pragma once

#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Toplevel.h"

#include <cstdint>
#include <memory>

namespace pondrak {

class ClassClosure;

class VTable;

class AvmCore;
class ClassClosure;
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
    // A new error object with room for what its type declares beyond the native fields:
    // declared slots and the dynamic property table.
    static ErrorObject* create(Traits* traits, AvmCore* core);

    Atom defaultValue() override;
    String* toString() override;

    // Null while capture is off; otherwise the error as a string and a newline, followed
    // by the trace captured at construction when there is one.
    String* getStackTrace();
    // The trace's lines alone, or null without a trace; the error holds the text from the first
    // reading on. Readers outside the script (a debugger's report) go through here, never
    // through the trace's own format.
    String* stackTraceText();

    // The error's declared variables: the slots of message, name and _errorID where its
    // type declares them (scripts read and write them by name), else fields of its own.
    int32_t errorId();
    void setErrorId(int32_t id);
    Atom message();
    void setMessage(Atom message);
    Atom name();
    void setName(Atom name);
    const StackTrace* stackTrace() const { return m_stackTrace.get(); }

    size_t bytesUsed() const override { return sizeof(ErrorObject); }

private:
    // The slot of the declared variable, or -1 when the type declares none.
    int32_t declaredSlot(const char* name) const;

    AvmCore* m_core;
    std::unique_ptr<StackTrace> m_stackTrace;
    int32_t m_errorId { 0 };
    Atom m_message { nullObjectAtom };
    Atom m_name { nullObjectAtom };
    // The printed trace, kept here so that the trace's own cache of it stays alive.
    Atom m_traceText { nullStringAtom };
};

// The class objects of Error and of its eleven standard subclasses. Each makes error
// objects of its instance traits as the script constructors do: the message as given (""
// without one), the error number as ToInt32 of the second argument (0 without one), and
// as name the name its prototype carries, that of its class.
class NativeErrorClass : public ClassClosure {
public:
    // id is Error or one of the standard subclasses.
    NativeErrorClass(Toplevel* toplevel, BuiltinClassId id, Traits* instanceTraits, VTable* cvtable = nullptr);
    // Over the class's dispatch table, which gives the toplevel and the instance type.
    NativeErrorClass(VTable* cvtable, BuiltinClassId id);

    Atom construct(int32_t argc, Atom* argv) override;
    Atom call(int32_t argc, Atom* argv) override { return construct(argc, argv); }

    // The class's name, which its prototype's name property holds.
    String* prototypeName() const { return m_prototypeName; }
    // The Error class's prototype is itself an error object, its message "Error"; the
    // subclasses' prototypes are plain objects.
    bool hasErrorPrototype() const;

protected:
    Toplevel* m_toplevel;

private:
    BuiltinClassId m_id;
    Traits* m_instanceTraits;
    String* m_prototypeName;
};

// The class object of Error, with the natives of its class side.
class ErrorClass : public NativeErrorClass {
public:
    static ClassClosure* createClassClosure(VTable* cvtable);
    ErrorClass(Toplevel* toplevel, Traits* instanceTraits, VTable* cvtable = nullptr)
        : NativeErrorClass(toplevel, BuiltinClassId::Error, instanceTraits, cvtable)
    {
    }
    explicit ErrorClass(VTable* cvtable)
        : NativeErrorClass(cvtable, BuiltinClassId::Error)
    {
    }

    // "Error #" and the number; the message text follows after ": " only while a debugger
    // is attached.
    String* getErrorMessage(int32_t id);
};

// The name of Error or of a standard subclass, null for any other class number.
const char* standardErrorClassName(BuiltinClassId id);

} // namespace pondrak
