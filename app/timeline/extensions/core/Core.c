/* The application-event extension's native half for a Linux desktop. The runtime itself delivers
 * the launch with its arguments and the URLs it is asked to open; what the desktop tells a program
 * besides is that its session started it at login (the session manager's autostart sets
 * DESKTOP_AUTOSTART_ID), which each new context reports once as an "invoke" with the reason
 * "login". A test hook: when GLIMT_APPEVENTS_POST names a file, each of its lines, "code" or
 * "code<TAB>level", is posted to each new context as a status event, in order. */
#include "player/extensions/NXE.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static NXEObject newCoreText(const char* text)
{
    NXEObject object = 0;
    NXENewObjectFromUTF8((uint32_t)strlen(text), (const uint8_t*)text, &object);
    return object;
}

static NXEObject isSupported(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    NXEObject object = 0;
    NXENewObjectFromBool(1, &object);
    return object;
}

static NXEObject version(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    return newCoreText("3.2.216");
}

static NXEObject implementation(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    return newCoreText("Linux");
}

static const NXENamedFunction s_coreFunctions[] = {
    { (const uint8_t*)"isSupported", 0, isSupported },
    { (const uint8_t*)"version", 0, version },
    { (const uint8_t*)"implementation", 0, implementation },
};

/* Posts the test hook's lines; a line longer than the buffer is cut there. */
static void postHookedEvents(NXEContext ctx)
{
    const char* path = getenv("GLIMT_APPEVENTS_POST");
    char line[4096];
    FILE* events;
    if (!path || !*path)
        return;
    events = fopen(path, "r");
    if (!events)
        return;
    while (fgets(line, sizeof line, events)) {
        char* tab;
        size_t length = strcspn(line, "\r\n");
        line[length] = 0;
        if (!length)
            continue;
        tab = strchr(line, '\t');
        if (tab)
            *tab++ = 0;
        NXEDispatchStatusEventAsync(ctx, (const uint8_t*)line, (const uint8_t*)(tab ? tab : ""));
    }
    fclose(events);
}

static void contextInitializer(void* extensionData, const uint8_t* contextType, NXEContext ctx,
    uint32_t* functionCount, const NXENamedFunction** functions)
{
    const char* autostart = getenv("DESKTOP_AUTOSTART_ID");
    *functionCount = sizeof s_coreFunctions / sizeof s_coreFunctions[0];
    *functions = s_coreFunctions;
    if (autostart && *autostart)
        NXEDispatchStatusEventAsync(ctx, (const uint8_t*)"invoke", (const uint8_t*)"{\"reason\":\"login\",\"args\":[]}");
    postHookedEvents(ctx);
}

static void contextFinalizer(NXEContext ctx)
{
}

void CoreExtInitializer(void** extensionData, NXEContextInitializer* contextInitializer_,
    NXEContextFinalizer* contextFinalizer_)
{
    *extensionData = 0;
    *contextInitializer_ = contextInitializer;
    *contextFinalizer_ = contextFinalizer;
}

void CoreExtFinalizer(void* extensionData)
{
}
