/*
 * Tests the extension registry, the contexts and the native function interface against a real
 * shared library and a fake script world. The fixture builds a bundle of extension packages in a
 * temporary folder, a registry loads them from there, and a context made from the registry calls
 * the library's functions with values of the fake world. Work meant for the main thread is queued
 * by the fixture and runs only when a test calls runPosted(). Counters inside the library show how
 * often its initializers and finalizers ran, and s_hook lets a test run its own code in the middle
 * of a native call.
 */
#include "player/extensions/NativeExtensions.h"
#include "player/extensions/tests/FakeScriptWorld.h"
#include "player/extensions/tests/TestDescriptor.h"
#include "shared/messages/PlayerErrors.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

using namespace player::extensions;
namespace fs = std::filesystem;

// The test extension calls back into the program through this hook, inside a call in progress.
static std::function<void(uint32_t, NXEObject*)> s_hook;
// C linkage and default visibility keep this name plain and exported, so a library loaded at run
// time can find it in the test program.
extern "C" __attribute__((visibility("default"))) void nxeTestHook(uint32_t argc, NXEObject argv[])
{
    // Calling an empty std::function would throw, here through the extension's native frames.
    if (s_hook)
        s_hook(argc, argv);
}

namespace {

// A counter of the test extension as loaded from the bundle.
int* exported(const ExtensionRegistry& registry, const char* name)
{
    ExtensionRecord* record = registry.find("test");
    // RTLD_NOLOAD gives a handle only if the library is already loaded. A fresh load would hide
    // the mistake of asking before registration; this way the answer is null.
    void* library = record ? dlopen(record->libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
    int* counter = library ? static_cast<int*>(dlsym(library, name)) : nullptr;
    // Gives back only the reference dlopen just took. The counter's address stays good as long as
    // something else, here the registry, keeps the library loaded.
    if (library)
        dlclose(library);
    return counter;
}

class Extensions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running side by side out of each other's folders.
        // Tests within one process use the same path in turn, which is why TearDown() removes it.
        root = fs::temp_directory_path() / ("glimt-extensions-" + std::to_string(getpid()));
        bundle = root + "/App.app";
        extensions = bundle + "/META-INF/QOR/extensions";
        fs::create_directories(extensions);
    }
    void TearDown() override
    {
        // The hook is static and captures locals of the test that set it, which are gone by now;
        // left in place, it would reach the next test with dangling references.
        s_hook = nullptr;
        fs::remove_all(root);
    }

    // A package with the test library (or the file given), a descriptor for it and (unless
    // told otherwise) a library movie beside the library.
    std::string package(const std::string& id, const std::string& initializer = "TestExtInitializer",
        const std::string& platform = nativePlatformName(), const char* library = GLIMT_TEST_EXTENSION,
        bool withMovie = true)
    {
        std::string directory = extensions + "/" + id;
        fs::create_directories(directory + "/META-INF/NXE/" + platform);
        // The descriptor names TestExtension.so even when no library is copied, which is how a
        // package with a missing library is made.
        std::string descriptor = replaced(replaced(replaced(kDescriptor, "PLATFORM", platform), "LIBRARY", "TestExtension.so"),
            "INITIALIZER", initializer);
        // The temporary stream is closed at the end of the statement, so the file is complete
        // before anything reads it.
        std::ofstream(directory + "/META-INF/NXE/extension.xml") << descriptor;
        // A real copy, because a link would lead out of the bundle and be refused.
        if (library)
            fs::copy_file(library, directory + "/META-INF/NXE/" + platform + "/TestExtension.so");
        // These few bytes are enough: registration accepts a package whose movie holds nothing
        // more.
        if (withMovie)
            std::ofstream(directory + "/META-INF/NXE/" + platform + "/library.zkt") << "ZTK";
        return directory;
    }

    ExtensionRegistry registry(bool hideSymbols = false)
    {
        // Tasks are only collected, so a test decides when the main thread gets its turn. The
        // callback holds the fixture's address, so the registry must not outlive the fixture.
        return ExtensionRegistry(bundle, hideSymbols, [this](std::function<void()> task) { posted.push_back(std::move(task)); });
    }
    void runPosted()
    {
        // The list is moved out first, so a task may post another without disturbing the loop; the
        // new one waits for the next runPosted(). A moved-from vector has no guaranteed content,
        // hence the clear().
        auto tasks = std::move(posted);
        posted.clear();
        for (auto& task : tasks)
            task();
    }

