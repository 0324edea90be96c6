/* The haptic feedback extension's native half for a desktop without a haptic engine: it answers
 * the queries, gives every feedback generator its own identifier and otherwise does nothing.
 * In test mode (the environment variable GLIMT_VIBRATION_LOG names a file) each call is
 * appended to that file as one line: the function name, then its arguments. */
#include "player/extensions/NXE.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Generator identifiers are "fg" and a counter shared by every context of the process, so that
 * no two generators share one. */
static unsigned s_generatorCount = 0;

static NXEObject newText(const char* text)
{
    NXEObject object = 0;
    NXENewObjectFromUTF8((uint32_t)strlen(text), (const uint8_t*)text, &object);
    return object;
}

static NXEObject newFlag(uint32_t value)
{
    NXEObject object = 0;
    NXENewObjectFromBool(value, &object);
    return object;
}

/* One argument as the log writes it: text as it stands, numbers in their shortest form, an
 * array as "[n]" with its length, anything else "null". */
static void writeArgument(FILE* log, NXEObject argument)
{
    uint32_t length = 0;
    const uint8_t* text = 0;
    double number = 0;
    if (NXEGetObjectAsUTF8(argument, &length, &text) == NXE_OK) {
        fwrite(text, 1, length, log);
        return;
    }
    if (NXEGetObjectAsDouble(argument, &number) == NXE_OK) {
        fprintf(log, "%.17g", number);
        return;
    }
    if (NXEGetArrayLength(argument, &length) == NXE_OK) {
        fprintf(log, "[%u]", length);
        return;
    }
    fputs("null", log);
}

static void logCall(const char* function, uint32_t argc, NXEObject argv[])
{
    const char* path = getenv("GLIMT_VIBRATION_LOG");
    FILE* log;
    uint32_t i;
    if (!path || !*path)
        return;
    log = fopen(path, "a");
    if (!log)
        return;
    fputs(function, log);
    for (i = 0; i < argc; ++i) {
        fputc(' ', log);
        writeArgument(log, argv[i]);
    }
    fputc('\n', log);
    fclose(log);
}

static NXEObject isSupported(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    logCall("isSupported", argc, argv);
    return newFlag(1);
}

static NXEObject version(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    logCall("version", argc, argv);
    return newText("2.0.011");
}

static NXEObject implementation(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    logCall("implementation", argc, argv);
    return newText("Linux");
}

/* A desktop has neither a vibration motor nor a haptic engine. */
static NXEObject unable(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    logCall((const char*)data, argc, argv);
    return newFlag(0);
}

static NXEObject nothing(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    logCall((const char*)data, argc, argv);
    return 0;
}

static NXEObject createGenerator(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    char identifier[32];
    logCall("feedbackgenerator_create", argc, argv);
    snprintf(identifier, sizeof identifier, "fg%u", ++s_generatorCount);
    return newText(identifier);
}

static const NXENamedFunction s_functions[] = {
    { (const uint8_t*)"isSupported", 0, isSupported },
    { (const uint8_t*)"version", 0, version },
    { (const uint8_t*)"implementation", 0, implementation },
    { (const uint8_t*)"canVibrate", (void*)"canVibrate", unable },
    { (const uint8_t*)"vibrate", (void*)"vibrate", nothing },
    { (const uint8_t*)"cancel", (void*)"cancel", nothing },
    { (const uint8_t*)"canProvideFeedback", (void*)"canProvideFeedback", unable },
    { (const uint8_t*)"feedbackgenerator_create", 0, createGenerator },
    { (const uint8_t*)"feedbackgenerator_prepare", (void*)"feedbackgenerator_prepare", nothing },
    { (const uint8_t*)"feedbackgenerator_performFeedback", (void*)"feedbackgenerator_performFeedback", nothing },
};

static void contextInitializer(void* extensionData, const uint8_t* contextType, NXEContext ctx,
    uint32_t* functionCount, const NXENamedFunction** functions)
{
    *functionCount = sizeof s_functions / sizeof s_functions[0];
    *functions = s_functions;
}

static void contextFinalizer(NXEContext ctx)
{
}

void VibrationExtInitializer(void** extensionData, NXEContextInitializer* contextInitializer_,
    NXEContextFinalizer* contextFinalizer_)
{
    *extensionData = 0;
    *contextInitializer_ = contextInitializer;
    *contextFinalizer_ = contextFinalizer;
}

void VibrationExtFinalizer(void* extensionData)
{
}
