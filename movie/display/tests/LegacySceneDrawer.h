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

// Plays the calls on a legacy engine, from its root clip.
class SceneDrawer {
public:
    explicit SceneDrawer(movie::LegacyMoviePlayer& engine)
        : m_engine(engine)
        , m_clip(engine.rootClip())
    {
    }

    // One line of the calls file; false for a line it does not know.
    bool play(const std::string& line)
    {
        std::istringstream in(line);
        std::string name;
        in >> name;
        if (name.empty() || name[0] == '#')
            return true;
        if (name == "clip") {
            std::string clipName;
            int32_t depth = 0;
            in >> clipName >> depth;
            call(m_engine.rootClip(), kCreateEmptyClip, { text(clipName), number(depth) });
            auto* root = static_cast<legacy::ClipDepthList*>(m_engine.rootClip());
            m_clip = root->childAtDepth(depth + legacy::kDepthOffset);
            return m_clip != nullptr;
        }
        if (name == "beginGradientFill") {
            std::string kind, colours, alphas, ratios;
            double x, y, w, h;
            in >> kind >> colours >> alphas >> ratios >> x >> y >> w >> h;
            legacy::ScriptObject* box = m_engine.newScriptObject(8);
            box->setVariableByName("matrixType", text("box"), 0);
            const std::pair<const char*, double> members[] = { { "x", x }, { "y", y }, { "w", w }, { "h", h }, { "r", 0 } };
            for (const auto& [member, value] : members)
                box->setVariableByName(member, number(value), 0);
            legacy::ScriptAtom matrix;
            matrix.initObject(box);
            call(m_clip, kBeginGradientFill, { text(kind), array(colours), array(alphas), array(ratios), matrix });
            return true;
        }
        if (name == "lineStyle") {
            double thickness = 0, colour = 0, alpha = 0;
            std::string caps, joint;
            // Without arguments: no line from here on.
            if (!(in >> thickness)) {
                call(m_clip, kLineStyle, {});
                return true;
            }
            in >> colour >> alpha >> caps >> joint;
            call(m_clip, kLineStyle,
                { number(thickness), number(colour), number(alpha), number(0), text("normal"), text(caps), text(joint) });
            return true;
        }
        const std::pair<const char*, int64_t> plain[] = {
            { "beginFill", kBeginFill }, { "moveTo", kMoveTo }, { "lineTo", kLineTo }, { "curveTo", kCurveTo }, { "endFill", kEndFill },
            { "clear", kClear },
        };
        for (const auto& [known, method] : plain) {
            if (name != known)
                continue;
            std::vector<legacy::ScriptAtom> args;
            double value;
            while (in >> value)
                args.push_back(number(value));
            call(m_clip, method, args);
            return true;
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
    // A legacy array of the comma-separated numbers.
    legacy::ScriptAtom array(const std::string& list)
    {
        legacy::ScriptObject* elements = m_engine.newScriptArray(4);
        std::istringstream in(list);
        std::string item;
        for (int32_t i = 0; std::getline(in, item, ','); ++i)
            elements->setElement(i, number(std::stod(item)));
        legacy::ScriptAtom atom;
        atom.initObject(elements);
        return atom;
    }

    movie::LegacyMoviePlayer& m_engine;
    legacy::ScriptThread* m_clip;
};

} // namespace movie::testing
