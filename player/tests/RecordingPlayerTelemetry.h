/*
 * Turns telemetry calls into text lines, appended in call order, so a whole exchange can be
 * compared as strings. Time is a counter that openSpan and the closing calls each advance by one,
 * so logged lengths depend only on the calls made and repeat exactly between runs. The caller
 * hands openSpan's result back as start to one of the closing calls, which also lower the open
 * count behind hasOpenSpan.
 */
#pragma once

#include "player/core/PlayerTelemetry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace player::testing {

// Telemetry that writes what it is told as lines, with a clock that counts calls.
class RecordingPlayerTelemetry final : public PlayerTelemetry {
public:
    bool isActive() const override { return active; }
    uint64_t openSpan() override
    {
        ++openSpans;
        // The first span starts at 1; closed at once, it reads 2 and logs a length of 1. With
        // another span opened and closed inside it, it reads 4 and logs 3.
        return ++clock;
    }
    bool hasOpenSpan() const override { return openSpans > 0; }
    void closeSpan(const char* name, uint64_t start) override
    {
        close();
        lines.push_back(std::string("span ") + name + " " + std::to_string(++clock - start));
    }
    void closeSpanWithValue(const char* name, uint64_t start, int64_t value) override
    {
        close();
        lines.push_back(std::string("span ") + name + " " + std::to_string(++clock - start) + " = "
            + std::to_string(value));
    }
    void closeSpanWithText(const char* name, uint64_t start, const std::string& text) override
    {
        close();
        lines.push_back(std::string("span ") + name + " " + std::to_string(++clock - start) + " = " + text);
    }
    void writeMetric(const char* name, double value) override
    {
        // The cast drops the fraction: 2.9 is logged as 2.
        lines.push_back(std::string("metric ") + name + " " + std::to_string(int(value)));
    }
    void writeMarker(const char* name) override { lines.push_back(std::string("marker ") + name); }
    void writeIntMetric(const char* name, int32_t value) override
    {
        lines.push_back(std::string("int ") + name + " " + std::to_string(value));
    }
    void writeUintMetric(const char* name, uint32_t value) override
    {
        lines.push_back(std::string("uint ") + name + " " + std::to_string(value));
    }
    void writeTextMetric(const char* name, const std::string& value) override
    {
        lines.push_back(std::string("text ") + name + " " + value);
    }
    void writeBooleanMetric(const char* name, bool value) override
    {
        lines.push_back(std::string("bool ") + name + (value ? " true" : " false"));
    }
    void tick() override { lines.push_back("tick"); }
    void attachCore() override { lines.push_back("attach core"); }
    void detachCore() override { lines.push_back("detach core"); }

    // Only what isActive answers; the write methods record whatever it holds.
    bool active { true };
    uint64_t clock { 0 };
    int openSpans { 0 };
    std::vector<std::string> lines;

private:
    // The count never goes below none open.
    void close() { openSpans = openSpans > 0 ? openSpans - 1 : 0; }
};

} // namespace player::testing