    std::string root, bundle, extensions;
    std::vector<std::function<void()>> posted;
};

} // namespace

TEST(ExtensionDescriptor, PlatformChoice)
{
    std::string error;
    // Each platform's library is numbered by position, so the result shows which of several equal
    // names was chosen.
    auto entries = [&](std::vector<std::string> names) {
        std::string xml = "<extension xmlns='urn:e'><id>x</id><platforms>";
        for (size_t i = 0; i < names.size(); ++i)
            xml += "<platform name='" + names[i] + "'><nativeLibrary>lib" + std::to_string(i) + "</nativeLibrary></platform>";
        return *parseExtensionDescriptor(xml + "</platforms></extension>", error);
    };
    std::string native = nativePlatformName();
    struct Case {
        std::vector<std::string> names;
        const char* chosen; // null: none
    };
    // The native name wins wherever it stands. Without it the last "default" is taken: of default,
    // iPhone-ARM, default that is lib2, not lib0. A list with neither gives no platform.
    const Case cases[] = {
        { { "default", native, "default" }, "lib1" },
        { { native, "default" }, "lib0" },
        { { "default", "iPhone-ARM", "default" }, "lib2" },
        { { "iPhone-ARM" }, nullptr },
        { {}, nullptr },
    };
    for (const Case& c : cases) {
        ExtensionDescriptor descriptor = entries(c.names);
        const ExtensionPlatform* chosen = choosePlatform(descriptor);
        if (!c.chosen)
            EXPECT_EQ(chosen, nullptr);
        else
            EXPECT_EQ(chosen ? chosen->nativeLibrary : "", c.chosen);
    }
    std::optional<ExtensionDescriptor> full = parseExtensionDescriptor(
        replaced(replaced(replaced(kDescriptor, "PLATFORM", "default"), "LIBRARY", "a.so"), "INITIALIZER", "Init"), error);
    ASSERT_TRUE(full) << error;
    EXPECT_EQ(full->namespaceURI, "http://ns.korva.com/qor/extension/3.1");
    EXPECT_EQ(full->extensionId, "com.example.test");
    EXPECT_EQ(full->versionNumber, "1.0.0");
    ASSERT_EQ(full->platforms.size(), 1u);
    EXPECT_TRUE(full->platforms[0].appDeployed);
    EXPECT_EQ(full->platforms[0].initializerName, "Init");
    EXPECT_EQ(full->platforms[0].finalizerName, "TestExtFinalizer");
    // The closing tags do not match; such a document gives no descriptor at all rather than a
    // partial one.
    EXPECT_FALSE(parseExtensionDescriptor("<extension><id>x</extension>", error));
}

