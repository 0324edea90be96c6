/*
 * Keeps, per bytecode file, the sources by name, and per source a bit set of lines with code and
 * another of breakpoints. addLine fills the code lines and widens the method's line and offset
 * range, and setBreakpoint then accepts only lines found there. Index lookups give null when out
 * of range.
 */
#include "vm/exec/debugger/DebugSources.h"

#include "vm/core/StackString.h"
#include "vm/core/String.h"

#include <algorithm>

namespace pondrak {

bool LineSet::contains(uint32_t line) const
{
    size_t word = line / 64;
    return word < wordCount() && (words()[word] >> (line % 64)) & 1;
}

bool LineSet::add(uint32_t line)
{
    if (line >= kLineLimit)
        return false;
    size_t word = line / 64;
    if (word >= wordCount()) {
        size_t count = wordCount();
        while (count <= word)
            count *= 2;
        std::vector<uint64_t> grown(count, 0);
        // Copied before m_words is replaced, since words() still reads the old storage here.
        std::copy(words(), words() + wordCount(), grown.begin());
        m_words = std::move(grown);
    }
    words()[word] |= uint64_t(1) << (line % 64);
    return true;
}

bool LineSet::remove(uint32_t line)
{
    if (!contains(line))
        return false;
    words()[line / 64] &= ~(uint64_t(1) << (line % 64));
    return true;
}

MethodInfo* DebugSourceRecord::functionAt(int32_t i) const
{
    return i >= 0 && i < functionCount() ? m_functions[size_t(i)] : nullptr;
}

bool DebugSourceRecord::setBreakpoint(int32_t line)
{
    // Also rejects lines of 0 or below, which makes the cast below harmless.
    if (!hasCode(line))
        return false;
    return m_breakpoints.add(uint32_t(line));
}

bool DebugSourceRecord::clearBreakpoint(int32_t line)
{
    return line > 0 && m_breakpoints.remove(uint32_t(line));
}

void DebugSourceRecord::addLine(int32_t line, MethodInfo* method, MethodDebugInfo& info, int32_t offset)
{
    // Lines the set cannot hold are not code lines: nothing can stop there.
    if (line <= 0 || !m_codeLines.add(uint32_t(line)))
        return;
    // Searched from the back, where the method whose lines are being added usually is.
    if (std::find(m_functions.rbegin(), m_functions.rend(), method) == m_functions.rend())
        m_functions.push_back(method);
    if (info.firstLine == 0 || line < info.firstLine)
        info.firstLine = line;
    if (info.firstOffset == 0 || offset < info.firstOffset)
        info.firstOffset = offset;
    if (info.lastLine == 0 || line > info.lastLine)
        info.lastLine = line;
}

DebugSourceRecord* DebugAbcRecord::sourceAt(int32_t i) const
{
    return i >= 0 && i < sourceCount() ? m_sources[size_t(i)].get() : nullptr;
}

DebugSourceRecord* DebugAbcRecord::sourceNamed(std::string_view name) const
{
    auto found = m_sourceIndex.find(std::string(name));
    return found == m_sourceIndex.end() ? nullptr : m_sources[size_t(found->second)].get();
}

DebugSourceRecord* DebugAbcRecord::sourceNamed(const String* name) const
{
    return name ? sourceNamed(utf8Text(name)) : nullptr;
}

DebugSourceRecord* DebugAbcRecord::addSource(std::unique_ptr<DebugSourceRecord> source)
{
    // Must precede the push: the size is the new record's index and the key is read before the
    // move. For a key already present, the index keeps the earlier record.
    m_sourceIndex.emplace(source->key(), int32_t(m_sources.size()));
    m_sources.push_back(std::move(source));
    return m_sources.back().get();
}

std::string utf8Text(const String* string)
{
    StackUTF8String text(const_cast<String*>(string));
    // The explicit length keeps any zero bytes inside the text.
    return std::string(text.c_str(), size_t(text.length()));
}

} // namespace pondrak
