#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lab {

// The create menu hangs above the bench. A finger pressed on one of the icon bar's three buttons
// and pulled down drags it into view with a rubber-band feel; the release opens it fully; the
// close slides it back up. Its equipment page holds a strip of item buttons that scrolls
// sideways. Positions are the stage's pixels, the menu's y that of its top.

// The three buttons of the icon bar, each opening its own page of the menu.
enum class MenuPull { Equipment, Substances, Tools };

// What one pull does, with r the screen factor (1, or 1.4 on a large screen).
struct PullRow {
    const char* button;      // the icon bar's button that starts it
    double offset;           // O: subtracted from the finger's travel
    double handleLimit;      // above this the handle under the finger snaps back to 0
    int page;                // the menu's frame, also the controller's open page
    double yCap;             // the lowest menu y of the pull (before the tools' factor)
    double openY;            // where the release's tween brings the menu
    double openSeconds;      // the tween's length
    const char* deskHandler; // what a press on the desk then calls to close the menu
};
PullRow pullRow(MenuPull pull, double screenFactor);

// One pointer move of a pull: pressY is the pointer's y at the press, pointerY its y now.
struct PullStep {
    double handleY;  // the dragged handle's y (both handles of the substances button)
    bool dimsBar;    // whether the icon bar's alpha is set this move
    double barAlpha; // its alpha then; it may fall below 0
    double menuY;    // the menu's y
};
PullStep pullStep(MenuPull pull, double pressY, double pointerY, double screenFactor);

// The menu's y for a pull distance d: follows the finger up to 80, then an arctangent curve
// that grows towards 155 and is cut at the cap.
double pulledMenuY(double d, double yCap);

// Closing: every frame the menu moves 45 % of the way towards -207 while it is above -200; on
// the first frame it is at -200 or above it the slide ends there. From 80 it takes eight frames.
inline constexpr double kMenuClosedY = -200;
inline constexpr double kMenuSlideTarget = -207;
inline constexpr double kMenuSlideShare = 0.45;
struct SlideStep {
    double y;
    bool done;
};
SlideStep slideOutStep(double y);

// The equipment strip coasting after a flick: x moves by the speed, which decays until it is
// 0.3 or less; x stays within the strip's range.
inline constexpr double kStripLeftmostX = -1037;
inline constexpr double kStripRightmostX = -487;
inline constexpr double kStripStopSpeed = 0.3;
struct CoastStep {
    double x;
    double speed;
    bool done;
};
CoastStep stripCoastStep(double x, double speed);
double clampStripX(double x);

// A button of a menu page and the controller's method it triggers.
struct ButtonHandler {
    const char* button;
    const char* handler;
};
// The equipment strip's 17 item buttons, bound for "touchMove", in the order they are bound.
std::span<const ButtonHandler> stripButtons();
// The tools page's six buttons, bound for "touchBegin", in the order they are bound.
std::span<const ButtonHandler> toolButtons();

// Apparatus made from the strip. pCreate knows eight model types; each makes a model (with a
// contents group for vessels and hand tools), a view on the bench and, for most, carries it
// under the finger and writes a report step.
enum class PointerFrom { Controller, Stage };
enum class Carry { WithEvent, WithoutArgument, Link };
struct CreationType {
    const char* type;       // pCreate's type argument
    bool pickUpSound;
    bool group;             // a contents group "g" + n is made first
    const char* modelClass; // the model's class for cDomain.cCreate
    const char* fixedKind;  // the model kind when it does not follow the caller's kind
    const char* viewKind;   // the view's kind for iLab.iCreate
    PointerFrom position;
    Carry carry;
    bool reported;          // an "Add equipment" step of the lab report
};
std::span<const CreationType> creationTypes();
// The row of a type, or null for a type pCreate does not know.
const CreationType* creationType(std::string_view type);
// The model kind a row gives for the caller's kind.
std::string modelKind(const CreationType& row, const std::string& kind);

// The strip's fifteen factories: each creates one item through pCreate while the strip is
// armed, then hides its marker "q" + set name.
struct Factory {
    const char* name;
    const char* button;
    const char* kind;
    const char* type;
    bool passesEvent;    // the touch event goes on to the carry (devices only)
    const char* setName; // the marker's suffix
    int welcomeFrame;    // the welcome animation plays on when it shows this frame; 0 none
};
std::span<const Factory> factories();
const Factory* factoryNamed(std::string_view name);

// The short name of a vessel's contents from its components' names in order: the first two
// components other than oxygen, water and nitrogen, each written unless it repeats the one
// before, with a space after the first (so one such component leaves a trailing space). A
// single component is named as it is; contents of only those three take the second
// component's name; empty contents have the empty name.
std::string contentsName(const std::vector<std::string>& components);

} // namespace lab
