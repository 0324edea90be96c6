/*
 * Creates error objects and keeps their number, message, name and captured stack. The native
 * classes' construct makes the object, links its prototype and fills in the values, while
 * createErrorObject stops after the link and leaves the values to the script constructor. Each
 * accessor looks for a slot the type declares and falls back to a native field, so script and
 * native code see the same value. The stack is captured in the constructor but becomes text when
 * it is asked for.
 */
#include "vm/library/Errors/ErrorNatives.h"

#include "vm/core/AtomWriteBarrier.h"
#include "vm/core/AvmCore.h"
#include "vm/core/CallStack.h"
#include "vm/core/String.h"
#include "vm/core/Traits.h"
#include "vm/library/Errors/ErrorScript.h"
#include "vm/library/Errors/StandardErrorNatives.h"
#include "vm/library/NativeClassFactory.h"
#include "vm/library/NativeToplevel.h"

namespace pondrak {

bool isStackTraceCaptureOn(AvmCore* core)
{
    return (core->currentCompatibilityFlags() & CompatibilityFlags::kStackTracesWithoutDebugger) || core->debugger();
}

ErrorObject::ErrorObject(Traits* traits, AvmCore* core)
    : ScriptObject(traits)
    , m_core(core)
{
    // With capture off the pointer stays null, which stackTraceText later takes to mean that there
    // is no trace.
    if (isStackTraceCaptureOn(core))
        m_stackTrace = std::make_unique<StackTrace>(StackTrace::capture(core));
}

// Defined here because the header only declares StackTrace, and unique_ptr needs the full type to
// delete it.
ErrorObject::~ErrorObject() = default;

ErrorObject* ErrorObject::create(Traits* traits, AvmCore* core)
{
    void* memory = ScriptObject::allocInstance(core->gc(), traits, sizeof(ErrorObject));
    auto* error = new (memory) ErrorObject(traits, core);
    // Going through the setters gives declared slots their first value too, not just the native
    // fields.
    error->setMessage(nullObjectAtom);
    error->setName(nullObjectAtom);
    return error;
}

Atom ErrorObject::defaultValue()
{
    return toString()->toAtom();
}

String* ErrorObject::toString()
{
    return errorToString(m_core, name(), message());
}

int32_t ErrorObject::declaredSlot(const char* name) const
{
    if (!traits())
        return -1;
    // Only a Var binding counts. A name bound in another way gives -1, and the accessors then use
    // the native field.
    Binding binding = traits()->findAnyNamespace(name);
    return binding.kind() == BindingKind::Var ? int32_t(binding.index()) : -1;
}

int32_t ErrorObject::errorId()
{
    int32_t slot = declaredSlot("_errorID");
    // Slot 0 is a valid slot, which is why the absent case is -1 and the test is for zero or more.
    return slot >= 0 ? m_core->atomToInt32(getSlotAtom(uint32_t(slot))) : m_errorId;
}

void ErrorObject::setErrorId(int32_t id)
{
    if (int32_t slot = declaredSlot("_errorID"); slot >= 0)
        coerceAndSetSlotAtom(uint32_t(slot), AvmCore::intToAtom(id));
    // The field is written in both cases, but errorId reads it only when no slot is declared.
    m_errorId = id;
}

Atom ErrorObject::message()
{
    int32_t slot = declaredSlot("message");
    return slot >= 0 ? getSlotAtom(uint32_t(slot)) : m_message;
}

void ErrorObject::setMessage(Atom message)
{
    // The slot takes the message coerced to its declared type, and message() then returns that
    // coerced value, while m_message keeps the one passed in.
    if (int32_t slot = declaredSlot("message"); slot >= 0)
        coerceAndSetSlotAtom(uint32_t(slot), message);
    atomWriteBarrier(m_core->gc(), this, &m_message, message);
}

Atom ErrorObject::name()
{
    int32_t slot = declaredSlot("name");
    return slot >= 0 ? getSlotAtom(uint32_t(slot)) : m_name;
}

void ErrorObject::setName(Atom name)
{
    if (int32_t slot = declaredSlot("name"); slot >= 0)
        coerceAndSetSlotAtom(uint32_t(slot), name);
    atomWriteBarrier(m_core->gc(), this, &m_name, name);
}

String* ErrorObject::getStackTrace()
{
    // Asked anew at each reading, so a trace captured earlier is withheld while capture is off. An
    // error made without capture but read with it on gives its string and the newline alone.
    if (!isStackTraceCaptureOn(m_core))
        return nullptr;
    // Name "Error" and message "boom" give "Error: boom" and a newline, with the trace lines after
    // it.
    String* text = m_core->concatStrings(toString(), m_core->cachedChar('\n'));
    String* trace = stackTraceText();
    return trace ? m_core->concatStrings(text, trace) : text;
}

String* ErrorObject::stackTraceText()
{
    if (!m_stackTrace)
        return nullptr;
    String* trace = m_stackTrace->format(m_core);
    // The StackTrace is made by make_unique, outside the collected error, so the text is also
    // stored in a field of the error itself, through the barrier.
    atomWriteBarrier(m_core->gc(), this, &m_traceText, trace->toAtom());
    return trace;
}

String* ErrorClass::getErrorMessage(int32_t id)
{
    return m_toplevel->core()->getErrorMessage(id);
}

const char* standardErrorClassName(BuiltinClassId id)
{
    switch (id) {
    case BuiltinClassId::Error:
        return "Error";
// One case for each entry of the list, with the entry serving as both enumerator and text: an
// entry RangeError yields BuiltinClassId::RangeError and "RangeError".
#define GLIMT_STANDARD_ERROR_NAME(Name)                                                                                \
    case BuiltinClassId::Name:                                                                                         \
        return #Name;
        GLIMT_STANDARD_ERRORS(GLIMT_STANDARD_ERROR_NAME)
#undef GLIMT_STANDARD_ERROR_NAME
    default:
        return nullptr;
    }
}

namespace {

// The instances of the error classes' script subclasses, which inherit the procedure: error
// objects of the subclass's type, with the stack where they are made. Their constructor runs
// Error's, which names and numbers them.
ScriptObject* createErrorObject(ClassClosure* cls)
{
    ErrorObject* error = ErrorObject::create(cls->instanceTraits(), cls->toplevel()->core());
    // create does not link the prototype, so each maker of error objects has to do it.
    error->setDelegate(cls->prototypePtr());
    return error;
}

} // namespace

// The id has to be one that standardErrorClassName knows, because its answer is interned here as
// the name and is null for other ids.
NativeErrorClass::NativeErrorClass(Toplevel* toplevel, BuiltinClassId id, Traits* instanceTraits, VTable* cvtable)
    : ClassClosure(cvtable, createErrorObject)
    , m_toplevel(toplevel)
    , m_id(id)
    , m_instanceTraits(instanceTraits)
    , m_prototypeName(toplevel->core()->internConstantStringLatin1(standardErrorClassName(id)))
{
}

NativeErrorClass::NativeErrorClass(VTable* cvtable, BuiltinClassId id)
    : NativeErrorClass(toplevelOfClassTable(cvtable), id, instanceTraitsOfClassTable(cvtable), cvtable)
{
}

bool NativeErrorClass::hasErrorPrototype() const
{
    return m_id == BuiltinClassId::Error;
}

Atom NativeErrorClass::construct(int32_t argc, Atom* argv)
{
    AvmCore* core = m_toplevel->core();
    ErrorObject* error = ErrorObject::create(m_instanceTraits, core);
    error->setDelegate(prototypePtr());
    // argv[0] is the receiver and argc does not count it. Message "boom" and number 7 arrive as
    // argc 2, with "boom" in argv[1] and 7 in argv[2].
    error->setMessage(argc >= 1 ? argv[1] : core->emptyString()->toAtom());
    error->setErrorId(argc >= 2 ? core->atomToInt32(argv[2]) : 0);
    error->setName(m_prototypeName->toAtom());
    return error->toAtom();
}

ClassClosure* ErrorClass::createClassClosure(VTable* cvtable)
{
    ClassClosure* made = newNativeClassClosure<ErrorClass>(cvtable);
    // Error.prototype is itself an error object, whose name and message the class
    // initializer writes; the class's creation links it to its base's prototype.
    made->setPrototypePtr(
        ErrorObject::create(instanceTraitsOfClassTable(cvtable), toplevelOfClassTable(cvtable)->core()));
    return made;
}

} // namespace pondrak
