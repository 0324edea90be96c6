#pragma once

// The controller's own arithmetic: the panel's fades counted in frames, the amounts its shelf
// reads in grams, and the texts of a shared experiment's links.

#include <string>

namespace lab {

// One frame of a fade: the new opacity, and whether the fade ends on this frame.
struct PanelFadeStep {
    double alpha;
    bool done;
};
// The panel's fade-in: 0.2 more a frame while below 1; the first frame at 1 or above sets it to
// 1 and ends.
PanelFadeStep panelFadeInStep(double alpha);
// The panel's fade-out: 0.1 less a frame while above 0; the first frame at 0 or below sets it
// to 0 and ends.
PanelFadeStep panelFadeOutStep(double alpha);

// An amount read in its mode: 0 as it stands, 1 times the density, 2 times the molar mass; any
// other mode gives 0.
double amountInMode(double amount, double mode, double density, double molarMass);

// Where a shared experiment goes: a social network's share page, a short-message service's
// compose page, or a mail.
enum class ShareTarget { Social, Message, Mail };
// The share target of the controller's code ("fb", "tt", "em"), or none for any other text.
bool shareTargetOf(const std::string& code, ShareTarget& target);
// The viewer's link of a shared experiment: the server's address, then the viewer's path and
// the experiment's id.
std::string viewerLink(const std::string& server, const std::string& id);
// The page a target opens for a link: for the two web targets their host (escapedLink is the
// link as the script's escape gives it), for mail a "mailto:" address with the link as it is.
std::string sharePage(ShareTarget target, const std::string& host, const std::string& link, const std::string& escapedLink);
// The window features of a popup of the given size.
std::string popupFeatures(double width, double height);

} // namespace lab
