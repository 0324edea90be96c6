// The application's first window as the descriptor asks for it: a table of descriptors and the
// settings each gives, the option rules included.

#include "host_ios/app/InitialWindowSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using hostios::InitialWindowSettings;
using hostios::readInitialWindowSettings;

namespace {

std::string descriptor(const std::string& window)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<application xmlns=\"http://ns.korva.example/qor/application/33.1\">\n"
           "  <id>lab.window</id>\n"
           "  <initialWindow>"
        + window + "</initialWindow>\n</application>\n";
}

// The settings as one line: title|type chrome mode|transparent min max resize visible|x y w h.
std::string summary(const InitialWindowSettings& s)
{
    auto number = [](const std::optional<int>& n) { return n ? std::to_string(*n) : std::string("-"); };
    return s.title + "|" + std::to_string(s.options.type) + " " + std::to_string(s.options.systemChrome) + " "
        + std::to_string(s.options.renderMode) + "|" + std::to_string(s.options.transparent)
        + std::to_string(s.options.minimizable) + std::to_string(s.options.maximizable)
        + std::to_string(s.options.resizable) + std::to_string(s.visible) + "|" + number(s.x) + " " + number(s.y) + " "
        + number(s.width) + " " + number(s.height);
}

} // namespace

TEST(InitialWindowSettings, TheDescriptorsRules)
{
    struct Case {
        std::string document;
        const char* expected;
    };
    const Case cases[] = {
        // Defaults: a visible, opaque, normal window with standard chrome.
        { descriptor("<content>a.zkt</content>"), "|0 0 0|01111|- - - -" },
        { descriptor("<title> Lab </title><x>40</x><y>-30</y><width>200</width><height>120</height>"),
            "Lab|0 0 0|01111|40 -30 200 120" },
        { descriptor("<systemChrome>none</systemChrome><transparent>true</transparent><type>lightweight</type>"),
            "|1 3 0|11111|- - - -" },
        // Transparency and lightweight windows need a window without system chrome.
        { descriptor("<systemChrome>standard</systemChrome><transparent>true</transparent><type>lightweight</type>"),
            "|0 0 0|01111|- - - -" },
        { descriptor("<systemChrome>alternate</systemChrome><type>utility</type>"), "|2 0 0|01111|- - - -" },
        { descriptor("<type>modal</type>"), "|0 0 0|01111|- - - -" },
        { descriptor("<minimizable>false</minimizable><maximizable>false</maximizable><resizable>false</resizable>"
                     "<visible>false</visible>"),
            "|0 0 0|00000|- - - -" },
        // Only "false" turns a flag off.
        { descriptor("<resizable>FALSE</resizable><visible>0</visible>"), "|0 0 0|01111|- - - -" },
        { descriptor("<renderMode>direct</renderMode>"), "|0 0 3|01111|- - - -" },
        { descriptor("<renderMode>GPU</renderMode>"), "|0 0 0|01111|- - - -" },
        // Numbers: plain whole numbers inside their ranges.
        { descriptor("<x>32767</x><y>-32768</y><width>4096</width><height>1</height>"), "|0 0 0|01111|32767 -32768 4096 1" },
        { descriptor("<x>32768</x><y>1.5</y><width>0</width><height>4097</height>"), "|0 0 0|01111|- - - -" },
        { descriptor("<x>+5</x><y> 7 </y><width>1e2</width><height>0x20</height>"), "|0 0 0|01111|- 7 - -" },
        // The first of a repeated element counts; nested elements are not the window's.
        { descriptor("<title>one</title><title>two</title><icon><width>9</width></icon>"), "one|0 0 0|01111|- - - -" },
        // No window element, or no document.
        { "<application><title>x</title></application>", "|0 0 0|01111|- - - -" },
        { "<application><initialWindow><title>broken</initialWindow>", "|0 0 0|01111|- - - -" },
        { "", "|0 0 0|01111|- - - -" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(summary(readInitialWindowSettings(c.document)), c.expected) << c.document;
}
