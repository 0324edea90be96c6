#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Property lists (the XML and binary forms of an application bundle's Info.plist) read
// into a tree of our own, so that nothing above this layer sees the parsing library.
namespace platform::plist {

enum class PlistKind {
    String,
    Boolean,
    Integer,
    Real,
    Date,
    Data,
    Array,
    Dictionary,
};

struct PlistEntry;

struct PlistValue {
    PlistKind kind { PlistKind::String };
    std::string string; // String, and the bytes of Data
    bool boolean { false };
    int64_t integer { 0 };
    double real { 0 }; // Real, and Date as seconds since 2001-01-01
    std::vector<PlistValue> array;
    std::vector<PlistEntry> dictionary; // in document order

    // The entry of a dictionary, or null (also when this is not a dictionary).
    const PlistValue* find(const std::string& key) const;
};

struct PlistEntry {
    std::string key;
    PlistValue value;
};

// Reads an XML or binary property list; false with a message on malformed input.
bool readPropertyList(const std::string& bytes, PlistValue& out, std::string& error);
// The file's bytes through readPropertyList; a missing or unreadable file is an error.
bool readPropertyListFile(const std::string& path, PlistValue& out, std::string& error);

} // namespace platform::plist
