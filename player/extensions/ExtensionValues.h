#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The script world as native extensions reach it: values by their tagged representation, and
// the few operations the extension interface performs on them. The player's script core
// implements it; the tests give a world of their own. Every operation that runs script code
// catches what it throws and reports it in a ScriptOutcome.
namespace player::extensions {

using ScriptValue = uint64_t;

enum class ValueKind {
    Undefined,
    Null,
    Boolean,
    Integer,
    Number,
    String,
    Object,
    Other, // namespaces and the like
};

// The end of an operation that may run script code.
struct ScriptOutcome {
    enum class Kind {
        Done,
        Thrown,       // a script value was thrown: exception, with its errorID (-1 without one)
        OutOfMemory,
    } kind { Kind::Done };
    ScriptValue value { 0 };
    ScriptValue exception { 0 };
    int32_t errorID { -1 };
    bool referenceError { false };
    bool rangeError { false };
};

struct BitmapPixels {
    uint32_t width { 0 };
    uint32_t height { 0 };
    bool transparent { false };
    uint32_t* pixels { nullptr }; // the first row in memory
    int32_t stride32 { 0 };       // negative: rows are stored bottom-up
};

class ExtensionValues {
public:
    virtual ~ExtensionValues() = default;

    // Reads only the value's tag: handles from native code are checked with it before anything
    // they point at is touched.
    virtual ValueKind kindOf(ScriptValue) const = 0;
    virtual ScriptValue nullValue() const = 0;
    virtual ScriptValue undefinedValue() const = 0;
    virtual int32_t integerOf(ScriptValue) const = 0;
    virtual double numberOf(ScriptValue) const = 0; // an integer or a number
    virtual bool booleanOf(ScriptValue) const = 0;
    virtual std::string stringOf(ScriptValue) const = 0; // UTF-8

    virtual ScriptValue newInteger(int32_t) = 0;
    virtual ScriptValue newNumber(double) = 0;
    virtual ScriptValue newBoolean(bool) = 0;
    virtual ScriptOutcome newString(const std::string& utf8) = 0;

    // NXENewObject: the class by its qualified name in the content's domain.
    virtual ScriptOutcome construct(const std::string& className, const std::vector<ScriptValue>& args) = 0;
    virtual ScriptOutcome getProperty(ScriptValue object, const std::string& name) = 0;
    virtual ScriptOutcome setProperty(ScriptValue object, const std::string& name, ScriptValue value) = 0;

    // Array and Vector access; isArrayLike is false for any other object.
    virtual bool isArrayLike(ScriptValue) const = 0;
    virtual ScriptOutcome arrayLength(ScriptValue) = 0;
    virtual ScriptOutcome setArrayLength(ScriptValue, uint32_t length) = 0;
    virtual ScriptOutcome elementAt(ScriptValue, uint32_t index) = 0;
    virtual ScriptOutcome setElementAt(ScriptValue, uint32_t index, ScriptValue value) = 0;

    virtual bool isBitmapData(ScriptValue) const = 0;
    // Locks the pixels; false when there are none or the lock is refused.
    virtual bool lockBitmap(ScriptValue, BitmapPixels&) = 0;
    virtual void unlockBitmap(ScriptValue) = 0;
    virtual bool isByteArray(ScriptValue) const = 0;
    // The bytes for writing (null when empty); they stay put while the array is acquired.
    virtual uint8_t* byteArrayBytes(ScriptValue, uint32_t& length) = 0;

    // A handle native code holds: the value must survive collections until dropHandles, which
    // the outermost call's return makes (a world whose collector moves or frees unreferenced
    // values keeps them in a table it traces).
    virtual void keepHandle(ScriptValue) { }
    virtual void dropHandles() { }

    // A status event on the context's script object, on the main thread.
    virtual void dispatchStatusEvent(void* contextObject, const std::string& code, const std::string& level) = 0;
};

} // namespace player::extensions
