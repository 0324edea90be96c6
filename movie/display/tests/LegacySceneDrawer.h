#pragma once

// Scenes drawn through the legacy engine's drawing natives from lines of text, one call a line,
// in pixels (make_legacy_drawing_frame.py writes them; the drawing benchmark makes its own):
//     clip NAME DEPTH                      createEmptyMovieClip on the root; later calls draw in it
//     beginFill RGB ALPHA                  colour as a number, alpha in percent
//     beginGradientFill KIND RGB,.. ALPHA,.. RATIO,.. X Y W H   a box matrix without rotation
//     lineStyle THICKNESS RGB ALPHA CAPS JOINT, or alone for no line
//     moveTo X Y / lineTo X Y / curveTo CX CY X Y / endFill / clear
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "movie/display/LegacyDisplayBridge.h"

#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace movie::testing {

enum LegacyDrawingMethod : int64_t {
    kCreateEmptyClip = 0,
    kBeginFill = 1,
    kBeginGradientFill = 2,
    kMoveTo = 3,
    kLineTo = 4,
    kCurveTo = 5,
    kLineStyle = 6,
    kEndFill = 7,
    kClear = 8,
};

// One line of the calls read once: what play makes into atoms and passes to the natives.
struct SceneCall {
    enum Kind { kNothing, kClip, kGradient, kLineStyle, kPlain };
    Kind kind { kNothing };
    int64_t method { 0 };
    std::vector<double> numbers;
    std::vector<std::string> words;
    std::vector<std::vector<double>> lists;
};

// Plays the calls on a legacy engine, from its root clip.
class SceneDrawer {
public:
    explicit SceneDrawer(movie::LegacyMoviePlayer& engine)
        : m_engine(engine)
        , m_clip(engine.rootClip())
    {
    }

    // Reads one line of the calls file; false for a line it does not know.
    static bool parse(const std::string& line, SceneCall& out)
    {
        out = SceneCall {};
        std::istringstream in(line);
        std::string name;
        in >> name;
        if (name.empty() || name[0] == '#')
            return true;
        if (name == "clip") {
            std::string clipName;
            double depth = 0;
            in >> clipName >> depth;
            out.kind = SceneCall::kClip;
            out.words = { clipName };
            out.numbers = { double(int32_t(depth)) };
            return true;
        }
        if (name == "beginGradientFill") {
            std::string kind, colours, alphas, ratios;
            double x = 0, y = 0, w = 0, h = 0;
            in >> kind >> colours >> alphas >> ratios >> x >> y >> w >> h;
            out.kind = SceneCall::kGradient;
            out.words = { kind };
            out.lists = { numberList(colours), numberList(alphas), numberList(ratios) };
            out.numbers = { x, y, w, h };
            return true;
        }
        if (name == "lineStyle") {
            out.kind = SceneCall::kLineStyle;
            double thickness = 0, colour = 0, alpha = 0;
            std::string caps, joint;
            // Without arguments: no line from here on.
            if (!(in >> thickness))
                return true;
            in >> colour >> alpha >> caps >> joint;
            out.numbers = { thickness, colour, alpha };
            out.words = { caps, joint };
            return true;
        }
        const std::pair<const char*, int64_t> plain[] = {
            { "beginFill", kBeginFill }, { "moveTo", kMoveTo }, { "lineTo", kLineTo }, { "curveTo", kCurveTo }, { "endFill", kEndFill },
            { "clear", kClear },
        };
        for (const auto& [known, method] : plain) {
            if (name != known)
                continue;
            out.kind = SceneCall::kPlain;
            out.method = method;
            double value;
            while (in >> value)
                out.numbers.push_back(value);
            return true;
        }
        return false;
    }

    // One line of the calls file; false for a line it does not know.
    bool play(const std::string& line)
    {
        SceneCall parsed;
        return parse(line, parsed) && play(parsed);
    }

    // A call read before: its atoms made and the native called, as a script's call would.
    bool play(const SceneCall& parsed)
    {
        switch (parsed.kind) {
        case SceneCall::kNothing:
            return true;
        case SceneCall::kClip: {
            int32_t depth = int32_t(parsed.numbers[0]);
            call(m_engine.rootClip(), kCreateEmptyClip, { text(parsed.words[0]), number(depth) });
            auto* root = static_cast<legacy::ClipDepthList*>(m_engine.rootClip());
            m_clip = root->childAtDepth(depth + legacy::kDepthOffset);
            return m_clip != nullptr;
        }
        case SceneCall::kGradient: {
            legacy::ScriptObject* box = m_engine.newScriptObject(8);
            box->setVariableByName("matrixType", text("box"), 0);
            const std::pair<const char*, double> members[] = { { "x", parsed.numbers[0] }, { "y", parsed.numbers[1] },
                { "w", parsed.numbers[2] }, { "h", parsed.numbers[3] }, { "r", 0 } };
            for (const auto& [member, value] : members)
                box->setVariableByName(member, number(value), 0);
            legacy::ScriptAtom matrix;
            matrix.initObject(box);
            call(m_clip, kBeginGradientFill,
                { text(parsed.words[0]), array(parsed.lists[0]), array(parsed.lists[1]), array(parsed.lists[2]), matrix });
            return true;
        }
        case SceneCall::kLineStyle:
            if (parsed.numbers.empty()) {
                call(m_clip, kLineStyle, {});
                return true;
            }
            call(m_clip, kLineStyle,
                { number(parsed.numbers[0]), number(parsed.numbers[1]), number(parsed.numbers[2]), number(0), text("normal"),
                    text(parsed.words[0]), text(parsed.words[1]) });
            return true;
        case SceneCall::kPlain: {
            std::vector<legacy::ScriptAtom> args;
            args.reserve(parsed.numbers.size());
            for (double value : parsed.numbers)
                args.push_back(number(value));
            call(m_clip, parsed.method, args);
            return true;
        }
        }
        return false;
    }

private:
    void call(legacy::ScriptThread* clip, int64_t method, std::vector<legacy::ScriptAtom> args)
    {
        m_engine.timelineObject(clip);
        legacy::ScriptAtom self;
        self.initClip(clip);
        legacy::NativeCallInfo info { &m_engine, m_engine.rootClip(), static_cast<int32_t>(args.size()), args.data(), false,
            legacy::ScriptAtom(), self, method, 0, nullptr };
        legacy::drawingNatives(info);
    }
    legacy::ScriptAtom number(double x) { return m_engine.newNumberAtom(x); }
    legacy::ScriptAtom text(const std::string& value)
    {
        legacy::ScriptAtom atom;
        atom.initString(&m_engine, value.c_str(), 8);
        return atom;
    }
    // The comma-separated numbers of a list.
    static std::vector<double> numberList(const std::string& list)
    {
        std::vector<double> values;
        std::istringstream in(list);
        std::string item;
        while (std::getline(in, item, ','))
            values.push_back(std::strtod(item.c_str(), nullptr));
        return values;
    }
    // A legacy array of the numbers.
    legacy::ScriptAtom array(const std::vector<double>& values)
    {
        legacy::ScriptObject* elements = m_engine.newScriptArray(4);
        for (size_t i = 0; i < values.size(); ++i)
            elements->setElement(static_cast<int32_t>(i), number(values[i]));
        legacy::ScriptAtom atom;
        atom.initObject(elements);
        return atom;
    }

    movie::LegacyMoviePlayer& m_engine;
    legacy::ScriptThread* m_clip;
};

} // namespace movie::testing
