#pragma once

#include "player/library/app/StageWebView.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// The script side of a stage web view as the tests see it: each event one line ("complete",
// "locationChange URL", "3228 text"...); a navigation to refuse, or the next one, is prevented.
struct RecordingWebViewClient : player::app::CoreWebViewClient {
    std::vector<std::string> events;
    std::string refuse;
    bool preventNext { false };
    std::function<void()> onChanging;

    bool locationChanging(const std::string& url) override
    {
        events.push_back("locationChanging " + url);
        if (onChanging)
            onChanging();
        return std::exchange(preventNext, false) || (!refuse.empty() && url == refuse);
    }
    void locationChange(const std::string& url) override { events.push_back("locationChange " + url); }
    void error(const std::string& text, int32_t id) override { events.push_back(std::to_string(id) + " " + text); }
    void complete() override { events.push_back("complete"); }
    void focusIn(int32_t d) override { events.push_back("focusIn " + std::to_string(d)); }
    void focusOut(int32_t d) override { events.push_back("focusOut " + std::to_string(d)); }

    size_t count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
    size_t countStarting(const std::string& prefix) const
    {
        return std::count_if(events.begin(), events.end(), [&](const std::string& e) { return e.starts_with(prefix); });
    }
};
