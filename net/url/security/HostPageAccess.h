#pragma once

#include "net/url/security/SecurityContext.h"

#include <string>

namespace neturl {

// Whether content of a context may script the page around the player, or navigate it: the
// privileged and localTrusted content may, nothing may when networking is not "all" or
// allowScriptAccess is "never"; otherwise the host's page decides with the sandbox types by
// the player's table (see checkHostPageAccess in HostPageAccess.cpp). Refusals that concern local
// content show the local-security notice.
bool checkHostPageAccess(const SecurityContext* context, bool navigating);

// The page's context (a placeholder context of its URL, the table's host-page context) with the
// host's status: 0 with a context, 1 when there is no page, another status when it cannot be
// asked; the context is null for every status but 0.
SecurityContext* getHostPageContext(SecurityContextTable& table, int* status);

// The decision of the table for a context facing the page, by their sandbox types (remote,
// localWithFile, localWithNetwork for the context; localWithFile, localTrusted, remote for the
// page) and whether allowScriptAccess is "always": 'Y' allows, 'N' and 'X' refuse, 'D' shows the
// notice for (context, page) and refuses, 'd' for (page, context); 0 for pairs outside the table.
char hostPageTableDecision(SandboxType context, SandboxType page, bool always);

// The settings of local security shown to the user: the settings file's folder on a desktop,
// where the host keeps every other setting, after the path of the content that asked and the time
// are remembered for it. False when the host has no such folder.
bool openLocalSecuritySettings(SecurityContextTable& table, const SecurityContext& context);

} // namespace neturl