TEST_F(Extensions, RegistrationRefusesWhatCannotBeLoadedWithAClearMessage)
{
    package("good");
    package("noinit", "MissingInitializer");
    package("otherplatform", "TestExtInitializer", "iPhone-ARM");
    package("nolibrary", "TestExtInitializer", nativePlatformName(), nullptr);
    // Plain text takes the library's place, so the file is found and the failure comes from
    // loading it.
    std::string notCode = package("notcode", "TestExtInitializer", nativePlatformName(), nullptr);
    std::ofstream(notCode + "/META-INF/NXE/" + nativePlatformName() + "/TestExtension.so") << "not a library";
    // A library linked from outside the bundle is not loaded.
    std::string outside = package("outside", "TestExtInitializer", nativePlatformName(), nullptr);
    // The link itself lies inside the bundle and only its target is outside, so comparing the
    // unresolved path would not be enough to refuse it.
    fs::create_symlink(GLIMT_TEST_EXTENSION, outside + "/META-INF/NXE/" + nativePlatformName() + "/TestExtension.so");
    fs::create_directories(extensions + "/nodescriptor");
    std::string malformed = package("malformed");
    // Opening the stream truncates the valid descriptor that package() has just written.
    std::ofstream(malformed + "/META-INF/NXE/extension.xml") << "<extension><platforms>";
    // Without its library movie the extension's native half is not loaded either.
    package("nomovie", "TestExtInitializer", nativePlatformName(), GLIMT_TEST_EXTENSION, false);
    // A folder with the movie's name must not count as the movie, so a mere test for existence
    // would let this package through.
    fs::create_directories(package("moviefolder", "TestExtInitializer", nativePlatformName(), GLIMT_TEST_EXTENSION, false)
        + "/META-INF/NXE/" + nativePlatformName() + "/library.zkt");

    ExtensionRegistry extensions = registry();
    // Twelve ids are asked for and "good" is the only one to succeed, which leaves eleven messages
    // in the order of the ids. One failure does not stop those after it. The local registry hides
    // the fixture's path of the same name, hence this->extensions.
    std::vector<std::string> errors = extensions.registerExtensions({ "good", "noinit", "otherplatform", "nolibrary",
        "notcode", "outside", "nodescriptor", "malformed", "nomovie", "moviefolder", "absent", "../escape" },
        this->extensions);
    struct Expected {
        const char* id;
        const char* message;
    };
    const Expected expected[] = {
        { "noinit", "has no initializer \"MissingInitializer\"" },
        { "otherplatform", "has no \"" },
        { "nolibrary", "does not exist" },
        { "notcode", "cannot be loaded" },
        { "outside", "lies outside the application bundle" },
        { "nodescriptor", "no descriptor" },
        { "malformed", "extension.xml: line 1" },
        { "nomovie", "no library movie" },
        { "moviefolder", "no library movie" },
        { "absent", "no package folder" },
        { "../escape", "not a valid extension id" },
    };
    // Must stop the test on a mismatch, since the loop uses the index of one list in the other.
    ASSERT_EQ(errors.size(), std::size(expected));
    for (size_t i = 0; i < errors.size(); ++i) {
        // rfind() with position 0 can match only at the start, so this checks the prefix
        // "extension <id>: ".
        EXPECT_EQ(errors[i].rfind(std::string("extension ") + expected[i].id + ": ", 0), 0u) << errors[i];
        EXPECT_NE(errors[i].find(expected[i].message), std::string::npos) << errors[i];
    }
    ASSERT_NE(extensions.find("good"), nullptr);
    // A refused extension leaves no record behind.
    EXPECT_EQ(extensions.find("noinit"), nullptr);
    EXPECT_EQ(extensions.find(""), nullptr);
    std::string error;
    EXPECT_FALSE(extensions.registerExtension("good", this->extensions + "/good", error));
    // The single registration gives the bare reason; the prefix with the id is found only in the
    // messages of registerExtensions().
    EXPECT_EQ(error, "already registered");

    // Hidden symbols: the initializer is bound as "<id>_<name>".
    package("com_example_test");
    ExtensionRegistry hidden = registry(true);
    EXPECT_TRUE(hidden.registerExtension("com_example_test", this->extensions + "/com_example_test", error)) << error;
    // The same package registered above without hidden symbols; here the prefixed initializer is
    // looked for and the library does not have it.
    EXPECT_FALSE(hidden.registerExtension("good", this->extensions + "/good", error));
    EXPECT_NE(error.find("\"good_TestExtInitializer\""), std::string::npos) << error;
}

