#pragma once

#include "host_ios/app/ApplicationRuntime.h"
#include "host_ios/app/CTAppDescriptor.h"

#include <string>

// Starting the script world's content from the descriptor: the application directory, the
// main movie's URL, the extensions, the initial window and the main movie's load, and the
// invoke event that later tells scripts why the application started.
namespace hostios {

struct InitialContentPlan {
    bool webContent { false };
    std::string applicationDirectory;
    std::string mainMovieURL;
};

InitialContentPlan planInitialContent(CTAppDescriptor&);

// The content directory the runtime is launched with: the folder of the content inside
// the application directory, or "QOR.app/TestApps/URL" there for web content.
std::string contentDirectory(const std::string& applicationDirectory, const std::string& content);

// Error numbers the content start raises.
constexpr int kErrorMovieVersionRefused = 3311;

struct StartResult {
    int errorNumber { 0 }; // 0, or the script error the start raised
    std::string message;
    std::vector<std::string> refusedExtensions; // ids that fail the identifier syntax
};

// startInitialContent and loadExtensionsAndRootContent in one: on a refused movie nothing
// further is registered or loaded.
StartResult startInitialContent(CTAppDescriptor&, ApplicationRuntime&);

// The invoke event of a started application: the reason and arguments follow the opened
// URL, the notification payload and the launch arguments after "--".
InvokeEvent makeInvokeEvent(const CTAppDescriptor&, int apiLevel, const std::string& currentDirectory);

// The debugger port of the descriptor; portGiven when it is not -1.
void fillDebuggerPortFromDescriptor(CTAppDescriptor&, int& port, bool& portGiven);

} // namespace hostios
