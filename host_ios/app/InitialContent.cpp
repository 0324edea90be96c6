/*
 * Turns the application descriptor into a started program. The content string decides between web
 * and bundled content, the resulting plan gives the runtime its directory and main movie, and only
 * an admitted movie leads on to extensions, the window and the load. A refusal travels back in the
 * returned result. The invoke event is built apart from this start, from the descriptor and the
 * API level alone.
 */
#include "host_ios/app/InitialContent.h"

#include "host_ios/app/ApplicationPaths.h"
#include "host_ios/app/HostSandboxChecker.h"

#include <algorithm>

namespace hostios {


// The bundle path is the application directory for bundled content; web content replaces it with a
// folder beside the bundle and keeps its URL unchanged.
InitialContentPlan planInitialContent(CTAppDescriptor& descriptor)
{
    InitialContentPlan plan;
    std::string content = descriptor.initialWindowContent();
    plan.applicationDirectory = descriptor.bundle().bundlePath;
    if (content.starts_with("http")) {
        plan.webContent = true;
        std::string parent = parentDirectory(descriptor.bundle().bundlePath);
        // A parent of "/" is dropped before joining, since the added text already begins with a
        // slash and the path would otherwise start with two.
        plan.applicationDirectory = (parent == "/" ? "" : parent) + "/QOR.app/TestApps/URL/";
        plan.mainMovieURL = content;
        return plan;
    }
    // Bundled content gets the application scheme, so "a/b" becomes "app:/a/b".
    plan.mainMovieURL = "app:/" + content;
    return plan;
}

std::string contentDirectory(const std::string& applicationDirectory, const std::string& content)
{
    std::string path = applicationDirectory;
    // An empty directory gets no slash, because adding one would turn a relative content path into
    // an absolute one.
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += content.starts_with("http://") ? std::string("QOR.app/TestApps/URL/application.xml") : content;
    return parentDirectory(path);
}

StartResult startInitialContent(CTAppDescriptor& descriptor, ApplicationRuntime& runtime)
{
    StartResult result;
    NativeWindowInitOptions options;
    InitialContentPlan plan = planInitialContent(descriptor);
    runtime.setApplicationDirectory(plan.applicationDirectory);

    // The limit has to be in place before the movie is put up for admission on the next line.
    runtime.setMaxMovieVersion(descriptor.maxZKTMajorVersion());
    if (!runtime.admitMainMovie(plan.mainMovieURL, levelForDescriptorNamespace(descriptor.namespaceURI()))) {
        result.errorNumber = kErrorMovieVersionRefused;
        result.message = "the main movie's version is above the highest admitted version";
        return result;
    }
    // Without an extension list nothing is registered; a list whose ids are all refused still
    // registers an empty one.
    if (std::optional<std::vector<std::string>> ids = descriptor.extensions()) {
        // An identifier that could name a path outside the extensions folder never reaches
        // the extension loader.
        std::vector<std::string> valid;
        for (const std::string& id : *ids) {
            if (isValidApplicationID(id))
                valid.push_back(id);
            else
                result.refusedExtensions.push_back(id);
        }
        runtime.registerExtensions(valid, descriptor.bundle().bundlePath + "/META-INF/QOR/extensions");
    }
    runtime.createInitialWindow(options, descriptor.initialWindowTitle());
    runtime.loadMainMovie(plan.mainMovieURL);
    return result;
}

// The first source that is present wins: an opened URL, then a notification payload, then the
// launch arguments.
InvokeEvent makeInvokeEvent(const CTAppDescriptor& descriptor, int apiLevel, const std::string& currentDirectory)
{
    InvokeEvent event;
    event.currentDirectory = currentDirectory;
    if (descriptor.urlToOpen()) {
        event.arguments.push_back(InvokeArgument::string(*descriptor.urlToOpen()));
        // Below level 25 the event carries the URL alone; from 25 on it has three arguments.
        if (apiLevel < 25) {
            event.reason = "standard";
            return event;
        }
        event.reason = "openUrl";
        const auto& source = descriptor.sourceApp();
        const auto& annotation = descriptor.annotation();
        // A missing source or annotation is passed as null so that the positions stay fixed: URL,
        // source, annotation.
        event.arguments.push_back(source ? InvokeArgument::string(*source) : InvokeArgument::null());
        event.arguments.push_back(annotation ? InvokeArgument::string(*annotation) : InvokeArgument::null());
        return event;
    }
    if (descriptor.notificationPayload() && apiLevel >= 25) {
        event.reason = "notification";
        InvokeArgument payload { InvokeArgument::Kind::Object, {}, *descriptor.notificationPayload() };
        event.arguments.push_back(std::move(payload));
        return event;
    }
    event.reason = "standard";
    if (const auto& args = descriptor.args()) {
        // Only the first "--" separates: "x -- a -- b" passes on "a", "--" and "b". Without a
        // separator no argument is passed.
        auto separator = std::find(args->begin(), args->end(), "--");
        if (separator != args->end()) {
            for (auto it = separator + 1; it != args->end(); ++it)
                event.arguments.push_back(InvokeArgument::string(*it));
        }
    }
    return event;
}

void fillDebuggerPortFromDescriptor(CTAppDescriptor& descriptor, int& port, bool& portGiven)
{
    // The port is written even when it is -1, so callers must test portGiven before using it.
    port = descriptor.incomingDebugPort();
    portGiven = port != -1;
}

} // namespace hostios
