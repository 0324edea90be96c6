/*
 * Turns the sampler's raw records into totals per function and per type. One pass over the buffer
 * names each frame and type, adds up in maps ordered by name, and matches frees to allocations by
 * id. The maps are then copied to vectors and sorted by count, which is the order format prints
 * and relies on. Names are resolved through pointers stored in the records, so the methods and
 * types must still exist.
 */
#include "vm/exec/debugger/SampleSummary.h"

#include "gc/AllocationSampler.h"
#include "vm/core/MethodInfo.h"
#include "vm/core/Traits.h"
#include "vm/exec/debugger/DebugSources.h"
#include "vm/exec/debugger/Sampler.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>
#include <unordered_map>

namespace pondrak {

namespace {

// The name of a frame: its method, an alternative name, or a pseudo-frame's name.
std::string frameName(const Sampler::Frame& frame)
{
    // The sampler writes 1 in place of the method for a frame with an alternative name. It is a
    // mark and must not be dereferenced, so it is tested first.
    if (uintptr_t(frame.method) == 1)
        return frame.name ? utf8Text(frame.name) : std::string("[native]");
    if (frame.method)
        return sampledMethodName(frame.method);
    return frame.name ? utf8Text(frame.name) : std::string("[unknown]");
}

} // namespace

std::string sampledMethodName(const MethodInfo* method)
{
    return method->buildName();
}

std::string sampledTypeName(uint64_t typeWord)
{
    if (typeWord == Sampler::kUnknownType)
        return "(untyped)";
    // The low bits tell what the word is. Strings and namespaces carry a tag beside a toplevel
    // pointer, so only a word with tag 0 may be read as a Traits pointer below.
    switch (typeWord & Sampler::kTypeTagMask) {
    case grumel::kStringTypeWord:
        return "String";
    case grumel::kNamespaceTypeWord:
        return "Namespace";
    case 0:
        break;
    default:
        return "(untyped)";
    }
    auto* type = reinterpret_cast<const Traits*>(uintptr_t(typeWord));
    if (!type)
        return "(untyped)";
    if (!type->qualifiedName.name.empty())
        return type->describe();
    return type->name() ? utf8Text(type->name()) : std::string("(unnamed)");
}

SampleSummary SampleSummary::of(const Sampler& sampler)
{
    SampleSummary summary;
    int32_t count = 0;
    const uint8_t* cursor = sampler.getSamples(count);
    // Without a buffer the summary stays all zero, with empty lists.
    if (!cursor)
        return summary;
    // Ordered maps, so that the stable sorts below leave entries with equal counts in name order.
    std::map<std::string, Function> functions;
    std::map<std::string, TypeAllocations> types;
    // The type of each allocation id still in the buffer, for the frees that follow.
    std::unordered_map<uint64_t, std::string> typeOfId;
    std::vector<std::string> seen;
    // Each readSample moves the cursor to the next record, so records must be read in order and
    // none skipped.
    for (int32_t i = 0; i < count && cursor < sampler.bufferEnd(); ++i) {
        Sampler::Sample sample;
        sampler.readSample(cursor, sample);
        switch (sample.kind) {
        case Sampler::kStackSample: {
            ++summary.stackSamples;
            seen.clear();
            for (uint32_t f = 0; f < sample.depth; ++f) {
                std::string name = frameName(sample.frame(f));
                Function& function = functions[name];
                // Frame 0 is the innermost call, as the sampler writes the stack from the top
                // down. For a stack of f, g, f this gives f one self and one total sample, and g
                // one total sample.
                if (f == 0)
                    ++function.selfSamples;
                // A recursive function counts once per sample.
                if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
                    ++function.totalSamples;
                    seen.push_back(std::move(name));
                }
            }
            break;
        }
        case Sampler::kNewObject:
        case Sampler::kNewObjectWithType: {
            ++summary.allocationRecords;
            std::string type = sampledTypeName(sample.typeWord);
            TypeAllocations& allocations = types[type];
            ++allocations.count;
            allocations.bytes += sample.size;
            // Kept by id and not by address, since an address can be used again after a free.
            typeOfId[sample.id] = std::move(type);
            break;
        }
        case Sampler::kDeallocation: {
            ++summary.deallocationRecords;
            auto found = typeOfId.find(sample.id);
            if (found == typeOfId.end()) {
                // Its allocation was recorded before the samples were last cleared or the buffer
                // was last dropped. The type is unknown, so no type's freed count changes.
                ++summary.unmatchedDeallocations;
                break;
            }
            ++types[found->second].freed;
            // The id has had its free; erasing it keeps the map down to objects not yet freed.
            typeOfId.erase(found);
            break;
        }
        default:
            break;
        }
    }
    for (auto& [name, function] : functions) {
        function.name = name;
        // Copied only after the pass, because the counts in the map change up to the last record.
        summary.functions.push_back(function);
    }
    std::stable_sort(summary.functions.begin(), summary.functions.end(),
        [](const Function& a, const Function& b) { return a.selfSamples > b.selfSamples; });
    for (auto& [name, allocations] : types) {
        allocations.type = name;
        summary.allocations.push_back(allocations);
    }
    std::stable_sort(summary.allocations.begin(), summary.allocations.end(),
        [](const TypeAllocations& a, const TypeAllocations& b) { return a.count > b.count; });
    return summary;
}

// A linear search, as the list is ordered by samples and not by name. The pointer is valid while
// the summary's list is unchanged.
const SampleSummary::Function* SampleSummary::function(const std::string& name) const
{
    for (const Function& function : functions) {
        if (function.name == name)
            return &function;
    }
    return nullptr;
}

const SampleSummary::TypeAllocations* SampleSummary::allocationsOf(const std::string& type) const
{
    for (const TypeAllocations& allocations : this->allocations) {
        if (allocations.type == type)
            return &allocations;
    }
    return nullptr;
}

std::string SampleSummary::format(size_t limit) const
{
    std::string text;
    char line[512];
    std::snprintf(line, sizeof line, "samples: %u stack, %" PRIu64 " allocations, %" PRIu64 " frees\n", stackSamples,
        allocationRecords, deallocationRecords);
    text += line;
    text += "hot functions (self%, total%):\n";
    for (size_t i = 0; i < functions.size() && i < limit; ++i) {
        const Function& function = functions[i];
        // The list is sorted by self samples, so the first zero means the rest are zero too.
        // Functions seen only as callers are thus left out of the text, though function() still
        // finds them.
        if (!function.selfSamples)
            break;
        // With 3 self samples out of 8 this is 37.5. Total shares can add up to more than 100,
        // since one sample counts for every function on its stack.
        double self = stackSamples ? 100.0 * function.selfSamples / stackSamples : 0;
        double total = stackSamples ? 100.0 * function.totalSamples / stackSamples : 0;
        std::snprintf(line, sizeof line, "  %5.1f%% %5.1f%%  %s\n", self, total, function.name.c_str());
        text += line;
    }
    text += "allocations by type (count, bytes, freed):\n";
    for (size_t i = 0; i < allocations.size() && i < limit; ++i) {
        const TypeAllocations& type = allocations[i];
        std::snprintf(line, sizeof line, "  %8" PRIu64 " %10" PRIu64 " %8" PRIu64 "  %s\n", type.count, type.bytes,
            type.freed, type.type.c_str());
        text += line;
    }
    return text;
}

} // namespace pondrak
