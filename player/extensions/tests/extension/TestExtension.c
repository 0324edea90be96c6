/* The test extension: functions that exercise the NXE interface the way an extension's native
 * code does, and counters the tests read through the library's exports. */
#include "player/extensions/NXE.h"

#include <pthread.h>
#include <string.h>

/* Native functions that script calls by name, each driving one part of the NXE interface and
   handing back a result handle, or 0 when it has none. TestExtInitializer supplies the data
   pointer and the two context callbacks; contextInitializer then offers the functions table for a
   context. The data pointer in a table row selects a variant of a shared function. The plain int
   globals are readable from outside the library, while the static ones carry state from one call
   to the next. */
int testExtensionInitialized = 0;
int testExtensionFinalized = 0;
int testContextsFinalized = 0;
/* The status code the interface returned on the other thread, not the number read; it stays -1
   until that thread has run. */
int backgroundResult = -1;
static NXEObject storedHandle = 0;
/* Only the address matters: it is the token handed out at initialization and compared in
   contextInitializer. */
static int extensionData = 42;

static NXEObject add(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    int32_t a = 0, b = 0;
    NXEObject sum = 0;
    /* The count is tested first, so a short call never reads argv[1]. An argument that does not
       convert gives 0 instead of a sum. */
    if (argc < 2 || NXEGetObjectAsInt32(argv[0], &a) != NXE_OK || NXEGetObjectAsInt32(argv[1], &b) != NXE_OK)
        return 0;
    NXENewObjectFromInt32(a + b, &sum);
    return sum;
}

/* The text with " back" after it. */
static NXEObject echo(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    uint32_t length = 0;
    const uint8_t* text = 0;
    char buffer[256];
    NXEObject result = 0;
    /* The limit of 200 leaves room in the 256-byte buffer for the suffix: at most 200 + 6 = 206
       bytes are written. */
    if (argc < 1 || NXEGetObjectAsUTF8(argv[0], &length, &text) != NXE_OK || length > 200)
        return 0;
    memcpy(buffer, text, length);
    /* Six bytes are the five characters of the suffix and its terminating zero, which the strlen
       below relies on. */
    memcpy(buffer + length, " back", 6);
    NXENewObjectFromUTF8((uint32_t)strlen(buffer), (const uint8_t*)buffer, &result);
    return result;
}

static NXEObject first(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    NXEObject result = 0;
    NXENewObjectFromInt32(1, &result);
    return result;
}

static NXEObject second(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    NXEObject result = 0;
    NXENewObjectFromInt32(2, &result);
    return result;
}

/* Fills the bitmap with one colour; "leak" leaves it acquired. */
static NXEObject fill(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    NXEBitmapData2 bitmap;
    uint32_t x, y;
    if (argc < 1 || NXEAcquireBitmapData2(argv[0], &bitmap) != NXE_OK)
        return 0;
    /* Rows are lineStride32 pixels apart, which may be more than the width, so the index steps by
       the stride and the inner loop stops at the width. */
    for (y = 0; y < bitmap.height; ++y)
        for (x = 0; x < bitmap.width; ++x)
            bitmap.bits32[y * bitmap.lineStride32 + x] = 0xFF336699u;
    if (data == 0)
        NXEReleaseBitmapData(argv[0]);
    return 0;
}

/* The sum of the bytes; "keepBytes" leaves the array acquired. */
static NXEObject sumBytes(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    NXEByteArray bytes;
    uint32_t i, sum = 0;
    NXEObject result = 0;
    if (argc < 1 || NXEAcquireByteArray(argv[0], &bytes) != NXE_OK)
        return 0;
    for (i = 0; i < bytes.length; ++i)
        sum += bytes.bytes[i];
    /* A null data pointer is the plain variant, which gives the array back before any other
       interface call is made. */
    if (data == 0)
        NXEReleaseByteArray(argv[0]);
    NXENewObjectFromInt32((int32_t)sum, &result);
    return result;
}

/* Keeps its argument's handle; "stale" returns the handle kept by an earlier call. */
static NXEObject keep(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    if (argc > 0)
        storedHandle = argv[0];
    return 0;
}

static NXEObject stale(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    /* This is 0 until a call with an argument has set it. */
    return storedHandle;
}