TEST_F(Extensions, ContextsCallTheExtensionsFunctions)
{
    package("test");
    ExtensionRegistry extensions = registry();
    std::string error;
    ASSERT_TRUE(extensions.registerExtension("test", this->extensions + "/test", error)) << error;
    // Declared before the contexts, so it is destroyed after them and their reference to it stays
    // valid.
    FakeScriptWorld world;
    int* initialized = exported(extensions, "testExtensionInitialized");
    int* contextsFinalized = exported(extensions, "testContextsFinalized");
    ASSERT_TRUE(initialized && contextsFinalized);
    // The counters live in the library and are compared with a starting value, so the test does
    // not depend on their being zero.
    int initializedBefore = *initialized;

    EXPECT_EQ(ExtensionContext::create(extensions, world, "unknown", "", nullptr), nullptr);
    // Only the address matters: it is handed to the context and must come back with the status
    // event.
    int scriptObject = 0;
    std::unique_ptr<ExtensionContext> context = ExtensionContext::create(extensions, world, "test", "main", &scriptObject);
    ASSERT_TRUE(context);
    std::unique_ptr<ExtensionContext> empty = ExtensionContext::create(extensions, world, "test", "empty", nullptr);
    EXPECT_EQ(*initialized, initializedBefore + 1); // once per extension
    EXPECT_EQ(empty->functionCount(), 0u);

    // number(2.0) folds into an integer immediate, so both arguments can be read as int32.
    ExtensionContext::CallResult sum = context->call("add", { world.newInteger(40), world.number(2.0) });
    EXPECT_EQ(sum.errorNumber, 0);
    EXPECT_EQ(world.integerOf(sum.value), 42);
    ExtensionContext::CallResult echoed = context->call("echo", { world.string("h\xC3\xA9llo") });
    EXPECT_EQ(world.stringOf(echoed.value), "h\xC3\xA9llo back");
    EXPECT_EQ(world.integerOf(context->call("twice", {}).value), 1); // the first registration wins
    // Arguments the function cannot read give null back.
    EXPECT_EQ(context->call("add", { world.string("x"), world.newInteger(1) }).value, world.nullValue());
    ExtensionContext::CallResult missing = context->call("nothing", {});
    EXPECT_EQ(missing.errorNumber, player::kExtensionFunctionNotFoundError);
    EXPECT_EQ(missing.errorArgument, "nothing");

    // A handle kept from an earlier call is dead: returning it is error 3502.
    context->call("keep", { world.string("kept") });
    EXPECT_EQ(context->call("stale", {}).errorNumber, player::kExtensionInvalidReturnError);

    // Bitmaps: filled through the descriptor; one left acquired is released and reported.
    ScriptValue bitmap = world.bitmap(3, 2, true);
    // The bitmap is stored bottom-up, so its first row starts at offset 3 and the next one lies
    // before it. Filling all six pixels correctly means following the negative stride.
    EXPECT_EQ(context->call("fill", { bitmap }).errorNumber, 0);
    EXPECT_EQ(world.entry(bitmap).pixels, std::vector<uint32_t>(6, 0xFF336699u));
    EXPECT_EQ(context->call("leak", { bitmap }).errorNumber, player::kExtensionAcquisitionsOpenError);
    // The context itself released what the function left locked.
    EXPECT_EQ(world.entry(bitmap).locks, 0);
    EXPECT_EQ(context->call("fill", { bitmap }).errorNumber, 0); // it can be acquired again

    // Byte arrays stay acquired after a call that leaves one open.
    ScriptValue bytes = world.byteArray({ 1, 2, 3, 250 });
    // 1 + 2 + 3 + 250 = 256, a sum that would not fit in a single byte.
    EXPECT_EQ(world.integerOf(context->call("sumBytes", { bytes }).value), 256);
    EXPECT_EQ(context->call("keepBytes", { bytes }).errorNumber, player::kExtensionAcquisitionsOpenError);
    EXPECT_EQ(context->call("sumBytes", { bytes }).value, world.nullValue()); // already acquired: refused
    // This array is new and empty; the error comes from the one that keepBytes left open, not from
    // this one.
    EXPECT_EQ(context->call("sumBytes", { world.byteArray({}) }).errorNumber, player::kExtensionAcquisitionsOpenError);

    // Another thread is the wrong thread, except for status events, which reach the script
    // object on the main thread. (The byte array kept above is still acquired: every call ends
    // with error 3503 until it is released.)
    EXPECT_EQ(context->call("background", { world.newInteger(5) }).errorNumber, player::kExtensionAcquisitionsOpenError);
    EXPECT_EQ(*exported(extensions, "backgroundResult"), NXE_WRONG_THREAD);
    // The event is still waiting in the fixture's queue; nothing reaches the script before
    // runPosted().
    EXPECT_TRUE(world.statuses.empty());
    runPosted();
    ASSERT_EQ(world.statuses.size(), 1u);
    EXPECT_EQ(world.statuses[0].object, &scriptObject);
    EXPECT_EQ(world.statuses[0].code, "background");
    EXPECT_EQ(world.statuses[0].level, "status");

    // A status posted before dispose is not delivered after it; dispose runs the finalizer once.
    std::unique_ptr<ExtensionContext> other = ExtensionContext::create(extensions, world, "test", "main", nullptr);
    // Also queues a status event, which is left there on purpose until after dispose().
    EXPECT_EQ(other->call("status", {}).value, world.newBoolean(true));
    int finalizedBefore = *contextsFinalized;
    other->dispose();
    other->dispose();
    EXPECT_EQ(*contextsFinalized, finalizedBefore + 1);
    // The queued task still runs, though its context is disposed, and must end without an event:
    // the count stays at the one from before.
    runPosted();
    EXPECT_EQ(world.statuses.size(), 1u);
    EXPECT_EQ(other->call("add", {}).errorNumber, player::kExtensionContextDisposedError);
    NXEContext gone = other->nativeContext();
    // The handle of a disposed context is refused with a result code, as the null handle below is.
    EXPECT_EQ(NXEDispatchStatusEventAsync(gone, (const uint8_t*)"late", (const uint8_t*)"x"), NXE_INVALID_ARGUMENT);
    EXPECT_EQ(NXEDispatchStatusEventAsync(nullptr, (const uint8_t*)"x", (const uint8_t*)"x"), NXE_INVALID_ARGUMENT);
    other.reset();
    // Destroying a disposed context does not run its finalizer a second time.
    EXPECT_EQ(*contextsFinalized, finalizedBefore + 1);
}

