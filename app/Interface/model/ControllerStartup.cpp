/*
 * Computes the panel's fade frames, converts shelf amounts by mode and builds the links and popup
 * texts for sharing an experiment. The caller holds the opacity and passes it back each frame
 * until done is set.
 */
#include "app/Interface/model/ControllerStartup.h"

#include "app/CoreScript/model/ChemicalDatabase.h"


namespace lab {

PanelFadeStep panelFadeInStep(double alpha)
{
    // Tested before adding, so 0.9 gives 1.1 for one frame and the next frame settles it at 1.
    if (alpha < 1)
        return { alpha + 0.2, false };
    return { 1, true };
}

PanelFadeStep panelFadeOutStep(double alpha)
{
    // The opacity can pass below 0 for a frame, as 0.05 gives -0.05, before the final 0.
    if (alpha > 0)
        return { alpha - 0.1, false };
    return { 0, true };
}

double amountInMode(double amount, double mode, double density, double molarMass)
{
    if (mode == 0)
        return amount;
    if (mode == 1)
        return amount * density;
    if (mode == 2)
        return amount * molarMass;
    return 0;
}

bool shareTargetOf(const std::string& code, ShareTarget& target)
{
    if (code == "fb")
        target = ShareTarget::Social;
    else if (code == "tt")
        target = ShareTarget::Message;
    else if (code == "em")
        target = ShareTarget::Mail;
    else
        return false;
    // Reached only after a match; an unknown code leaves target as the caller had it.
    return true;
}

std::string viewerLink(const std::string& server, const std::string& id)
{
    return server + "/Alembraviewer.zkt?id=" + id;
}

std::string sharePage(ShareTarget target, const std::string& host, const std::string& link, const std::string& escapedLink)
{
    switch (target) {
    case ShareTarget::Social:
        return host + "/sharer/sharer.php?t=My Experiment&u=" + escapedLink;
    case ShareTarget::Message:
        return host + "/intent/tweet?source=webclient&text=My+Experiment+by+Wolm+Alembra+" + escapedLink;
    // Mail uses neither the host nor the escaped link, and leaves the switch for the return below.
    case ShareTarget::Mail:
        break;
    }
    return "mailto:?subject=My Experiment&body=\nMy Experiment by Alembra\nLink: " + link;
}

std::string popupFeatures(double width, double height)
{
    return "width=" + numberText(width) + ",height=" + numberText(height) + ",toolbar=yes,scrollbars=yes";
}

} // namespace lab
