// Bundle property lists from outside: read, checked as the launcher checks them, and every
// descriptor getter asked. Nothing may crash, whatever the bytes.

#include "host_ios/app/CTAppController.h"
#include "host_ios/app/CTPlayerConfiguration.h"
#include "host_ios/app/InitialContent.h"

#include <cstddef>
#include <cstdint>

using namespace hostios;

// Feeds one input through the property list reader and, if it parses, through a descriptor built
// on the result. The getters' results are dropped, since only getting through the calls matters,
// and the content plan and the invoke event are then made from the same descriptor. No file is
// opened here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BundleInfo bundle;
    bundle.bundlePath = "/fuzz/App.app";
    bundle.executableName = "App";
    bundle.hardwareModel = "Fuzz1,2";
    std::string error;
    // The size is passed along, so a zero byte inside the input does not cut it short. Input the
    // reader refuses ends the run early.
    if (!platform::plist::readPropertyList(std::string(reinterpret_cast<const char*>(data), size), bundle.info, error))
        return 0;
    CTAppDescriptor descriptor(bundle);
    descriptor.initialWindowContent();
    descriptor.initialWindowTitle();
    descriptor.version();
    levelForDescriptorNamespace(descriptor.namespaceURI());
    descriptor.appID();
    descriptor.renderMode();
    descriptor.softKeyboardBehavior();
    descriptor.debugHost();
    descriptor.displayMode();
    descriptor.incomingDebugPort();
    descriptor.autoOrients();
    descriptor.wantsLandscape();
    descriptor.hasDefaultOrientation();
    descriptor.wantsFullScreen();
    descriptor.maxZKTMajorVersion();
    descriptor.exitsOnSuspend();
    descriptor.extensions();
    CTPlayerConfiguration::renderingEngineType(descriptor);
    isValidContentPath(descriptor.initialWindowContent());
    planInitialContent(descriptor);
    descriptor.setArgs({ "app", "--", "x" });
    makeInvokeEvent(descriptor, 30, "/");
    return 0;
}
