#pragma once

// The lab bench in the headless player: the domain with its data, a stand-in controller and an
// iLab on the timeline, with bench items made as the controller makes them.

#include "LabScripts.h"

#include "player/extensions/NativeExtensions.h"
#include "player/library/extensions/ExtensionHost.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/VTable.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace player::testing {

// The haptic extension in its test mode, which logs its calls to a file: registered with the
// player's extensions before the movie plays, taken away after it.
class HapticLog {
public:
    void install(const std::string& path)
    {
        m_path = path;
        ::setenv("GLIMT_VIBRATION_LOG", m_path.c_str(), 1);
        std::string bundle = GLIMT_LAB_APP_DIR;
        m_registry = std::make_unique<player::extensions::ExtensionRegistry>(bundle, false, nullptr);
        std::vector<std::string> errors
            = m_registry->registerExtensions({ "com.pelvanor.Vibration" }, bundle + "/META-INF/QOR/extensions");
        ASSERT_TRUE(errors.empty()) << errors.front();
        player::extensions::setExtensionRegistry(m_registry.get());
    }
    void remove()
    {
        player::extensions::setExtensionRegistry(nullptr);
        ::unsetenv("GLIMT_VIBRATION_LOG");
    }
    // The feedback generators made since the last look, by type ("tap", "click"), each
    // performed at once.
    std::vector<std::string> performed()
    {
        std::vector<std::string> types;
        std::ifstream log(m_path);
        std::string created;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("feedbackgenerator_create ", 0) == 0)
                created = line.substr(25);
            else if (line.rfind("feedbackgenerator_performFeedback", 0) == 0 && !created.empty())
                types.push_back(std::exchange(created, std::string()));
        }
        std::remove(m_path.c_str());
        return types;
    }

private:
    std::string m_path;
    std::unique_ptr<player::extensions::ExtensionRegistry> m_registry;
};

class LabBench : public LabModelScripts {
protected:
    // The stand-in controller of the test program the bench's views find as "pPan".
    virtual const char* controllerClass() const { return "lab.test.Pan"; }
    // The domain with its data, the controller and the bench, all on the timeline.
    void build()
    {
        domain = labWithData();
        Atom main = timeline()->toAtom();
        pan = construct(controllerClass(), {});
        call(main, "addChild", { pan });
        lab = make("iLab", { domain });
        call(main, "addChild", { lab });
    }
    // A bench item: its model made in the domain as the controller makes it, the view by the
    // bench's iCreate, placed at (x, y).
    Atom item(const char* kind, const std::string& type, double x, double y)
    {
        std::string n = std::to_string(count++);
        Atom model = pondrak::nullObjectAtom;
        std::string word = kind;
        if (word == "iDevice") {
            call(domain, "cCreate", { str("g" + n), str("cGroup") });
            call(domain, "cCreate", { str("d" + n), str("cDevice"), entry(get(domain, "cBox"), "g" + n), str(type) });
        } else {
            const char* modelKind = word == "iTripod" ? "cTripod" : word == "iStructure" ? "cStructure" : "cHeater";
            call(domain, "cCreate", { str("d" + n), str(modelKind), pondrak::nullObjectAtom, str(type) });
        }
        model = entry(get(domain, "cBox"), "d" + n);
        call(lab, "iCreate", { str("id" + n), str(kind), model });
        Atom view = entry(get(lab, "iBox"), "id" + n);
        set(view, "x", num(x));
        set(view, "y", num(y));
        return view;
    }
    std::vector<Atom> layerOrder()
    {
        std::vector<Atom> order;
        Atom layer = get(lab, "iDeviceBox");
        for (int i = 0; i < int(number(layer, "numChildren")); ++i)
            order.push_back(call(layer, "getChildAt", { num(i) }));
        return order;
    }
    std::string reportText() { return textOf(call(get(lab, "myReport"), "DoReport")); }
    bool flag(Atom object, const char* name) { return get(object, name) == pondrak::trueAtom; }

    Atom domain { pondrak::nullObjectAtom };
    Atom pan { pondrak::nullObjectAtom };
    Atom lab { pondrak::nullObjectAtom };
    int count { 1 };
};

} // namespace player::testing