static NXEObject status(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    NXEObject result = 0;
    /* The Boolean tells whether the event was accepted for dispatch, not whether a listener
       received it. */
    NXENewObjectFromBool(NXEDispatchStatusEventAsync(ctx, (const uint8_t*)"ready", (const uint8_t*)"info") == NXE_OK,
        &result);
    return result;
}

struct Background {
    NXEContext ctx;
    NXEObject value;
};

static void* backgroundWork(void* argument)
{
    struct Background* work = (struct Background*)argument;
    int32_t value = 0;
    /* The status is stored, not checked, so that a refusal can be read after the call; the event
       below is sent either way. */
    backgroundResult = NXEGetObjectAsInt32(work->value, &value);
    NXEDispatchStatusEventAsync(work->ctx, (const uint8_t*)"background", (const uint8_t*)"status");
    return 0;
}

/* Calls the interface from another thread: wrong thread, except the status event. */
static NXEObject background(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    pthread_t thread;
    struct Background work;
    work.ctx = ctx;
    work.value = argc > 0 ? argv[0] : 0;
    /* The join is needed because work lives on this stack frame, and it also means
       backgroundResult is set before the call returns. If no thread starts, the previous result
       stays. */
    if (pthread_create(&thread, 0, backgroundWork, &work) == 0)
        pthread_join(thread, 0);
    return 0;
}

static NXEObject property(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    NXEObject value = 0, thrown = 0;
    if (argc < 1 || NXEGetObjectProperty(argv[0], (const uint8_t*)"name", &value, &thrown) != NXE_OK)
        return 0;
    return value;
}

/* Runs the test program's own checks inside a call (the program exports the hook). */
extern void nxeTestHook(uint32_t argc, NXEObject argv[]);

static NXEObject hook(NXEContext ctx, void* data, uint32_t argc, NXEObject argv[])
{
    nxeTestHook(argc, argv);
    return 0;
}

/* "twice" is listed two times on purpose of telling the entries apart: the call yields 1 or 2
   depending on which one was picked. "leak" and "keepBytes" reuse fill and sumBytes with a
   non-null data pointer, which makes them skip the release. */
static const NXENamedFunction functions[] = {
    { (const uint8_t*)"hook", 0, hook },
    { (const uint8_t*)"add", 0, add },
    { (const uint8_t*)"echo", 0, echo },
    { (const uint8_t*)"twice", 0, first },
    { (const uint8_t*)"twice", 0, second },
    { (const uint8_t*)"fill", 0, fill },
    { (const uint8_t*)"leak", (void*)1, fill },
    { (const uint8_t*)"sumBytes", 0, sumBytes },
    { (const uint8_t*)"keepBytes", (void*)1, sumBytes },
    { (const uint8_t*)"keep", 0, keep },
    { (const uint8_t*)"stale", 0, stale },
    { (const uint8_t*)"status", 0, status },
    { (const uint8_t*)"background", 0, background },
    { (const uint8_t*)"property", 0, property },
};

/* Offers the table only if the pointer set by TestExtInitializer came back unchanged. Otherwise
   count and list are left untouched, so the caller's own starting values stand. */
static void contextInitializer(void* data, const uint8_t* type, NXEContext ctx, uint32_t* count,
    const NXENamedFunction** list)
{
    /* A context of type "empty" offers nothing. */
    if (data != &extensionData || strcmp((const char*)type, "empty") == 0)
        return;
    *count = sizeof functions / sizeof functions[0];
    *list = functions;
}

static void contextFinalizer(NXEContext ctx)
{
    ++testContextsFinalized;
}

void TestExtInitializer(void** data, NXEContextInitializer* initializer, NXEContextFinalizer* finalizer)
{
    ++testExtensionInitialized;
    *data = &extensionData;
    *initializer = contextInitializer;
    *finalizer = contextFinalizer;
}

void TestExtFinalizer(void* data)
{
    ++testExtensionFinalized;
}

/* The same entry points under their hidden names. */
void com_example_test_TestExtInitializer(void** data, NXEContextInitializer* initializer,
    NXEContextFinalizer* finalizer)
{
    /* Forwarding keeps one set of counters and the same data pointer, which contextInitializer
       insists on, whichever name was used. */
    TestExtInitializer(data, initializer, finalizer);
}
