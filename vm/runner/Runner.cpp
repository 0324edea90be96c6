// glimt_run: runs a bytecode block made by the assembler with the interpreter.
//
//   glimt_run [-timeout <seconds>] [-samples] [-release] <block.abc> [function]
//
// Makes an engine with the core library and the runner's own small library (print, and
// compiled methods that call back into the program), loads the block into a fresh domain
// under the builtin one and runs its entry point, its last script. Each method is verified
// on its first call, inside the scope it runs in. With a function name, the package function
// of that name in package glimt.programs is called next and the string of its result printed.
//
// With -samples the run is sampled: a stack sample every millisecond and a record of every
// allocation and free. After the run the summary goes to the standard output: the hot
// functions with their share of the samples, and the allocations by type.
//
// The engine runs as under a debugger (error texts, and a call-stack entry for every call)
// unless -release runs it as a release player does, without one.
//
// A script that runs longer than the time limit (15 s unless -timeout says otherwise; 0 for
// none) is interrupted with error 1502, and ended with the uncatchable 1503 if it goes on.
// Exit status: 0 done; 1 an uncaught exception (printed with its stack trace) or a block the
// loader or the verifier refuses (its VerifyError); 2 a usage or input error, or no such
// function; 3 out of memory (the heap's limit, GRUMEL_HEAP_LIMIT, or an object past its size
// limit); 4 the script was terminated at its time limit.

#include "abc/runnerlib.h"
#include "platform/RegularFile.h"
#include "vm/embed/Embedding.h"
#include "vm/exec/debugger/SampleSummary.h"
#include "vm/exec/debugger/Sampler.h"
#include "vm/exec/execution/ExecutionManager.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace pondrak::embed;

enum ExitStatus {
    Success = 0,
    ScriptFailed = 1,
    UsageOrInput = 2,
    OutOfMemory = 3,
    Terminated = 4,
};

const char kUsage[] = "usage: glimt_run [-timeout <seconds>] [-samples] [-release] <block.abc> [function]\n";

int usage()
{
    std::fputs(kUsage, stderr);
    return UsageOrInput;
}

// A usage error said in words, then the usage line.
int refuse(const char* what, const char* value = "")
{
    std::fprintf(stderr, "glimt_run: %s%s\n", what, value);
    return usage();
}

// --help: what the runner does, on the standard output, with success.
int help()
{
    std::fputs(kUsage, stdout);
    std::fputs("Runs a bytecode block's entry script beside the core library and the runner's own\n"
               "library; with a function name, calls that function of package glimt.programs and\n"
               "prints its result.\n"
               "  -timeout <seconds>  the script time limit (status 4 when it ends the script)\n"
               "  -samples            print the sampler's summary of hot functions and allocations\n"
               "  -release            run without the debugger, as a release player does\n"
               "Exit status: 0 done, 1 uncaught exception or refused block, 2 usage or input error,\n"
               "3 out of memory, 4 terminated at the time limit.\n",
               stdout);
    return Success;
}

// Reads a regular file whole: folders, devices and FIFOs are refused, as they either cannot be
// read as a block or never end.
bool readBlock(const char* path, std::vector<uint8_t>& bytes)
{
    std::string error;
    if (platform::readRegularFile(path, bytes, error))
        return true;
    std::fprintf(stderr, "glimt_run: cannot read %s: %s\n", path, error.c_str());
    return false;
}

// The seconds of -timeout: a number of at least 0.
bool parseSeconds(const char* text, uint32_t& millis)
{
    char* end = nullptr;
    errno = 0;
    double seconds = std::strtod(text, &end);
    if (end == text || *end || errno || !(seconds >= 0) || seconds > 86400.0 * 24)
        return false;
    millis = uint32_t(seconds * 1000.0 + 0.5);
    if (seconds > 0 && millis == 0)
        millis = 1;
    return true;
}

// The heap's and the VM's log lines (the out-of-memory texts among them) go straight to
// the error output, which is not buffered: an abort cannot lose them.
void logToStandardError(const char* text)
{
    std::fputs(text, stderr);
}

