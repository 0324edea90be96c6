/*
 * Implements the VM debugger interface without a VM. Requests that change something, and those
 * that ask for recorded data, append one text line to a shared log in call order, so a test can
 * compare the log with the requests it expected. Data requests also put a fixed reply into the
 * caller's recorder, which shows that the reply came through this object. The plain getters answer
 * constants and leave no log line, except for the caught-exception flag, which is stored and read
 * back.
 */
#pragma once

#include "debug/debugger/DataRecorder.h"
#include "debug/debugger/DebuggerHost.h"
#include "debug/debugger/VMDebuggerBridge.h"

#include <optional>
#include <string>
#include <vector>

namespace debugger::testing {

// The script VM's debugger as a log of what it was asked, answering with marker bytes.
class RecordingVMBridge final : public VMDebuggerBridge {
public:
    bool enableDebugging(bool enabled) override
    {
        log.push_back(enabled ? "enable" : "disable");
        return false;
    }
    void getVariable(DataRecorder& out, uint64_t id, const std::string& name, uint32_t flags) override
    {
        log.push_back("variable " + std::to_string(id) + " " + name + " " + std::to_string(flags));
        out.putU8(0xAB);
    }
    void getFrame(DataRecorder& out, uint32_t depth) override
    {
        log.push_back("frame " + std::to_string(depth));
        out.putU8(0xCD);
    }
    void setVariable(uint64_t id, const std::string& name, const DebugValueText& value) override
    {
        log.push_back("set " + std::to_string(id) + " " + name + " " + text(value));
    }
    // Only the first of the two words reaches the log. The answer is the same pair whether the
    // watch is set or removed, so a caller that passes on the bridge's answer can be told from one
    // that echoes its own words.
    std::optional<WatchWords> setWatch(uint64_t id, const std::string& name, WatchWords words, bool remove) override
    {
        log.push_back("watch " + std::to_string(id) + " " + name + " " + std::to_string(words.first) + (remove ? " remove" : ""));
        return WatchWords { 5, 6 };
    }
    void callFunction(DataRecorder& out, uint32_t flags, const DebugValueText& receiver, const std::string& name,
        const std::vector<DebugValueText>& arguments) override
    {
        // Arguments follow the name in order, separated by spaces: flags 1, receiver number:3,
        // name f and one argument string:a give "call 1 number:3 f string:a".
        std::string line = "call " + std::to_string(flags) + " " + text(receiver) + " " + name;
        for (const DebugValueText& argument : arguments)
            line += " " + text(argument);
        log.push_back(line);
        out.putU8(0xEF);
    }
    void evaluateOperator(DataRecorder& out, uint32_t op, const DebugValueText& left, const DebugValueText& right) override
    {
        log.push_back("operator " + std::to_string(op) + " " + text(left) + " " + text(right));
        out.putU8(0x12);
    }
    void describeFunctions(DataRecorder& out, uint32_t module, int32_t line) override
    {
        log.push_back("functions " + std::to_string(module) + " " + std::to_string(line));
        out.putU32(0);
    }
    bool setBreakpoint(uint32_t module, uint32_t line) override
    {
        log.push_back("breakpoint " + std::to_string(module) + ":" + std::to_string(line));
        return line != 99;
    }
    bool clearBreakpoint(uint32_t module, uint32_t line) override
    {
        log.push_back("clear " + std::to_string(module) + ":" + std::to_string(line));
        return true;
    }
    // The enumerator's number is logged, so reordering VMStep changes the text that tests compare.
    void step(VMStep step) override { log.push_back("step " + std::to_string(int(step))); }
    void breakNow() override { log.push_back("break now"); }
    void setReportCaughtExceptions(bool report) override { caught = report; }
    bool reportsCaughtExceptions() override { return caught; }
    void setTraceLevel(int32_t level) override { log.push_back("trace " + std::to_string(level)); }
    // Fixed, whatever setTraceLevel() was given; that call shows only in the log.
    int32_t traceLevel() override { return 3; }
    void setEvaluationTimeout(bool setter, uint32_t milliseconds) override
    {
        log.push_back(std::string(setter ? "setter " : "getter ") + std::to_string(milliseconds));
    }
    // Two different values, so a swapped setter flag shows up in the result.
    uint32_t evaluationTimeout(bool setter) override { return setter ? 5000 : 1500; }
    void setVerbose(bool verbose) override { log.push_back(verbose ? "verbose on" : "verbose off"); }
    bool isVerbose() override { return false; }

    static std::string text(const DebugValueText& value) { return value.typeName + ":" + value.text; }

    std::vector<std::string> log;
    bool caught { false };
};

} // namespace debugger::testing
