#pragma once

namespace hostios {
class ExtensionRegistry;
}

// The host's side of glimt.external.ExtensionContext: the registry of the application's native
// extensions. Without one no extension is found (createExtensionContext answers null).
namespace player::extensions {

void setExtensionRegistry(hostios::ExtensionRegistry* registry);

} // namespace player::extensions
