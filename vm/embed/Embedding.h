#pragma once

// The embedding interface of the script engine: what a host (the runner, the player, a fuzz
// harness) includes to run bytecode. It makes a core with the core library and the host's
// library blocks, loads program blocks into domains of their own, runs their entry scripts
// and calls their functions by name, and reports how each entry ended.
//
// Every call into an engine goes through the entry bracket: a refused entry (the heap has
// aborted) returns at once; otherwise the global heap entry lock is taken for the entry frame
// and its setjmp point, memory protection and the engine's collector are entered, the
// script call stack is saved, and all of it is undone in reverse order afterwards. An
// out-of-memory abort (the heap's limit, an object past its size limit) lands in that
// frame: the call reports OutOfMemory and the engine is dead from then on. Calls may nest
// (a native of a library block may call back into its engine).

#include "vm/exec/CompiledAbc.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pondrak::embed {

// A block compiled into the host with its native tables, as the build generates them
// (glimt_abc_block); GLIMT_LIBRARY_BLOCK(namespace) fills one from the generated header.
struct LibraryBlock {
    CompiledAbcDescriptor* descriptor;
    const NativeMethodRecord* nativeMethods;
    const NativeClassRecord* nativeClasses;
    uint32_t methodCount;
    uint32_t classCount;
};

#define GLIMT_LIBRARY_BLOCK(ns)                                                                                    \
    ::pondrak::embed::LibraryBlock { &ns::descriptor, ns::nativeMethods, ns::nativeClasses, ns::methodCount,      \
        ns::classCount }

// How an entry into the engine ended.
enum class Status {
    Completed,
    // The loader or the verifier refused a block: message holds the VerifyError or
    // ReferenceError text.
    Refused,
    // A script exception that no handler caught.
    Uncaught,
    // An uncatchable exception ended the script: the time limit ran out a second time.
    Terminated,
    // The program defines no function of the name.
    NotFound,
    // The heap aborted (out of memory, or an object past its size limit); the engine is dead.
    OutOfMemory,
    // The engine could not be entered: it died earlier, or the heap has aborted.
    EntryRefused,
};

struct Report {
    Status status { Status::Completed };
    // The error number of a thrown error object (1009, 1502, ...), else 0.
    int32_t errorNumber { 0 };
    // The thrown value's string ("TypeError: Error #1009: ..."), or the refusal's text.
    std::string message;
    // The error's stack trace: its string and one line per frame; empty for other values.
    std::string stackTrace;
    // The string of a called function's result.
    std::string result;

    bool completed() const { return status == Status::Completed; }
};

struct EngineOptions {
    // The script time limit: a script that runs longer is interrupted with error 1502;
    // one that goes on for another limit's length ends with the uncatchable 1503. 0: none.
    uint32_t scriptTimeLimitMillis { 15000 };
    // Error messages carry their text and errors capture the script call stack, as under
    // a debugger.
    bool debugging { true };
    // Where the heap's and the VM's log lines go (out-of-memory texts among them); null
    // leaves the process's log output as it is.
    void (*logOutput)(const char* text) { nullptr };
};

// One block loaded into an engine, by its number.
using ProgramId = size_t;

class Engine {
public:
    // Makes a heap when the process has none, a collector, and a core with the core library
    // and the libraries loaded into the builtin domain, and its toplevel. Null with the
    // failure reported when that cannot be done.
    static std::unique_ptr<Engine> create(
        const EngineOptions& options, const std::vector<LibraryBlock>& libraries, Report& failure);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Loads a block into a new domain under the builtin one and prepares its scripts; the
    // engine keeps a copy of the bytes.
    Report load(const uint8_t* bytes, size_t length, ProgramId& program);
    // Runs the program's entry point, its last script.
    Report runEntryScript(ProgramId program);
    // Calls the function of the package (the public namespace of its name) on the entry
    // script's global object with no arguments; the result's string comes back in result.
    Report callFunction(ProgramId program, const char* packageName, const char* functionName);

    // False once the heap aborted under the engine.
    bool isAlive() const;

private:
    struct State;
    explicit Engine(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace pondrak::embed
