#pragma once

// The lab bench in the headless player: the domain with its data, a stand-in controller and an
// iLab on the timeline, with bench items made as the controller makes them.

#include "LabScripts.h"

#include <string>
#include <vector>

namespace player::testing {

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
