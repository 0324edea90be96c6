#include "platform/plist/PropertyList.h"
#include "platform/RegularFile.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace platform::plist {

namespace {

// Deeper documents than this are refused rather than walked: the tree is converted by
// recursion, and a crafted file must not exhaust the stack.
constexpr int kMaxDepth = 256;
// A binary list names its members by object number and may name one object many times; the
// parsing library copies each use, so a few hundred bytes could stand for billions of values.
constexpr uint64_t kMaxExpandedValues = 1'000'000;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

std::string takeString(char* text)
{
    std::string result = text ? text : "";
    std::free(text);
    return result;
}

bool convert(plist_t node, PlistValue& out, int depth, std::string& error)
{
    if (depth > kMaxDepth) {
        error = "the property list nests too deeply";
        return false;
    }
    switch (plist_get_node_type(node)) {
    case PLIST_STRING: {
        // Read by pointer and length: the copying accessor aborts the process on a string
        // that holds a NUL character.
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        out.kind = PlistKind::String;
        out.string.assign(text ? text : "", text ? length : 0);
        if (out.string.find('\0') != std::string::npos) {
            error = "the property list holds a string with a NUL character";
            return false;
        }
        return true;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        out.kind = PlistKind::Boolean;
        out.boolean = value != 0;
        return true;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        out.kind = PlistKind::Integer;
        // The library keeps negative integers in two's complement.
        out.integer = static_cast<int64_t>(value);
        return true;
    }
    case PLIST_REAL:
        out.kind = PlistKind::Real;
        plist_get_real_val(node, &out.real);
        return true;
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        out.kind = PlistKind::Date;
        out.real = seconds + microseconds / 1e6;
        return true;
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        out.kind = PlistKind::Data;
        out.string.assign(bytes ? bytes : "", bytes ? length : 0);
        std::free(bytes);
        return true;
    }
    case PLIST_ARRAY: {
        out.kind = PlistKind::Array;
        uint32_t count = plist_array_get_size(node);
        out.array.resize(count);
        for (uint32_t i = 0; i < count; ++i) {
            if (!convert(plist_array_get_item(node, i), out.array[i], depth + 1, error))
                return false;
        }
        return true;
    }
    case PLIST_DICT: {
        out.kind = PlistKind::Dictionary;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iterator, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            out.dictionary.push_back({ takeString(key), PlistValue {} });
            if (!convert(item, out.dictionary.back().value, depth + 1, error)) {
                std::free(iterator);
                return false;
            }
        }
        std::free(iterator);
        return true;
    }
    default:
        error = "the property list holds a value of an unsupported type";
        return false;
    }
}

// The nesting of the XML form's elements, found by a scan of its tags before the parsing
// library sees them: its parser and its tree's destructor recurse once per level. The root
// value lies inside the <plist> element, so its elements may stand two levels deeper.
bool xmlNestingWithin(const std::string& bytes, int limit)
{
    int depth = 0;
    size_t at = 0;
    while ((at = bytes.find('<', at)) != std::string::npos) {
        auto skipPast = [&](const char* end) {
            size_t found = bytes.find(end, at);
            at = found == std::string::npos ? bytes.size() : found + std::char_traits<char>::length(end);
        };
        if (bytes.compare(at, 4, "<!--") == 0) {
            skipPast("-->");
        } else if (bytes.compare(at, 9, "<![CDATA[") == 0) {
            skipPast("]]>");
        } else if (bytes.compare(at, 2, "<?") == 0 || bytes.compare(at, 2, "<!") == 0) {
            skipPast(">");
        } else if (bytes.compare(at, 2, "</") == 0) {
            depth = std::max(depth - 1, 0);
            skipPast(">");
        } else {
            skipPast(">");
            if (at >= 2 && bytes[at - 2] != '/' && ++depth > limit + 2)
                return false;
        }
    }
    return true;
}

