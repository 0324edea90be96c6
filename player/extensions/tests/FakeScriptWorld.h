/*
 * Implements the ExtensionValues interface in memory, so tests can call an extension without a
 * script engine behind it. A value keeps its tag in the low three bits and its payload above them;
 * tag 0 makes the payload a one-based index into one list of entries. Strings, fractional numbers,
 * objects, arrays and error objects enter that list through add(), and nothing leaves it before
 * the world is destroyed. Script errors come back as outcomes built by thrown(), not as C++
 * exceptions.
 */
#pragma once

#include "player/extensions/ExtensionValues.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// A small script world for the extension tests: immediates by tag (integers, booleans,
// undefined, null), everything else numbered entries; classes "Point" and "Sealed", Arrays,
// fixed and growable Vectors, bitmaps and byte arrays.
namespace player::extensions {

class FakeScriptWorld final : public ExtensionValues {
public:
    // One struct serves every kind of entry. Strings use text, numbers use number, and for objects
    // the shape tells which of the remaining fields count.
    struct Entry {
        ValueKind kind { ValueKind::Object };
        double number { 0 };
        std::string text;
        std::map<std::string, ScriptValue> properties;
        bool sealed { false };
        // Arrays, vectors, bitmaps and byte arrays all keep the kind Object, so only the shape
        // tells them apart.
        enum class Shape { Plain, Array, Vector, Bitmap, Bytes } shape { Shape::Plain };
        bool fixed { false };
        std::vector<ScriptValue> elements;
        uint32_t width { 0 }, height { 0 };
        bool bottomUp { false };
        std::vector<uint32_t> pixels;
        // Locks taken minus locks released; a test reads 0 here when every acquisition was given
        // back.
        int locks { 0 };
        std::vector<uint8_t> bytes;
    };

    ScriptValue add(Entry entry)
    {
        // The index is taken after the push, so the first entry is number 1 and its value is 1 <<
        // 3 = 8. Value 0 therefore never names an entry.
        m_entries.push_back(std::make_unique<Entry>(std::move(entry)));
        return ScriptValue(m_entries.size()) << 3;
    }
    // Only for values that add() returned: neither the tag nor the index is checked here.
    Entry& entry(ScriptValue value) { return *m_entries[(value >> 3) - 1]; }
    ScriptValue string(const std::string& text) { return newString(text).value; }
    ScriptValue number(double value) { return newNumber(value); }
    ScriptValue array(std::vector<ScriptValue> elements, Entry::Shape shape = Entry::Shape::Array, bool fixed = false)
    {
        Entry e;
        e.shape = shape;
        e.fixed = fixed;
        e.elements = std::move(elements);
        return add(std::move(e));
    }
    ScriptValue bitmap(uint32_t width, uint32_t height, bool bottomUp = false)
    {
        Entry e;
        e.shape = Entry::Shape::Bitmap;
        e.width = width;
        e.height = height;
        e.bottomUp = bottomUp;
        e.pixels.assign(size_t(width) * height, 0);
        return add(std::move(e));
    }
    ScriptValue byteArray(std::vector<uint8_t> bytes)
    {
        Entry e;
        e.shape = Entry::Shape::Bytes;
        e.bytes = std::move(bytes);
        return add(std::move(e));
    }

    struct Status {
        void* object;
        std::string code, level;
    };
    std::vector<Status> statuses;

