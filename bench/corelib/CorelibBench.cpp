/*
 * Starts the core library for benchmarks, generates their XML and JSON text, and turns timings
 * into counters beside a peer's. Each document is built on the first call and kept in a function
 * static, so a benchmark should ask for it before timing begins. For a peer in another process,
 * documentFile puts the text on disk, peerTimings runs the command and parses its output, and
 * reportAgainstPeer sets the counters.
 */
#include "bench/corelib/CorelibBench.h"

#include "vm/core/AvmCore.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace pondrak::bench {

// The builtin pool comes first, then the debugger, so that it is in place when the initializers
// run. Any failure aborts, so a constructed world has a toplevel.
LibraryWorld::LibraryWorld()
{
    if (entered.core->initBuiltinPool().has_value())
        std::abort();
    entered.core->setDebugger(&debugger);
    mustComplete(entered.core, [&] { toplevel = entered.core->initToplevel(BuiltinInitialization::Run); });
    if (!toplevel)
        std::abort();
}

namespace {

// A small deterministic generator, so that the documents are the same in every run.
struct Lcg {
    uint32_t state { 12345 };
    uint32_t next(uint32_t bound)
    {
        // Unsigned arithmetic wraps modulo 2^32. The low eight bits, the least random in such a
        // generator, are dropped: from 12345 the state becomes 3554416254, and next(16) gives
        // 13884438 % 16 = 6. The bound must not be zero.
        state = state * 1103515245u + 12345u;
        return (state >> 8) % bound;
    }
};

// The callers draw with next(16), so the list must keep at least 16 entries.
const char* const kWords[] = { "alpha", "brisk", "cedar", "delta", "ember", "fjord", "garnet", "harbour", "indigo",
    "juniper", "kestrel", "lumen", "meadow", "nectar", "onyx", "pylon" };

std::string words(Lcg& random, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ' ';
        out += kWords[random.next(16)];
    }
    return out;
}

std::string makeXml()
{
    Lcg random;
    std::string out = "<catalog xmlns:x=\"http://example.org/extra\" version=\"2\">\n";
    for (int item = 0; out.size() < 5u * 1024 * 1024; ++item) {
        out += "  <item id=\"" + std::to_string(item) + "\" kind=\"" + kWords[random.next(16)] + "\" price=\""
            + std::to_string(random.next(100000) / 100.0) + "\">\n";
        out += "    <name>" + words(random, 2) + " &amp; " + words(random, 1) + "</name>\n";
        out += "    <tags>";
        // The count is drawn once, in the initializer; in the condition it would be drawn again on
        // every pass.
        for (uint32_t t = 0, n = 1 + random.next(4); t < n; ++t)
            out += "<tag>" + words(random, 1) + "</tag>";
        out += "</tags>\n";
        if (item % 7 == 0)
            out += "    <!-- revised " + words(random, 2) + " -->\n";
        out += "    <description>" + words(random, 12) + " &lt;" + words(random, 1) + "&gt; " + words(random, 8)
            + "</description>\n";
        out += "    <x:note lang=\"en\" x:seen=\"" + std::to_string(random.next(2)) + "\">" + words(random, 4)
            + "</x:note>\n";
        out += "  </item>\n";
    }
    return out + "</catalog>\n";
}

std::string makeJson()
{
    Lcg random;
    std::string out = "[";
    for (int record = 0; out.size() < 10u * 1024 * 1024; ++record) {
        if (record)
            out += ',';
        out += "{\"id\":" + std::to_string(record) + ",\"name\":\"" + words(random, 2) + "\",\"price\":"
            + std::to_string(random.next(1000000) / 1000.0) + ",\"count\":" + std::to_string(random.next(5000))
            + ",\"active\":" + (random.next(2) ? "true" : "false") + ",\"tags\":[";
        for (uint32_t t = 0, n = random.next(4); t < n; ++t)
            out += (t ? ",\"" : "\"") + words(random, 1) + "\"";
        // The cast comes before the subtraction because next is unsigned: a draw of 5 must give
        // -995, not wrap. The range is -1000 to 999.
        out += "],\"position\":{\"x\":" + std::to_string(int(random.next(2000)) - 1000) + ",\"y\":"
            + std::to_string(random.next(100000) / 7.0) + "},\"note\":";
        out += record % 5 == 0 ? "null" : "\"" + words(random, 6) + " \\\"quoted\\\"\\n caf\xC3\xA9 \\u00e9t\xC3\xA9\"";
        out += "}";
    }
    return out + "]";
}

} // namespace

const std::string& xmlDocument()
{
    static const std::string document = makeXml();
    return document;
}

const std::string& jsonDocument()
{
    static const std::string document = makeJson();
    return document;
}

const std::string& documentFile(const char* name, const std::string& content)
{
    // Keyed by name alone: a second call with the same name returns the first path and ignores its
    // content.
    static std::map<std::string, std::string> files;
    auto found = files.find(name);
    if (found != files.end())
        return found->second;
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("glimt-corelib-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string path = (folder / name).string();
    // The temporary stream closes at the end of this statement, so the text is flushed before a
    // peer opens the file.
    std::ofstream(path, std::ios::binary) << content;
    return files.emplace(name, path).first->second;
}

const std::map<std::string, double>& peerTimings(const std::string& command)
{
    static std::map<std::string, std::map<std::string, double>> timings;
    auto found = timings.find(command);
    if (found != timings.end())
        return found->second;
    // The empty entry is made before the command runs, so a failed command is remembered too and
    // not retried.
    std::map<std::string, double>& read = timings[command];
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe)
        return read;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::istringstream fields(line);
        std::string operation;
        double milliseconds = 0;
        // Lines without a word and a number are skipped; "parse 12.5" stores 12.5 under "parse".
        if (fields >> operation >> milliseconds)
            read[operation] = milliseconds;
    }
    pclose(pipe);
    return read;
}

std::string peerScript(const char* name)
{
    return std::string(GLIMT_CORELIB_BENCH_PEERS) + "/" + name;
}

void reportAgainstPeer(benchmark::State& state, double oursMs, const char* peer, double peerMs)
{
    state.counters["ms"] = oursMs;
    // Zero or less stands for no peer figure, which also keeps the division below from dividing by
    // zero. With 30 ms against 20 ms the ratio is 1.5.
    if (peerMs <= 0)
        return;
    state.counters[std::string(peer) + "_ms"] = peerMs;
    state.counters[std::string("vs_") + peer] = oursMs / peerMs;
}

} // namespace pondrak::bench
