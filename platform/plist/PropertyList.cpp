#include "platform/plist/PropertyList.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace platform::plist {

namespace {

// Deeper documents than this are refused rather than walked: the tree is converted by
// recursion, and a crafted file must not exhaust the stack.
constexpr int kMaxDepth = 256;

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
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root) {
        error = "the property list is malformed";
        return false;
    }
    std::unique_ptr<void, PlistDeleter> holder(root);
    if (bytes.compare(0, 6, "bplist") == 0) {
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
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read " + path;
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!readPropertyList(bytes, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

} // namespace platform::plist
