#pragma once

// The host's side of glimt.external.ExtensionContext: the registry of the application's native
// extensions. Without one no extension is found (createExtensionContext answers null).
namespace player::extensions {

class ExtensionRegistry;

void setExtensionRegistry(ExtensionRegistry* registry);

} // namespace player::extensions
