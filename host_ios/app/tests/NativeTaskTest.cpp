/*
 * Runs CTTask against a handler inside the test's own process: the handler claims one launch path,
 * and its run function plays the program over the three descriptors it is handed. What it writes
 * comes back through TaskPipe ends, so the tests compare bytes and exit status with what was set
 * on the task. Handlers go into a registry shared between tasks, which is given the address of a
 * local object, so each has to be unregistered before that object goes.
 */
#include "host_ios/app/CTTask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

using namespace hostios;

namespace {

// Writes its working folder and each argument, each ended by a zero byte, to standard output;
// standard input's bytes to standard error; exits with the argument count.
struct EchoHandler : NativeExtensionTaskHandler {
    EchoHandler()
    {
        matches = [](NativeExtensionTaskHandler*, const char* path) { return int(std::strcmp(path, "/bin/echo-args") == 0); };
        run = [](NativeExtensionTaskHandler*, const char* directory, const int descriptors[3], uint32_t argc,
                  const char* const* argv) -> int32_t {
            auto put = [&](int descriptor, const char* text, size_t length) {
                // A write may take fewer bytes than asked, so the loop moves on by what was taken
                // until nothing is left.
                while (length) {
                    ssize_t written = write(descriptor, text, length);
                    if (written <= 0)
                        return;
                    text += written;
                    length -= size_t(written);
                }
            };
            // The extra byte sends the string's own terminator, which keeps the boundaries: an
            // empty argument still arrives as a lone zero byte.
            put(descriptors[1], directory, std::strlen(directory) + 1);
            for (uint32_t i = 0; i < argc; ++i)
                put(descriptors[1], argv[i], std::strlen(argv[i]) + 1);
            char buffer[64];
            ssize_t count = 0;
            // A negative descriptor means there is no standard input to echo. Otherwise this goes
            // on until read reports the end, which comes only once the writing side is closed.
            while (descriptors[0] >= 0 && (count = read(descriptors[0], buffer, sizeof buffer)) > 0)
                put(descriptors[2], buffer, size_t(count));
            return int32_t(argc);
        };
    }
};

// Collects bytes until the end of the stream or a read error, so it blocks for as long as a write
// end of the pipe stays open.
std::string readAll(int descriptor)
{
    std::string bytes;
    char buffer[256];
    ssize_t count = 0;
    while ((count = read(descriptor, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, size_t(count));
    return bytes;
}

} // namespace

TEST(NativeTask, ArgumentsReachTheHandlerUnchanged)
{
    EchoHandler handler;
    registerTaskHandler(&handler);
    // The quotes, variables, backquotes and wildcards would change if a shell or a joined command
    // line came between; here they must arrive byte for byte.
    const std::vector<std::string> cases[] = {
        {},
        { "plain" },
        { "with spaces", "  leading and trailing  ", "" },
        { "\"double quoted\"", "'single quoted'", "it's", "a \"mixed\" 'one'" },
        { "$HOME", "`id`", "; rm -rf /", "a|b", "*", "back\\slash", "tab\there", "new\nline", "\xC3\xA9t\xC3\xA9" },
    };
    for (const std::vector<std::string>& arguments : cases) {
        CTTask task;
        task.setLaunchPath("/bin/echo-args");
        task.setArguments(arguments);
        task.setCurrentDirectoryPath("/some folder/with 'quotes'");
        auto output = std::make_shared<TaskPipe>();
        auto input = std::make_shared<TaskPipe>();
        auto errors = std::make_shared<TaskPipe>();
        task.setStandardOutput(output);
        task.setStandardInput(input);
        task.setStandardError(errors);
        std::string error;
        ASSERT_TRUE(task.launch(error)) << error;
        ASSERT_EQ(write(input->writeDescriptor(), "in put", 6), 6);
        // Ends the handler's read loop; with this end open the handler would not return and the
        // reads below would wait on it.
        input->closeWriting();
        std::string expected;
        // The folder comes first, then the launch path as argument zero. For the case "plain" the
        // stream is the folder, "/bin/echo-args" and "plain", each with its zero byte, and the
        // status is 2.
        for (const std::string& field : { std::string("/some folder/with 'quotes'"), std::string("/bin/echo-args") })
            expected.append(field).push_back('\0');
        for (const std::string& argument : arguments)
            expected.append(argument).push_back('\0');
        EXPECT_EQ(readAll(output->readDescriptor()), expected);
        EXPECT_EQ(readAll(errors->readDescriptor()), "in put");
        task.waitUntilExit();
        EXPECT_FALSE(task.isRunning());
        // The launch path counts: no arguments give a count of 1.
        EXPECT_EQ(task.terminationStatus(), int(arguments.size()) + 1);
        // A task runs once: a second launch is refused although the handler is still registered.
        EXPECT_FALSE(task.launch(error));
    }
    unregisterTaskHandler(&handler);
}

TEST(NativeTask, WithoutAHandlerNothingStarts)
{
    CTTask task;
    task.setLaunchPath("/bin/echo-args");
    bool observed = false;
    // Must stay unset through all three refused launches, since no exit follows a start that never
    // happened.
    task.setExitObserver([&](CTTask&) { observed = true; });
    std::string error;
    EXPECT_FALSE(task.launch(error));
    EXPECT_EQ(error, "No task handler");
    EXPECT_FALSE(task.isRunning());

    // Another path than the handler's finds none either.
    EchoHandler handler;
    registerTaskHandler(&handler);
    task.setLaunchPath("/bin/sh");
    EXPECT_FALSE(task.launch(error));
    unregisterTaskHandler(&handler);
    task.setLaunchPath("/bin/echo-args");
    EXPECT_FALSE(task.launch(error));
    EXPECT_FALSE(observed);
}

TEST(NativeTask, ExitWakesOnlyTheOwnerOfTheTask)
{
    EchoHandler handler;
    registerTaskHandler(&handler);
    TaskPipe wake;
    int wakeDescriptor = wake.writeDescriptor();
    std::mutex lock;
    CTTask task, other;
    ProcessExitResponder responder(task, lock, wakeDescriptor);
    task.setLaunchPath("/bin/echo-args");
    task.setExitObserver([&](CTTask& exited) { responder.exited(exited); });
    std::string error;
    ASSERT_TRUE(task.launch(error)) << error;
    task.waitUntilExit();
    // The responder was made for the first task, so this call must add nothing: the pipe holds one
    // "x", not two.
    responder.exited(other);
    // Without this readAll would never see the end of the pipe.
    wake.closeWriting();
    EXPECT_EQ(readAll(wake.readDescriptor()), "x");
    // A cleared wake descriptor (the owner is gone) is not written.
    int none = 0;
    ProcessExitResponder gone(task, lock, none);
    gone.exited(task);
    unregisterTaskHandler(&handler);
}