TEST_F(Extensions, FinalizersRunAtExitForInitializedExtensionsOnly)
{
    package("test");
    ExtensionRegistry extensions = registry();
    std::string error;
    ASSERT_TRUE(extensions.registerExtension("test", this->extensions + "/test", error)) << error;
    int* finalized = exported(extensions, "testExtensionFinalized");
    ASSERT_TRUE(finalized);
    int before = *finalized;
    extensions.finalizeAll(); // never initialized: no finalizer
    EXPECT_EQ(*finalized, before);

    FakeScriptWorld world;
    // Creating a context is what initializes the extension, and so makes its finalizer due.
    std::unique_ptr<ExtensionContext> context = ExtensionContext::create(extensions, world, "test", "main", nullptr);
    ASSERT_TRUE(context);
    context->dispose();
    extensions.finalizeAll();
    extensions.finalizeAll();
    // Two calls after initialization, but the finalizer ran once.
    EXPECT_EQ(*finalized, before + 1);

    // An extension forgotten (its library movie did not load) is found no more.
    context.reset();
    // Comes after the last context is gone and the counter was last read, as that pointer leads
    // into the library.
    extensions.unregister("test");
    EXPECT_EQ(extensions.find("test"), nullptr);
    extensions.finalizeAll();
}

TEST_F(Extensions, FunctionInterfaceResults)
{
    // Outside a call every function answers "wrong thread".
    int32_t integer = 0;
    NXEObject object = 0;
    // 1 | 8 is the integer 1 in the fake world's encoding, a well-formed value, so the refusal is
    // due to the missing call and not to the handle.
    EXPECT_EQ(NXEGetObjectAsInt32(1 | 8, &integer), NXE_WRONG_THREAD);
    EXPECT_EQ(NXENewObjectFromBool(1, &object), NXE_WRONG_THREAD);

    package("test");
    ExtensionRegistry extensions = registry();
    std::string error;
    ASSERT_TRUE(extensions.registerExtension("test", this->extensions + "/test", error)) << error;
    FakeScriptWorld world;
    std::unique_ptr<ExtensionContext> context = ExtensionContext::create(extensions, world, "test", "main", nullptr);
    ASSERT_TRUE(context);

    // 3.0 becomes an integer immediate, while 3.5 and 2^31 stay number entries; the int32 checks
    // below rest on this difference.
    ScriptValue three = world.number(3.0), threeHalf = world.number(3.5), big = world.number(2147483648.0);
    ScriptValue text = world.string("text"), point = world.construct("Point", {}).value;
    ScriptValue sealed = world.construct("Sealed", {}).value;
    ScriptValue list = world.array({ world.newInteger(1) });
    ScriptValue vector = world.array({ world.newInteger(1) }, FakeScriptWorld::Entry::Shape::Vector);
    ScriptValue fixed = world.array({}, FakeScriptWorld::Entry::Shape::Vector, true);
    ScriptValue bitmap = world.bitmap(2, 2);
    // Collected as text during the native call and reported once it has returned.
    std::vector<std::string> failures;
    s_hook = [&](uint32_t argc, NXEObject* argv) {
        // Takes result codes only. Other conditions are turned into NXE_OK or NXE_SCRIPT_ERROR
        // first, so one helper serves all the checks.
        auto expect = [&](const char* what, NXEResult got, NXEResult wanted) {
            if (got != wanted)
                failures.push_back(std::string(what) + ": " + std::to_string(got) + " not " + std::to_string(wanted));
        };
        int32_t i = 0;
        // Starts at 1 so that the 0 written by the failed conversion below can be noticed.
        double d = 1;
        uint32_t b = 7, length = 0;
        const uint8_t* utf8 = nullptr;
        NXEObject out = 0, thrown = 0;
        // argv: three, threeHalf, big, text, point, list, vector, fixed, bitmap, true, sealed
        expect("int32 of 3.0", NXEGetObjectAsInt32(argv[0], &i), NXE_OK);
        expect("int32 is 3", i == 3 ? NXE_OK : NXE_SCRIPT_ERROR, NXE_OK);
        expect("int32 of 3.5", NXEGetObjectAsInt32(argv[1], &i), NXE_TYPE_MISMATCH);
        // One above the largest int32: refused, not wrapped or clamped.
        expect("int32 of 2^31", NXEGetObjectAsInt32(argv[2], &i), NXE_TYPE_MISMATCH);
        expect("int32 of a string", NXEGetObjectAsInt32(argv[3], &i), NXE_TYPE_MISMATCH);
        expect("int32 without out", NXEGetObjectAsInt32(argv[0], nullptr), NXE_INVALID_ARGUMENT);
        // The low three bits are 0, the tag of an entry, but the index is 0xABC0 >> 3 = 5496, far
        // beyond the entries this world has.
        expect("int32 of a forged handle", NXEGetObjectAsInt32(0xABC0, &i), NXE_INVALID_OBJECT);
        expect("double of true", NXEGetObjectAsDouble(argv[9], &d), NXE_TYPE_MISMATCH);
        expect("double written 0", d == 0 ? NXE_OK : NXE_SCRIPT_ERROR, NXE_OK);
        expect("bool of true", NXEGetObjectAsBool(argv[9], &b), NXE_OK);
        expect("bool of a number", NXEGetObjectAsBool(argv[0], &b), NXE_TYPE_MISMATCH);
        expect("utf8 of a number", NXEGetObjectAsUTF8(argv[0], &length, &utf8), NXE_TYPE_MISMATCH);
        expect("utf8 of text", NXEGetObjectAsUTF8(argv[3], &length, &utf8), NXE_OK);
        expect("utf8 is text", length == 4 && std::string((const char*)utf8) == "text" ? NXE_OK : NXE_SCRIPT_ERROR, NXE_OK);
        // The length given is 10, but the text ends after four bytes, so reading must stop at the
        // terminating zero.
        expect("from utf8 cut at its zero", NXENewObjectFromUTF8(10, (const uint8_t*)"abcd", &out), NXE_OK);
        // Handles carry the same bits as the world's values, so the world can read them directly.
        expect("is abcd", world.stringOf(out) == "abcd" ? NXE_OK : NXE_SCRIPT_ERROR, NXE_OK);
        expect("from utf8 of length 0", NXENewObjectFromUTF8(0, (const uint8_t*)"", &out), NXE_OK);
        expect("is empty", world.stringOf(out).empty() ? NXE_OK : NXE_SCRIPT_ERROR, NXE_OK);
        // Handle 0 is treated as null here, hence a type mismatch and not an invalid object.
        expect("property of null", NXEGetObjectProperty(0, (const uint8_t*)"x", &out, &thrown), NXE_TYPE_MISMATCH);
        expect("property", NXEGetObjectProperty(argv[4], (const uint8_t*)"name", &out, &thrown), NXE_OK);
        expect("missing property of a sealed object", NXEGetObjectProperty(argv[10], (const uint8_t*)"y", &out, &thrown),
            NXE_NO_SUCH_NAME);
        expect("thrown handle", world.kindOf(thrown) == ValueKind::Object ? NXE_OK : NXE_SCRIPT_ERROR, NXE_OK);
        // The last argument is null: a caller that does not want the exception may leave it out
        // and still gets the result code.
        expect("set read-only", NXESetObjectProperty(argv[4], (const uint8_t*)"name", argv[0], nullptr), NXE_READ_ONLY);
        expect("set on sealed", NXESetObjectProperty(argv[10], (const uint8_t*)"y", argv[0], nullptr), NXE_NO_SUCH_NAME);
        expect("set", NXESetObjectProperty(argv[4], (const uint8_t*)"y", argv[3], &thrown), NXE_OK);
        // One argument is passed, so the new object takes argv[0], the integer 3, as its x.
        expect("new Point", NXENewObject((const uint8_t*)"Point", 1, argv, &out, &thrown), NXE_OK);
        expect("new of a missing class", NXENewObject((const uint8_t*)"Missing", 0, nullptr, &out, &thrown), NXE_NO_SUCH_NAME);
        expect("array length", NXEGetArrayLength(argv[5], &length), NXE_OK);
        expect("length of a string", NXEGetArrayLength(argv[3], &length), NXE_TYPE_MISMATCH);
        // The array has one element. Index 5 reads as undefined there, while the same index in the
        // vector is an error.
        expect("array element beyond", NXEGetArrayElementAt(argv[5], 5, &out), NXE_OK);
        expect("is undefined", world.kindOf(out) == ValueKind::Undefined ? NXE_OK : NXE_SCRIPT_ERROR, NXE_OK);
        expect("vector element beyond", NXEGetArrayElementAt(argv[6], 5, &out), NXE_INVALID_ARGUMENT);
        expect("fixed vector length", NXESetArrayLength(argv[7], 3), NXE_READ_ONLY);
        expect("set element", NXESetArrayElementAt(argv[5], 0, argv[3]), NXE_OK);
        NXEBitmapData2 descriptor {};
        expect("acquire", NXEAcquireBitmapData2(argv[8], &descriptor), NXE_OK);
        expect("acquire twice", NXEAcquireBitmapData2(argv[8], &descriptor), NXE_ILLEGAL_STATE);
        // While the bitmap is held, unrelated objects are out of reach too: the point and the
        // array are both refused until the release.
        expect("property while acquired", NXEGetObjectProperty(argv[4], (const uint8_t*)"x", &out, nullptr), NXE_ILLEGAL_STATE);
        expect("array while acquired", NXEGetArrayLength(argv[5], &length), NXE_ILLEGAL_STATE);
        expect("release", NXEReleaseBitmapData(argv[8]), NXE_OK);
        expect("release again", NXEReleaseBitmapData(argv[8]), NXE_ILLEGAL_STATE);
        expect("bitmap of a string", NXEAcquireBitmapData2(argv[3], &descriptor), NXE_TYPE_MISMATCH);
        // The missing descriptor is noticed before the object's type; with a descriptor, the same
        // point gives a type mismatch.
        expect("byte array of a point", NXEAcquireByteArray(argv[4], nullptr), NXE_INVALID_ARGUMENT);
        NXEByteArray bytes {};
        expect("byte array of a point", NXEAcquireByteArray(argv[4], &bytes), NXE_TYPE_MISMATCH);
        expect("release unacquired bytes", NXEReleaseByteArray(argv[4]), NXE_ILLEGAL_STATE);
    };
    ExtensionContext::CallResult result = context->call("hook",
        { three, threeHalf, big, text, point, list, vector, fixed, bitmap, world.newBoolean(true), sealed });
    // Also shows that the hook left nothing acquired, since an open acquisition would end the call
    // with an error.
    EXPECT_EQ(result.errorNumber, 0);
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    // The hook's changes are read back from the world itself, so the set calls are known to have
    // had their effect and not just answered NXE_OK.
    EXPECT_EQ(world.entry(point).properties["y"], text);
    EXPECT_EQ(world.entry(list).elements[0], text);
    EXPECT_EQ(world.entry(bitmap).locks, 0);
}
