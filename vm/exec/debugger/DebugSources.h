#pragma once

// The source tables of the debugger: for each bytecode file, the source files its methods
// were compiled from, and for each source the lines that have code, its breakpoints and the
// methods with lines in it. Built once per file from the debug instructions of its bodies.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pondrak {

class DebugAbcRecord;
class MethodInfo;
class String;

// A set of line numbers: four 64-bit words inline, doubled until a new line fits. Lines at
// or above kLineLimit are never held: a block names at most that many lines per source.
class LineSet {
public:
    static constexpr uint32_t kLineLimit = 1u << 20;

    bool contains(uint32_t line) const;
    // False for a line at or above the limit.
    bool add(uint32_t line);
    bool remove(uint32_t line);

private:
    uint64_t m_inline[4] {};
    std::vector<uint64_t> m_words;
    uint64_t* words() { return m_words.empty() ? m_inline : m_words.data(); }
    const uint64_t* words() const { return m_words.empty() ? m_inline : m_words.data(); }
    size_t wordCount() const { return m_words.empty() ? 4 : m_words.size(); }
};

// What the debugger knows of one method from its body's debug instructions.
struct MethodDebugInfo {
    DebugAbcRecord* file { nullptr };
    int32_t firstLine { 0 }; // 0: none yet
    int32_t lastLine { 0 };
    int32_t firstOffset { 0 };
    uint32_t localCount { 0 };
    // The names the debug instructions give registers; null for a register without one.
    std::vector<String*> registerNames;
};

// One source file name of one bytecode file.
class DebugSourceRecord {
public:
    DebugSourceRecord(String* name, std::string key)
        : m_name(name)
        , m_key(std::move(key))
    {
    }

    String* name() const { return m_name; }
    const std::string& key() const { return m_key; }
    int32_t functionCount() const { return int32_t(m_functions.size()); }
    MethodInfo* functionAt(int32_t i) const;

    // Only a line with code takes a breakpoint.
    bool setBreakpoint(int32_t line);
    bool clearBreakpoint(int32_t line);
    bool hasBreakpoint(int32_t line) const { return line > 0 && m_breakpoints.contains(uint32_t(line)); }
    bool hasCode(int32_t line) const { return line > 0 && m_codeLines.contains(uint32_t(line)); }

    // Records a line of code of the method at the offset (from the start of the file).
    void addLine(int32_t line, MethodInfo* method, MethodDebugInfo& info, int32_t offset);

private:
    // Interned by the pool's constant table, which lives as long as the pool.
    String* m_name;
    std::string m_key;
    std::vector<MethodInfo*> m_functions;
    LineSet m_codeLines;
    LineSet m_breakpoints;
};

// One bytecode file: its sources in order of first appearance.
class DebugAbcRecord {
public:
    explicit DebugAbcRecord(int32_t byteSize)
        : m_byteSize(byteSize)
    {
    }

    int32_t sourceCount() const { return int32_t(m_sources.size()); }
    DebugSourceRecord* sourceAt(int32_t i) const;
    int32_t byteSize() const { return m_byteSize; }

    // By the source name's UTF-8 text; null when the file has no such source.
    DebugSourceRecord* sourceNamed(std::string_view name) const;
    DebugSourceRecord* sourceNamed(const String* name) const;
    DebugSourceRecord* addSource(std::unique_ptr<DebugSourceRecord> source);

private:
    std::vector<std::unique_ptr<DebugSourceRecord>> m_sources;
    std::unordered_map<std::string, int32_t> m_sourceIndex;
    int32_t m_byteSize;
};

// The UTF-8 text of a VM string, as the source tables key their sources.
std::string utf8Text(const String* string);

} // namespace pondrak