// Prints how an entry failed and answers the exit status.
int fail(const Report& report)
{
    // The program's own output comes first.
    std::fflush(stdout);
    switch (report.status) {
    case Status::Completed:
        return Success;
    case Status::Refused:
        std::fprintf(stderr, "%s\n", report.message.c_str());
        return ScriptFailed;
    case Status::Uncaught:
        std::fprintf(stderr, "Uncaught exception: %s\n",
            (report.stackTrace.empty() ? report.message : report.stackTrace).c_str());
        return ScriptFailed;
    case Status::Terminated:
        std::fprintf(stderr, "glimt_run: the script was terminated: %s\n", report.message.c_str());
        return Terminated;
    case Status::NotFound:
        std::fprintf(stderr, "glimt_run: %s\n", report.message.c_str());
        return UsageOrInput;
    case Status::OutOfMemory:
    case Status::EntryRefused:
        std::fprintf(stderr, "glimt_run: out of memory: the script exhausted the heap or made an object past its size limit\n");
        return OutOfMemory;
    }
    return ScriptFailed;
}

// The sampler of -samples, attached to the engine's core when the core is made: every
// allocation from the core library's on is recorded.
std::unique_ptr<pondrak::Sampler> s_sampler;
// The functions and types the summary lists.
constexpr size_t kSummaryLines = 12;

void attachSampler(pondrak::AvmCore* core)
{
    s_sampler = std::make_unique<pondrak::Sampler>(core);
    s_sampler->setSampleAllocations(true);
    s_sampler->startSampling();
}

// Prints the summary of the samples; the core still lives, for the names of their methods
// and types.
void printSummary()
{
    if (!s_sampler)
        return;
    s_sampler->pauseSampling();
    if (!s_sampler->isEnabled()) {
        std::printf("-- samples: no buffer could be allocated\n");
        return;
    }
    int32_t count = 0;
    if (!s_sampler->getSamples(count)) {
        std::printf("-- samples: the buffer filled and sampling stopped\n");
        return;
    }
    std::printf("-- samples\n%s", pondrak::SampleSummary::of(*s_sampler).format(kSummaryLines).c_str());
}

int run(const EngineOptions& options, const std::vector<uint8_t>& bytes, const char* functionName)
{
    Report report;
    std::unique_ptr<Engine> engine = Engine::create(options, { GLIMT_LIBRARY_BLOCK(pondrak::runnerlib) }, report);
    if (!engine)
        return fail(report);
    ProgramId program = 0;
    if (!(report = engine->load(bytes.data(), bytes.size(), program)).completed())
        return fail(report);
    if (!(report = engine->runEntryScript(program)).completed())
        return fail(report);
    if (functionName) {
        if (!(report = engine->callFunction(program, "glimt.programs", functionName)).completed())
            return fail(report);
        std::printf("%s\n", report.result.c_str());
    }
    printSummary();
    std::fflush(stdout);
    return Success;
}

} // namespace

int main(int argc, char** argv)
{
    EngineOptions options;
    options.logOutput = logToStandardError;
    int next = 1;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0))
        return help();
    if (next < argc && std::strcmp(argv[next], "-timeout") == 0) {
        if (next + 1 >= argc)
            return refuse("-timeout needs a value");
        if (!parseSeconds(argv[next + 1], options.scriptTimeLimitMillis))
            return refuse("-timeout takes a number of seconds from 0 to 2073600, not ", argv[next + 1]);
        next += 2;
    }
    if (next < argc && std::strcmp(argv[next], "-samples") == 0) {
        pondrak::ExecutionManager::setCoreHook(attachSampler);
        ++next;
    }
    if (next < argc && std::strcmp(argv[next], "-release") == 0) {
        options.debugging = false;
        ++next;
    }
    // A block whose name starts with a dash is given as ./-name.
    if (next < argc && argv[next][0] == '-')
        return refuse("unknown option ", argv[next]);
    if (argc - next < 1)
        return refuse("no block given");
    if (argc - next > 2)
        return refuse("one argument too many: ", argv[next + 2]);
    std::vector<uint8_t> bytes;
    if (!readBlock(argv[next], bytes))
        return UsageOrInput;
    int status = run(options, bytes, argc - next == 2 ? argv[next + 1] : nullptr);
    // The engine is gone: the sampler has let go of its core.
    s_sampler.reset();
    return status;
}