uint64_t readBigEndian(const uint8_t* bytes, size_t size)
{
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

// The depth and the expanded size of the binary form's object graph, walked without recursion
// before the parsing library follows it. A reference cycle, a reference out of range or a
// table outside the bytes refuses the list too.
bool binaryGraphWithin(const std::string& text, int limit, std::string& error)
{
    error = "the property list is malformed";
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    size_t size = text.size();
    if (size < 8 + 32)
        return false;
    const uint8_t* trailer = bytes + size - 32;
    size_t offsetSize = trailer[6];
    size_t referenceSize = trailer[7];
    uint64_t objectCount = readBigEndian(trailer + 8, 8);
    uint64_t topObject = readBigEndian(trailer + 16, 8);
    uint64_t tableOffset = readBigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || referenceSize < 1 || referenceSize > 8 || objectCount == 0
        || objectCount > size || topObject >= objectCount || tableOffset > size - 32
        || objectCount * offsetSize > size - 32 - tableOffset)
        return false;
    auto offsetOf = [&](uint64_t object) { return readBigEndian(bytes + tableOffset + object * offsetSize, offsetSize); };
    // The references an object holds: where they start and how many there are.
    auto referencesOf = [&](uint64_t object, size_t& start, uint64_t& count) {
        uint64_t offset = offsetOf(object);
        if (offset >= size - 32)
            return false;
        uint8_t marker = bytes[offset];
        uint8_t type = marker >> 4;
        count = 0;
        start = size_t(offset) + 1;
        if (type != 0xA && type != 0xC && type != 0xD)
            return true;
        count = marker & 0x0F;
        if (count == 0x0F) {
            if (start >= size - 32 || (bytes[start] >> 4) != 0x1)
                return false;
            size_t width = size_t(1) << (bytes[start] & 0x0F);
            if (width > 8 || start + 1 + width > size - 32)
                return false;
            count = readBigEndian(bytes + start + 1, width);
            start += 1 + width;
        }
        if (type == 0xD)
            count *= 2;
        return count <= (size - 32 - start) / referenceSize;
    };
    enum : uint8_t { Unseen, Open, Done };
    std::vector<uint8_t> state(objectCount, Unseen);
    std::vector<uint32_t> depth(objectCount, 0);
    std::vector<uint64_t> expanded(objectCount, 0);
    struct Step {
        uint64_t object;
        size_t start;
        uint64_t count;
        uint64_t next;
    };
    std::vector<Step> path;
    auto enter = [&](uint64_t object) {
        Step step { object, 0, 0, 0 };
        if (!referencesOf(object, step.start, step.count))
            return false;
        state[object] = Open;
        path.push_back(step);
        return path.size() <= size_t(limit) + 1;
    };
    if (!enter(topObject)) {
        if (path.size() > size_t(limit) + 1)
            error = "the property list nests too deeply";
        return false;
    }
    while (!path.empty()) {
        Step& step = path.back();
        if (step.next == step.count) {
            uint64_t object = step.object;
            uint32_t deepest = 0;
            uint64_t total = 1;
            for (uint64_t i = 0; i < step.count; ++i) {
                uint64_t child = readBigEndian(bytes + step.start + i * referenceSize, referenceSize);
                deepest = std::max(deepest, depth[child]);
                total = std::min(total + expanded[child], kMaxExpandedValues + 1);
            }
            depth[object] = deepest + 1;
            expanded[object] = total;
            state[object] = Done;
            path.pop_back();
            if (depth[object] > uint32_t(limit) + 1) {
                error = "the property list nests too deeply";
                return false;
            }
            if (total > kMaxExpandedValues) {
                error = "the property list stands for too many values";
                return false;
            }
            continue;
        }
        uint64_t child = readBigEndian(bytes + step.start + step.next * referenceSize, referenceSize);
        ++step.next;
        if (child >= objectCount || state[child] == Open)
            return false;
        if (state[child] == Done)
            continue;
        if (!enter(child)) {
            if (path.size() > size_t(limit) + 1)
                error = "the property list nests too deeply";
            return false;
        }
    }
    return true;
}

} // namespace

const PlistValue* PlistValue::find(const std::string& key) const
{
    if (kind != PlistKind::Dictionary)
        return nullptr;
    for (const auto& entry : dictionary) {
        if (entry.key == key)
            return &entry.value;
    }
    return nullptr;
}

bool readPropertyList(const std::string& bytes, PlistValue& out, std::string& error)
{
    out = PlistValue {};
    if (bytes.empty() || bytes.size() > UINT32_MAX) {
        error = bytes.empty() ? "the property list is empty" : "the property list is too large";
        return false;
    }
    bool binary = bytes.compare(0, 6, "bplist") == 0;
    if (binary ? !binaryGraphWithin(bytes, kMaxDepth, error) : !xmlNestingWithin(bytes, kMaxDepth)) {
        if (!binary)
            error = "the property list nests too deeply";
        return false;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        error = "the property list is malformed";
        return false;
    }
    std::unique_ptr<void, PlistDeleter> holder(root);
    if (binary) {
        // The binary form can carry NUL characters in dictionary keys, on which the
        // library's key accessor aborts the process. Its XML writer cuts such keys at the
        // NUL, so the tree is read back from its XML form instead.
        char* xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        plist_t clean = nullptr;
        if (xml)
            plist_from_xml(xml, length, &clean);
        std::free(xml);
        if (!clean) {
            error = "the property list is malformed";
            return false;
        }
        holder.reset(clean);
        root = clean;
    }
    return convert(root, out, 0, error);
}

bool readPropertyListFile(const std::string& path, PlistValue& out, std::string& error)
{
    std::string bytes;
    std::string readError;
    if (!readRegularFile(path, bytes, readError)) {
        error = "cannot read " + path + ": " + readError;
        return false;
    }
    if (!readPropertyList(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace platform::plist
