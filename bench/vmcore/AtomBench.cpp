// Atoms and binding tables against the standard library, timed in the same run: boxing
// numbers into atoms and reading them back against std::variant (and a heap-allocated
// double for the values that need a cell), ToString and ToNumber of atoms against
// std::to_chars and std::strtod, and binding-table lookups against std::unordered_map.
// Each benchmark reports nanoseconds per operation for both and the ratio (VM time /
// standard library time).

#include "CoreBenchWorld.h"

#include "vm/core/AvmCore.h"
#include "vm/core/Multiname.h"
#include "vm/core/MultinameTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

using namespace pondrak;
using namespace pondrak::bench;

namespace {

// Holds the collector, its entry scope and a core for one benchmark. Each benchmark builds its
// world first, so locals that refer to the collector, such as its roots, are destroyed before the
// world is.
struct AtomWorld {
    AtomWorld()
    {
        // The heap is shared by the whole process, while a world is made for each benchmark call,
        // so only the first to find no instance initialises it. The destructor leaves it in place
        // for the next world.
        if (!grumel::GCHeap::instance())
            grumel::GCHeap::init();
        gc = std::make_unique<grumel::GC>(grumel::GCHeap::instance());
        scope = std::make_unique<grumel::GCEnterScope>(gc.get());
        core = new BenchAvmCore(gc.get());
    }
    ~AtomWorld()
    {
        // The core is a raw pointer owned here and has to go while its collector and the entry
        // scope still exist. The smart pointers would otherwise be released only after this body,
        // so the order is spelled out: core, scope, collector.
        delete core;
        scope.reset();
        gc.reset();
    }
    std::vector<Namespace*> packageNamespaces(int count)
    {
        std::vector<Namespace*> spaces;
        for (int i = 0; i < count; i++) {
            String* uri = core->internStringLatin1(("urn:" + std::to_string(i)).c_str());
            spaces.push_back(core->internNamespace(core->newNamespace(uri, Namespace::Public, 0)));
        }
        return spaces;
    }
    std::unique_ptr<grumel::GC> gc;
    std::unique_ptr<grumel::GCEnterScope> scope;
    BenchAvmCore* core;
};

// Size of the number lists and of the probe list in bindingLookup. The benchmarks pass the list's
// size on as the operation count, so one operation is one value or one lookup, not one pass.
constexpr size_t kValueCount = 4096;

// The fixed seed gives every call the same sequence, so both sides and repeated runs work on equal
// input. Integers run from -1000000 to 999999; the cast to a signed type comes before the
// subtraction, which would otherwise wrap. With integral false, 10 becomes 10/64 + 1/64 =
// 0.171875, which a double holds exactly.
std::vector<double> makeNumbers(bool integral)
{
    std::mt19937_64 random(4128);
    std::vector<double> values;
    for (size_t i = 0; i < kValueCount; i++) {
        double value = double(int64_t(random() % 2000000) - 1000000);
        values.push_back(integral ? value : value / 64.0 + 0.015625);
    }
    return values;
}

using Number = std::variant<int32_t, double>;

Number boxReference(double value)
{
    auto integer = int32_t(value);
    if (double(integer) == value)
        return integer;
    return value;
}

double unboxReference(const Number& number)
{
    // The visitor is instantiated for both alternatives and must return one type, hence the
    // conversion to double.
    return std::visit([](auto value) { return double(value); }, number);
}

// Integral values (range 1) stay in the atom itself, as the variant keeps them inline;
// fractional ones (range 0) need a collected cell, against a double on the C++ heap.
void boxAndUnbox(benchmark::State& state)
{
    AtomWorld world;
    bool integral = state.range(0) == 1;
    std::vector<double> values = makeNumbers(integral);
    // Both sides add to this sum, and DoNotOptimize reads it at the end, so the compiler can't
    // drop the conversions as unused.
    double sink = 0;
    compareWithReference(
        state, double(values.size()),
        [&] {
            for (double value : values)
                sink += world.core->atomToNumber(world.core->doubleToAtom(value));
        },
        [&] {
            for (double value : values) {
                if (integral) {
                    sink += unboxReference(boxReference(value));
                    continue;
                }
                auto cell = std::make_unique<double>(value);
                // Letting the pointer escape keeps the compiler from removing the new and delete
                // pair, which it may do for an allocation nobody observes.
                benchmark::DoNotOptimize(cell.get());
                sink += *cell;
            }
        });
    benchmark::DoNotOptimize(sink);
    state.SetLabel(integral ? "integers against std::variant" : "fractions against a heap double");
}
BENCHMARK(boxAndUnbox)->Arg(1)->Arg(0);

// ToString of number atoms against std::to_chars into a std::string.
void atomToString(benchmark::State& state)
{
    AtomWorld world;
    bool integral = state.range(0) == 1;
    std::vector<double> values = makeNumbers(integral);
    std::vector<Atom> atoms;
    for (double value : values)
        atoms.push_back(world.core->doubleToAtom(value));
    // The vector's buffer lies on the C++ heap, so the collector is told its address and byte
    // size. Both are taken once, here: adding atoms later could move the buffer and leave the root
    // pointing at freed memory.
    grumel::GCRoot root(world.gc.get(), atoms.data(), atoms.size() * sizeof(Atom));
    size_t sink = 0;
    compareWithReference(
        state, double(values.size()),
        [&] {
            for (Atom atom : atoms)
                sink += size_t(world.core->atomToString(atom)->length());
        },
        [&] {
            char buffer[32];
            for (double value : values) {
                // The shortest text of a double takes at most 24 characters, so 32 suffice and the
                // error code isn't read. No terminator is written, hence the string built from a
                // pointer range. Whole numbers may come out in exponent form, 100000 as 1e+05, so
                // the lengths summed here needn't match the VM's; nothing compares them.
                auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
                std::string text(buffer, result.ptr);
                sink += text.size();
            }
        });
    benchmark::DoNotOptimize(sink);
    state.SetLabel(integral ? "integers" : "fractions");
}
BENCHMARK(atomToString)->Arg(1)->Arg(0);

// ToNumber of string atoms against std::strtod of the same texts.
void atomToNumber(benchmark::State& state)
{
    AtomWorld world;
    std::vector<double> values = makeNumbers(false);
    std::vector<std::string> texts;
    std::vector<Atom> atoms;
    for (double value : values) {
        char buffer[32];
        auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        texts.emplace_back(buffer, result.ptr);
        // The atom is made from the very text kept for strtod, so both sides parse the same
        // characters.
        atoms.push_back(world.core->newStringLatin1(texts.back().c_str())->toAtom());
    }
    grumel::GCRoot root(world.gc.get(), atoms.data(), atoms.size() * sizeof(Atom));
    double sink = 0;
    compareWithReference(
        state, double(values.size()),
        [&] {
            for (Atom atom : atoms)
                sink += world.core->atomToNumber(atom);
        },
        [&] {
            // strtod reads the decimal point of the current C locale; under a locale with a
            // decimal comma it would stop at the point and parse only the whole part.
            for (const std::string& text : texts)
                sink += std::strtod(text.c_str(), nullptr);
        });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(atomToNumber);

// The standard library has no hash for pairs. This one hashes the addresses, not the characters,
// which works because the names and namespaces used as keys are interned and each is looked up by
// the same pointer it was stored under.
struct PairHash {
    size_t operator()(const std::pair<String*, Namespace*>& key) const
    {
        return std::hash<const void*>()(key.first) * 31 + std::hash<const void*>()(key.second);
    }
};

// Lookups of (name, namespace) pairs in a binding table of range(0) entries against
// std::unordered_map keyed by the same pointer pairs; every lookup hits.
void bindingLookup(benchmark::State& state)
{
    AtomWorld world;
    auto count = int32_t(state.range(0));
    std::vector<Namespace*> spaces;
    for (int i = 0; i < 4; i++)
        spaces.push_back(world.core->internNamespace(world.core->newNamespace(
            world.core->internStringLatin1(("urn:" + std::to_string(i)).c_str()), Namespace::Public, 0)));
    MultinameTable* table = MultinameTable::create(world.gc.get(), 8);
    // The root covers the local variable itself, so the collector finds the table through whatever
    // pointer the variable holds.
    grumel::GCRoot tableRoot(world.gc.get(), &table, sizeof(table));
    std::unordered_map<std::pair<String*, Namespace*>, uintptr_t, PairHash> reference;
    std::vector<std::pair<String*, Namespace*>> keys;
    // Entry 5 is member5 in the namespace urn:1 with value 6. Names are distinct, so no key is put
    // twice, and no stored value is 0.
    for (int32_t i = 0; i < count; i++) {
        String* name = world.core->internStringLatin1(("member" + std::to_string(i)).c_str());
        Namespace* ns = spaces[size_t(i) % spaces.size()];
        table->put(name, ns, uintptr_t(i + 1));
        reference[{ name, ns }] = uintptr_t(i + 1);
        keys.emplace_back(name, ns);
    }
    // Probes are drawn with repetition from a fixed seed: with 16 entries each key is hit about
    // 256 times, while with 65536 at most one key in sixteen is touched. The table must have at
    // least one entry, or the remainder would divide by zero.
    std::mt19937 random(7);
    std::vector<std::pair<String*, Namespace*>> probes;
    for (size_t i = 0; i < kValueCount; i++)
        probes.push_back(keys[random() % keys.size()]);
    uintptr_t sink = 0;
    compareWithReference(
        state, double(probes.size()),
        [&] {
            for (auto& [name, ns] : probes)
                sink += table->get(name, ns);
        },
        [&] {
            // The iterator is used without a check against end, which holds only as long as every
            // probe comes from keys.
            for (auto& key : probes)
                sink += reference.find(key)->second;
        });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(bindingLookup)->Arg(16)->Arg(1024)->Arg(65536);

// Lookups under a namespace set of four against the map asked once per namespace until
// one answers, as a caller without set support would do.
void bindingSetLookup(benchmark::State& state)
{
    AtomWorld world;
    std::vector<Namespace*> spaces;
    for (int i = 0; i < 4; i++)
        spaces.push_back(world.core->internNamespace(world.core->newNamespace(
            world.core->internStringLatin1(("urn:" + std::to_string(i)).c_str()), Namespace::Public, 0)));
    NamespaceSet* set = NamespaceSet::create(world.gc.get(), 4);
    // The set lists the namespaces in the order the reference loop tries them.
    for (int32_t i = 0; i < 4; i++)
        set->setNsAt(i, spaces[size_t(i)]);
    MultinameTable* table = MultinameTable::create(world.gc.get(), 8);
    grumel::GCRoot roots[] = { { world.gc.get(), &table, sizeof(table) }, { world.gc.get(), &set, sizeof(set) } };
    std::unordered_map<std::pair<String*, Namespace*>, uintptr_t, PairHash> reference;
    std::vector<String*> names;
    // Each name lives in just one of the four namespaces, so a lookup through the set has a single
    // match. On the reference side member6, in urn:2, is found by the third find; over all names
    // the average is 2.5 finds.
    for (int32_t i = 0; i < 1024; i++) {
        String* name = world.core->internStringLatin1(("member" + std::to_string(i)).c_str());
        Namespace* ns = spaces[size_t(i) % spaces.size()];
        table->put(name, ns, uintptr_t(i + 1));
        reference[{ name, ns }] = uintptr_t(i + 1);
        names.push_back(name);
    }
    uintptr_t sink = 0;
    // One operation is one name resolved, however many finds the reference needs for it.
    compareWithReference(
        state, double(names.size()),
        [&] {
            for (String* name : names)
                sink += table->getMulti(name, set)->value;
        },
        [&] {
            for (String* name : names) {
                for (Namespace* ns : spaces) {
                    auto found = reference.find({ name, ns });
                    if (found != reference.end()) {
                        sink += found->second;
                        break;
                    }
                }
            }
        });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(bindingSetLookup);

} // namespace