    // ExtensionValues
    ValueKind kindOf(ScriptValue v) const override
    {
        switch (v & 7) {
        case 1:
            return ValueKind::Integer;
        case 2:
            return ValueKind::Boolean;
        case 3:
            return ValueKind::Undefined;
        case 4:
            return ValueKind::Null;
        case 0:
            // Forged handles end here: an index past the list answers Other instead of reading
            // beyond it.
            if (v != 0 && (v >> 3) <= m_entries.size())
                return m_entries[(v >> 3) - 1]->kind;
            return ValueKind::Other;
        default:
            return ValueKind::Other;
        }
    }
    ScriptValue nullValue() const override { return 4; }
    ScriptValue undefinedValue() const override { return 3; }
    int32_t integerOf(ScriptValue v) const override { return int32_t(uint32_t(v >> 3)); }
    double numberOf(ScriptValue v) const override
    {
        // Whole numbers may be immediates, see newNumber(), so both forms have to be read.
        return (v & 7) == 1 ? integerOf(v) : m_entries[(v >> 3) - 1]->number;
    }
    bool booleanOf(ScriptValue v) const override { return (v >> 3) != 0; }
    std::string stringOf(ScriptValue v) const override { return m_entries[(v >> 3) - 1]->text; }
    // 5 becomes 5 << 3 | 1 = 41. Going through uint32_t keeps the sign of a negative number from
    // spreading into the upper bits; integerOf() turns the same 32 bits back into the signed
    // value.
    ScriptValue newInteger(int32_t value) override { return ScriptValue(uint32_t(value)) << 3 | 1; }
    ScriptValue newNumber(double value) override
    {
        // A whole number in the int32 range becomes an integer immediate: 3.0 gives 25, while 3.5
        // and 2147483648.0 become entries. The range is tested first because converting a double
        // outside it to int32_t is undefined; NaN fails the comparisons and becomes an entry as
        // well.
        if (value >= -2147483648.0 && value <= 2147483647.0 && value == int32_t(value))
            return newInteger(int32_t(value));
        Entry e;
        e.kind = ValueKind::Number;
        e.number = value;
        return add(std::move(e));
    }
    ScriptValue newBoolean(bool value) override { return ScriptValue(value) << 3 | 2; }
    ScriptOutcome newString(const std::string& text) override
    {
        Entry e;
        e.kind = ValueKind::String;
        e.text = text;
        return { ScriptOutcome::Kind::Done, add(std::move(e)) };
    }
    ScriptOutcome construct(const std::string& className, const std::vector<ScriptValue>& args) override
    {
        if (className == "Point" || className == "Sealed") {
            Entry e;
            e.sealed = className == "Sealed";
            e.properties["x"] = args.size() > 0 ? args[0] : newInteger(0);
            e.properties["name"] = string(className);
            return { ScriptOutcome::Kind::Done, add(std::move(e)) };
        }
        return thrown(1065, true, false);
    }
    ScriptOutcome getProperty(ScriptValue object, const std::string& name) override
    {
        // Strings have no property map. Their length counts UTF-8 bytes, and any other name gives
        // undefined, whose value is 3.
        if (kindOf(object) == ValueKind::String)
            return { ScriptOutcome::Kind::Done, name == "length" ? newInteger(int32_t(stringOf(object).size())) : 3 };
        Entry& e = entry(object);
        auto found = e.properties.find(name);
        if (found != e.properties.end())
            return { ScriptOutcome::Kind::Done, found->second };
        // Only a sealed object throws for a name it lacks; the others answer undefined.
        if (e.sealed)
            return thrown(1069, true, false);
        return { ScriptOutcome::Kind::Done, undefinedValue() };
    }
    ScriptOutcome setProperty(ScriptValue object, const std::string& name, ScriptValue value) override
    {
        if (kindOf(object) == ValueKind::String)
            return thrown(1056, true, false);
        Entry& e = entry(object);
        // "name" is read-only on every object, and this is tested before sealing, so a sealed
        // object also answers 1074 for it and not 1056.
        if (name == "name")
            return thrown(1074, true, false);
        if (e.sealed && !e.properties.count(name))
            return thrown(1056, true, false);
        e.properties[name] = value;
        return {};
    }
    bool isArrayLike(ScriptValue v) const override
    {
        // Reads the entry straight away, so the value must not be an immediate; isBitmapData()
        // checks the kind first and takes any value.
        auto shape = m_entries[(v >> 3) - 1]->shape;
        return shape == Entry::Shape::Array || shape == Entry::Shape::Vector;
    }
    ScriptOutcome arrayLength(ScriptValue v) override
    {
        return { ScriptOutcome::Kind::Done, newInteger(int32_t(entry(v).elements.size())) };
    }
    ScriptOutcome setArrayLength(ScriptValue v, uint32_t length) override
    {
        Entry& e = entry(v);
        if (e.fixed)
            return thrown(1126, false, true);
        // New places hold null in a vector and undefined in an array.
        e.elements.resize(length, e.shape == Entry::Shape::Vector ? nullValue() : undefinedValue());
        return {};
    }
    ScriptOutcome elementAt(ScriptValue v, uint32_t index) override
    {
        Entry& e = entry(v);
        if (index < e.elements.size())
            return { ScriptOutcome::Kind::Done, e.elements[index] };
        if (e.shape == Entry::Shape::Vector)
            return thrown(1125, false, true);
        return { ScriptOutcome::Kind::Done, undefinedValue() };
    }
    ScriptOutcome setElementAt(ScriptValue v, uint32_t index, ScriptValue value) override
    {
        Entry& e = entry(v);
        if (index >= e.elements.size()) {
            // A growable vector of length 2 accepts index 2, which appends, but throws for index
            // 3. An array accepts both, and the gap it leaves reads as undefined.
            if (e.shape == Entry::Shape::Vector && (e.fixed || index > e.elements.size()))
                return thrown(1125, false, true);
            e.elements.resize(index + 1, undefinedValue());
        }
        e.elements[index] = value;
        return {};
    }
    bool isBitmapData(ScriptValue v) const override
    {
        return kindOf(v) == ValueKind::Object && m_entries[(v >> 3) - 1]->shape == Entry::Shape::Bitmap;
    }
    bool lockBitmap(ScriptValue v, BitmapPixels& out) override
    {
        Entry& e = entry(v);
        // A bitmap without pixels cannot be locked, and the refusal is not counted, so it needs no
        // unlock.
        if (e.pixels.empty())
            return false;
        ++e.locks;
        out.width = e.width;
        out.height = e.height;
        out.transparent = true;
        if (e.bottomUp) {
            // Points at the last row in memory and steps backwards. For 3 by 2 pixels the top row
            // starts at offset 3 and the stride is -3, which puts the second row at offset 0.
            out.pixels = e.pixels.data() + size_t(e.width) * (e.height - 1);
            out.stride32 = -int32_t(e.width);
        } else {
            out.pixels = e.pixels.data();
            out.stride32 = int32_t(e.width);
        }
        return true;
    }
    void unlockBitmap(ScriptValue v) override { --entry(v).locks; }
    bool isByteArray(ScriptValue v) const override { return m_entries[(v >> 3) - 1]->shape == Entry::Shape::Bytes; }
    uint8_t* byteArrayBytes(ScriptValue v, uint32_t& length) override
    {
        Entry& e = entry(v);
        length = uint32_t(e.bytes.size());
        return e.bytes.empty() ? nullptr : e.bytes.data();
    }
    void dispatchStatusEvent(void* object, const std::string& code, const std::string& level) override
    {
        statuses.push_back({ object, code, level });
    }

private:
    ScriptOutcome thrown(int32_t id, bool reference, bool range)
    {
        // The flags are independent of the number, so each caller must pass the pair that suits
        // its error. The exception is an ordinary entry, which lets a test inspect it like any
        // other object.
        ScriptOutcome outcome;
        outcome.kind = ScriptOutcome::Kind::Thrown;
        outcome.errorID = id;
        outcome.referenceError = reference;
        outcome.rangeError = range;
        Entry error;
        error.properties["errorID"] = newInteger(id);
        outcome.exception = add(std::move(error));
        return outcome;
    }

    std::vector<std::unique_ptr<Entry>> m_entries;
};

} // namespace player::extensions
