// Element trees of any shape through a text block: the input is a little program that makes
// text, graphic and group elements, edits them (merge, split, replace, group, ungroup, new
// text, U+FDEF graphics markers), lays the result out with createTextLine at widths it picks,
// edits the content between lines and walks every atom of every line. Script errors are the
// expected answer to bad trees; nothing may crash.

#include "api/display/EventSystem.h"
#include "player/fuzz/FuzzPlayerHost.h"
#include "player/script/PlayerAvmCore.h"
#include "player/tests/PlayerTestSupport.h"
#include "player/tests/ScriptCalls.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Vector/VectorNatives.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

namespace {

using api::display::ApiClass;
using pondrak::Atom;
using pondrak::nullObjectAtom;

// Reads the program's bytes, zero past the end.
class Program {
public:
    Program(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    bool done() const { return m_at >= m_size; }
    // Past the end this returns 0 and stays put, so a step cut short by the end of the input still
    // runs, with zeros for the operands it lacks.
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    // A short text: letters, spaces, Hebrew, Arabic, a tab and the graphics marker.
    std::u16string text()
    {
        // Units are picked one by one, so the surrogate halves 0xD83D and 0xDE00 can come out
        // alone or swapped, and the combining mark 0x0301 can open a text.
        static const char16_t kUnits[] = { u'a', u'b', u'W', u' ', u' ', u'.', u'1', u'\t', 0x05D0, 0x05E9,
            0x0627, 0x0644, 0x0645, 0xFDEF, 0x200F, 0x0301, 0x4E00, 0xD83D, 0xDE00, u'-' };
        std::u16string out;
        // One byte gives 0 to 23 units, then each unit takes a byte: 25, 33 makes one unit, 33 %
        // 20 = 13, the marker 0xFDEF.
        for (uint8_t count = byte() % 24; count > 0; --count)
            out.push_back(kUnits[byte() % (sizeof kUnits / sizeof kUnits[0])]);
        return out;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at { 0 };
};

// Thin wrappers over the core that let the steps below read like script. Helpers that make objects
// or call members belong inside step(), where a script error ends that step alone and the
// collector sees atoms held on the stack.
class Runner {
public:
    explicit Runner(player::PlayerAvmCore* core)
        : core(core)
    {
    }
    // Runs one script step; false when it threw.
    bool step(const std::function<void()>& work) { return core->runNative(work).completed(); }

    Atom text(const std::u16string& value)
    {
        return pondrak::String::createUTF16(core, value.data(), int32_t(value.size()))->toAtom();
    }
    Atom latin(const char* value) { return core->internStringLatin1(value)->toAtom(); }
    Atom number(double value) { return core->doubleToAtom(value); }
    Atom integer(int32_t value) { return core->intToAtom(value); }
    Atom make(ApiClass kind, std::initializer_list<Atom> list) { return player::testing::makeInstance(core, kind, list); }
    Atom get(Atom object, const char* name) { return player::testing::getMember(core, object, name); }
    void set(Atom object, const char* name, Atom value) { player::testing::setMember(core, object, name, value); }
    Atom call(Atom object, const char* method, std::initializer_list<Atom> list = {})
    {
        return player::testing::callMember(core, object, method, list);
    }
    Atom elements(const Atom* items, int32_t count)
    {
        auto* vectors = static_cast<pondrak::VectorClass*>(core->toplevel()->builtinClass(pondrak::BuiltinClassId::Vector));
        pondrak::ClassClosure* typed = vectors->typedClass(core->events().apiClass(ApiClass::ContentElement));
        Atom argv[1] = { typed->toAtom() };
        auto* list = static_cast<pondrak::ObjectVectorObject*>(api::display::objectOfAtom(typed->construct(0, argv)));
        // Writing at the current length appends, so the items keep their order; a count of 0 gives
        // an empty vector.
        for (int32_t i = 0; i < count; ++i)
            list->setUintProperty(list->get_length(), items[i]);
        return list->toAtom();
    }

    player::PlayerAvmCore* core;
};

// Users take a prefix through their modulus: 6 for graphics reaches every entry, 5 for a format
// leaves out the last, 4 for a block keeps to the angles. Moving entries changes those prefixes
// and what saved inputs mean.
const char* const kRotations[] = { "rotate0", "rotate90", "rotate180", "rotate270", "auto", "sideways" };
const char* const kFonts[] = { "DejaVu Sans", "DejaVu Serif, DejaVu Sans", "No Such Face", "_sans" };

} // namespace

// Two bytes choose the first format; then each step is an operation byte, a slot byte and its
// operands. After the format, the bytes 2, 5, 2, 0, 1 pick operation 2 on slot 5 with a count of 2
// and the slots 0 and 1, so slot 5 ends up holding a group of both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    player::fuzzing::FuzzPlayerHost* h = player::fuzzing::fuzzPlayerHost();
    if (!h->core)
        return 0;
    Runner r(h->core);
    Program program(data, size);
    // Everything made between script steps lives in rooted memory: the collector scans the
    // stack only inside a step.
    constexpr int32_t kSlots = 16;
    constexpr int32_t kCells = kSlots + 4;
    auto* cells = static_cast<Atom*>(h->player->gc()->allocRootedMemory(sizeof(Atom) * kCells));
    // Filled before the first step, since a collection may read the cells from then on, and the
    // line loop compares block with null to see whether one was made.
    for (int32_t i = 0; i < kCells; ++i)
        cells[i] = nullObjectAtom;
    Atom* slots = cells;
    // These are references into the rooted cells, not copies: an assignment inside a step lands in
    // memory the collector scans. They are valid only until the cells are freed.
    Atom& format = cells[kSlots];
    Atom& block = cells[kSlots + 1];
    Atom& line = cells[kSlots + 2];
    Atom& previous = cells[kSlots + 3];
    auto slot = [&] { return slots[program.byte() % kSlots]; };
    // Gives -2 to 9 (byte 0 is -2, byte 11 is 9), so positions fall before the start and past the
    // end of a small group as well as inside it.
    auto index = [&] { return int32_t(program.byte() % 12) - 2; };
    r.step([&] {
        Atom description = r.make(ApiClass::FontDescription, { r.latin(kFonts[program.byte() % 4]) });
        format = r.make(ApiClass::ElementFormat, { description, r.number(program.byte() % 40) });
    });
    int32_t steps = 0;
    // At most 63 steps run, which bounds the time a long input can take.
    while (!program.done() && ++steps < 64) {
        uint8_t op = program.byte();
        // The slot byte is read for every operation, even those that ignore the target, so all
        // steps begin with the same two bytes.
        Atom& target = slots[program.byte() % kSlots];
        switch (op % 13) {
        // When making the element throws, the assignment is not reached and the slot keeps its
        // earlier element.
        case 0: r.step([&] { target = r.make(ApiClass::TextElement, { r.text(program.text()), format }); }); break;
        case 1:
            r.step([&] {
                // Braced lists evaluate left to right, so the two size bytes are read before the
                // rotation byte. Plain call arguments would leave that order to the compiler.
                target = r.make(ApiClass::GraphicElement,
                    { r.make(ApiClass::Sprite, {}), r.number(program.byte() % 50), r.number(program.byte() % 50), format,
                        nullObjectAtom, r.latin(kRotations[program.byte() % 6]) });
            });
            break;
        case 2:
            r.step([&] {
                Atom items[4];
                // The count of 0 to 4 must not exceed the array above. The same slot may be picked
                // twice, and the target's old element may become a child of the group that
                // replaces it.
                int32_t count = program.byte() % 5;
                for (int32_t i = 0; i < count; ++i)
                    items[i] = slot();
                target = r.make(ApiClass::GroupElement, { r.elements(items, count), format });
            });
            break;
        case 3: r.step([&] { r.call(target, "mergeTextElements", { r.integer(index()), r.integer(index()) }); }); break;
        case 4: r.step([&] { r.call(target, "splitTextElement", { r.integer(index()), r.integer(index()) }); }); break;
        case 5:
            r.step([&] {
                // Both slot bytes are read whatever the count turns out to be; the count, 0 to 2,
                // comes after the two indices, and 0 replaces the range with an empty list.
                Atom items[2] = { slot(), slot() };
                r.call(target, "replaceElements", { r.integer(index()), r.integer(index()), r.elements(items, program.byte() % 3) });
            });
            break;
        case 6: r.step([&] { r.call(target, "groupElements", { r.integer(index()), r.integer(index()) }); }); break;
        case 7: r.step([&] { r.call(target, "ungroupElements", { r.integer(index()) }); }); break;
        case 8:
            r.step([&] { r.call(target, "replaceText", { r.integer(index()), r.integer(index()), r.text(program.text()) }); });
            break;
        case 9:
            r.step([&] {
                block = r.make(ApiClass::TextBlock, { target, nullObjectAtom,
                    r.make(ApiClass::SpaceJustifier, { r.latin("en"), r.latin(program.byte() & 1 ? "allButLast" : "unjustified") }),
                    r.latin(kRotations[program.byte() % 4]), r.latin("roman"), r.integer(program.byte() % 2) });
                // Reached only when the new block was made: its first line must not follow a line
                // of the old block. After a throw both keep their values.
                previous = nullObjectAtom;
            });
            break;
        case 10:
            // Lines at the widths the program picks, then every atom of each.
            for (int32_t n = program.byte() % 12; n > 0 && block != nullObjectAtom; --n) {
                bool made = r.step([&] {
                    line = r.call(block, "createTextLine", { previous, r.number(program.byte() % 300), r.number(0), (program.byte() & 1) ? pondrak::trueAtom : pondrak::falseAtom });
                });
                // A throw or a null line ends the run, and previous stays at the last line that
                // was made.
                if (!made || line == nullObjectAtom)
                    break;
                r.step([&] {
                    int32_t atoms = r.core->atomToInt32(r.get(line, "atomCount"));
                    // The cap of 256 atoms bounds the walk over a long line.
                    for (int32_t i = 0; i < atoms && i < 256; ++i) {
                        r.call(line, "getAtomBounds", { r.integer(i) });
                        r.call(line, "getAtomTextBlockEndIndex", { r.integer(i) });
                    }
                    r.call(line, "getAtomIndexAtPoint", { r.number(program.byte()), r.number(0) });
                    r.call(line, "dump");
                });
                // Moves on even if the walk above threw, so the next line continues after this
                // one.
                previous = line;
            }
            break;
        case 11:
            // A format for the elements made after: typographic settings, and numbers the layout
            // engine cannot hold.
            r.step([&] {
                static const char* const kCases[] = { "default", "title", "caps", "smallCaps", "uppercase", "lowercase", "capsAndSmallCaps" };
                static const char* const kBreaks[] = { "auto", "none", "any", "all" };
                static const char* const kKernings[] = { "off", "on", "auto" };
                static const char* const kLigatures[] = { "none", "minimum", "common", "uncommon", "exotic" };
                static const double kNumbers[] = { 0, 12, 1e7, -1e7, 1e300, -INFINITY, NAN };
                Atom description = r.make(ApiClass::FontDescription, { r.latin(kFonts[program.byte() % 4]) });
                // The absolute value keeps the font size from being negative, yet infinity and NaN
                // still get through; the shift and tracking below take the signed numbers.
                Atom made = r.make(ApiClass::ElementFormat, { description, r.number(std::fabs(kNumbers[program.byte() % 7])) });
                r.set(made, "typographicCase", r.latin(kCases[program.byte() % 7]));
                r.set(made, "breakOpportunity", r.latin(kBreaks[program.byte() % 4]));
                r.set(made, "kerning", r.latin(kKernings[program.byte() % 3]));
                r.set(made, "ligatureLevel", r.latin(kLigatures[program.byte() % 5]));
                r.set(made, "baselineShift", r.number(kNumbers[program.byte() % 7]));
                r.set(made, "trackingRight", r.number(kNumbers[program.byte() % 7]));
                r.set(made, "textRotation", r.latin(kRotations[program.byte() % 5]));
                // Stored last, so a setter that throws leaves the earlier format in use and the
                // half-set one is dropped.
                format = made;
            });
            break;
        default:
            r.step([&] {
                if (program.byte() & 1)
                    r.call(block, "releaseLines", { r.get(block, "firstLine"), r.get(block, "lastLine") });
                else
                    r.call(block, "recreateTextLine", { line, nullObjectAtom, r.number(program.byte() % 300) });
                r.call(block, "dump");
            });
            // The lines may have been released or rebuilt, so the next run starts again without a
            // previous line.
            previous = nullObjectAtom;
            break;
        }
    }
    // Rooted memory is not collected by itself; without this call each input would keep its
    // elements and lines reachable.
    h->player->gc()->freeRootedMemory(cells);
    return 0;
}
