// FileStream over real files: what a stream writes is read back by an independent reader
// (file_stream_output.py, beside this test); the open modes and the member checks answer with
// their errors; small writes reach the file when the player drains its messages.

#include "foundation/files/CTFile.h"
#include "foundation/files/CTFileManager.h"
#include "gc/GCRootedMember.h"
#include "player/library/filesystem/FileStreamObject.h"
#include "player/tests/FileTestSupport.h"
#include "player/tests/PythonReader.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace player::testing {
namespace {

// Runs script-visible file streams against real files in a sandbox and checks the bytes, error
// numbers and events that come out. Stream calls go inside errorOf, which runs the work as a
// script entry and gives back its error number, 0 for none, leaving the text in lastMessage. A
// stream needed by more than one such entry is rooted in keptStreams, which opened() fills and
// TearDown empties. The asynchronous tests add listeners first, then deliver the player's messages
// and compare the lines that the script handlers traced.
class ScriptFileStreams : public ScriptFiles {
protected:
    // A new FileStream; within a script entry.
    FileStreamObject* stream()
    {
        // The array holds one atom although the argument count passed below is 0, so the null is
        // not counted as a constructor argument.
        pondrak::Atom argv[1] = { pondrak::nullObjectAtom };
        return static_cast<FileStreamObject*>(
            api::display::objectOfAtom(core->events().apiClass(ApiClass::FileStream)->construct(0, argv)));
    }
    // A stream opened on the file of the sandbox in the mode, kept across entries.
    FileStreamObject* opened(const char* relative, const char* mode)
    {
        // Each root lives behind a unique_ptr, so growing the vector moves pointers only and a
        // reference to an earlier root stays valid.
        keptStreams.push_back(std::make_unique<grumel::GCRootedMember<FileStreamObject>>(core->gc()));
        grumel::GCRootedMember<FileStreamObject>& kept = *keptStreams.back();
        // EXPECT, not ASSERT: this method returns a value, and gtest's ASSERT macros need a void
        // function. After a failed open the caller therefore still gets the stream, with the
        // failure recorded; the result is null only if no stream was made.
        EXPECT_EQ(errorOf([&] {
            kept = stream();
            kept->open(file(path(relative)), core->internStringLatin1(mode));
        }),
            0)
            << relative << " " << mode << ": " << lastMessage;
        return kept.get();
    }
    void TearDown() override
    {
        // The roots were made on the core's collector, so they go before the base class takes its
        // own state down.
        keptStreams.clear();
        ScriptFiles::TearDown();
    }
    // Streams kept from one script entry to the next, as a script's variables would keep them.
    std::vector<std::unique_ptr<grumel::GCRootedMember<FileStreamObject>>> keptStreams;
};

// What the independent reader prints for a file.
std::string readByPython(const std::string& file)
{
    // The single quotes keep a path with spaces together as one argument.
    return pythonFirstLine(std::string(GLIMT_PLAYER_TEST_DIR) + "/file_stream_output.py", "'" + file + "'");
}

// The order of the writes is the format: the file carries no description of its fields, so the
// Python reader and the reads further down must follow the same sequence. Adding or moving a write
// means changing both.
TEST_F(ScriptFileStreams, WhatAStreamWritesIsReadBackByAnotherReader)
{
    FileStreamObject* out = opened("out/values.bin", "write");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(errorOf([&] {
        out->writeBoolean(true);
        out->writeByte(-1);
        // One bit too wide for a short on purpose: only the low 16 bits are kept, so 0x11234 is
        // stored as 0x1234, which is 4660.
        out->writeShort(0x11234);
        out->writeInt(-2);
        out->writeUnsignedInt(0xDEADBEEF);
        // 1.5 has an exact 32-bit form, so the checks can compare for equality after the trip
        // through a float.
        out->writeFloat(1.5);
        out->writeDouble(M_PI);
        out->writeUTF(text("h\xC3\xA9llo"));
        // Unlike writeUTF, this stores no length in front of the text, so a reader has to know
        // that the string takes 6 bytes: four ASCII letters and two bytes for the o with
        // diaeresis.
        out->writeMultiByte(text("w\xC3\xB6rld"), core->internStringLatin1("utf-8"));
        // The byte order applies from here on; the numbers already written keep the order they
        // were written in.
        out->set_endian(core->internStringLatin1("littleEndian"));
        out->writeInt(0x01020304);
        out->writeDouble(-0.25);
        out->writeObject(core->intToAtom(300));
        out->writeObject(text("x")->toAtom());
        // The close must come before the Python reader runs, since small writes can still be
        // waiting in the stream and not be in the file.
        out->close();
    }),
        0)
        << lastMessage;
    EXPECT_EQ(readByPython(at("out/values.bin")),
        "[true, -1, 4660, -2, 3735928559, 1.5, 3.141592653589793, \"h\xC3\xA9llo\", \"w\xC3\xB6rld\", 16909060, -0.25, "
        "300, \"x\", 0]");

    // And this stream reads back what it wrote.
    FileStreamObject* in = opened("out/values.bin", "read");
    bool flag = false;
    int32_t byte = 0, shortValue = 0, intValue = 0, little = 0;
    uint32_t unsignedValue = 0;
    double floatValue = 0, doubleValue = 0, tail = 0;
    std::string utf, bytes, object;
    // Mirrors the writes up to the first object; the second one, "x", is left unread.
    ASSERT_EQ(errorOf([&] {
        flag = in->readBoolean();
        byte = in->readByte();
        shortValue = in->readShort();
        intValue = in->readInt();
        unsignedValue = in->readUnsignedInt();
        floatValue = in->readFloat();
        doubleValue = in->readDouble();
        utf = utf8(in->readUTF());
        // 6 is a count of bytes, not characters: the text has 5 characters.
        bytes = utf8(in->readUTFBytes(6));
        // Byte order belongs to the stream object and is not stored in the file, so the reading
        // stream has to switch at the same point as the writing one.
        in->set_endian(core->internStringLatin1("littleEndian"));
        little = in->readInt();
        tail = in->readDouble();
        object = utf8(core->atomToString(in->readObject()));
    }),
        0)
        << lastMessage;
    EXPECT_TRUE(flag);
    EXPECT_EQ(byte, -1);
    EXPECT_EQ(shortValue, 0x1234);
    EXPECT_EQ(intValue, -2);
    EXPECT_EQ(unsignedValue, 0xDEADBEEFu);
    EXPECT_EQ(floatValue, 1.5);
    EXPECT_EQ(doubleValue, M_PI);
    EXPECT_EQ(utf, "h\xC3\xA9llo");
    EXPECT_EQ(bytes, "w\xC3\xB6rld");
    EXPECT_EQ(little, 0x01020304);
    EXPECT_EQ(tail, -0.25);
    EXPECT_EQ(object, "300");
}

TEST_F(ScriptFileStreams, MembersAnswerWithTheirErrors)
{
    // The first byte tells signed from unsigned reads, -1 against 255, and after it only three
    // bytes are left, one too few for an int.
    write("data/ff.bin", std::string("\xFF\x01\x02\x03", 4));
    struct Case {
        const char* what;
        // Run later by errorOf in the loop, not while the table is built, so every case starts
        // with its own new stream.
        std::function<void()> work;
        // 0 means that the work must succeed; -1 stands for an error recognised by its text, the
        // SecurityError checked in the loop.
        int32_t error;
    };
    const Case cases[] = {
        { "open a null file", [&] { stream()->open(nullptr, nullptr); }, 2007 },
        { "open a File without a path", [&] { stream()->open(file(nullptr), nullptr); }, 2037 },
        { "open in an unknown mode", [&] { stream()->open(file(path("data/ff.bin")), core->internStringLatin1("READ")); }, 2004 },
        { "read a missing file", [&] { stream()->open(file(path("data/none")), nullptr); }, 3003 },
        { "read a folder", [&] { stream()->open(file(path("data")), nullptr); }, 3006 },
        { "write in the application folder", [&] { stream()->open(file("app:/x"), core->internStringLatin1("write")); }, -1 },
        { "position before an open", [&] { stream()->get_position(); }, 2029 },
        { "position after a failed open",
            [&] {
                // The inner errorOf absorbs the failed open, so that the error of get_position is
                // the one reported. Should the open end in anything but 3003, get_position is
                // skipped, the case yields 0 and the mismatch with 2029 shows it.
                FileStreamObject* s = stream();
                if (errorOf([&] { s->open(file(path("data/none")), nullptr); }) == 3003)
                    s->get_position();
            },
            2029 },
        { "available bytes of a written file", [&] {
             // The open itself succeeds; a stream open only for writing answers the question about
             // readable bytes as if it were not open.
             FileStreamObject* s = stream();
             s->open(file(path("data/new.bin")), core->internStringLatin1("write"));
             s->get_bytesAvailable();
         }, 2029 },
        { "write to a read stream", [&] {
             // A null mode opens for reading, which is why the write is refused.
             FileStreamObject* s = stream();
             s->open(file(path("data/ff.bin")), nullptr);
             s->writeByte(1);
         }, 2029 },
        { "read an int from 3 bytes", [&] {
             // Four bytes less the one read leaves three, so the int fails with the end-of-file
             // error instead of returning a partial value.
             FileStreamObject* s = stream();
             s->open(file(path("data/ff.bin")), nullptr);
             s->readByte();
             s->readInt();
         }, 2030 },
        { "a negative position", [&] {
             FileStreamObject* s = stream();
             s->open(file(path("data/ff.bin")), nullptr);
             s->set_position(-1);
         }, 2006 },
        { "a position in append mode", [&] {
             // Even 0, a valid position in other modes, is refused here: appending fixes where the
             // bytes go.
             FileStreamObject* s = stream();
             s->open(file(path("data/ff.bin")), core->internStringLatin1("append"));
             s->set_position(0);
         }, 2037 },
        { "an upper-case byte order", [&] { stream()->set_endian(core->internStringLatin1("LITTLEENDIAN")); }, 2008 },
        { "object encoding 1", [&] { stream()->set_objectEncoding(1); }, 2008 },
        { "closing what was never opened", [&] { stream()->close(); }, 0 },
        { "closing twice", [&] {
             FileStreamObject* s = stream();
             s->open(file(path("data/ff.bin")), nullptr);
             s->close();
             s->close();
         }, 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf(c.work), c.error) << c.what << ": " << lastMessage;
        if (c.error == -1)
            EXPECT_NE(lastMessage.find("SecurityError"), std::string::npos) << lastMessage;
    }
    int32_t signedByte = 0;
    uint32_t unsignedByte = 0;
    // Starts at -1 so that the 0 expected below can only come from the getter.
    double readAhead = 0, zero = -1;
    ASSERT_EQ(errorOf([&] {
        FileStreamObject* s = stream();
        s->open(file(path("data/ff.bin")), nullptr);
        signedByte = s->readByte();
        // Goes back to the start so that both reads see the same 0xFF byte.
        s->set_position(0);
        unsignedByte = s->readUnsignedByte();
        // Read before any assignment: a new stream's read-ahead is infinite, and 0 is accepted as
        // a value too.
        readAhead = s->get_readAhead();
        s->set_readAhead(0);
        zero = s->get_readAhead();
    }),
        0)
        << lastMessage;
    EXPECT_EQ(signedByte, -1);
    EXPECT_EQ(unsignedByte, 255u);
    EXPECT_TRUE(std::isinf(readAhead));
    EXPECT_EQ(zero, 0);
}

TEST_F(ScriptFileStreams, ABadModeLeavesTheEarlierStreamOpen)
{
    write("data/four.bin", "1234");
    FileStreamObject* s = opened("data/four.bin", "read");
    // The mode is checked before the earlier stream is given up. Had the open closed it first, the
    // next call would answer 2029 instead of 4 bytes.
    EXPECT_EQ(errorOf([&] { s->open(file(path("data/four.bin")), core->internStringLatin1("bogus")); }), 2004);
    uint32_t left = 0;
    EXPECT_EQ(errorOf([&] { left = s->get_bytesAvailable(); }), 0) << lastMessage;
    EXPECT_EQ(left, 4u);
}

TEST_F(ScriptFileStreams, SmallWritesReachTheFileWhenThePlayerDrainsItsMessages)
{
    // Nothing in this test makes the folders; opening for writing creates the missing parents.
    FileStreamObject* s = opened("deep/new/folder/ten.bin", "write");
    ASSERT_EQ(errorOf([&] {
        // 10 rounds of 25 ints of 4 bytes make the 1000 bytes expected at the end.
        for (int i = 0; i < 10; ++i) {
            for (int k = 0; k < 25; ++k)
                s->writeInt(i);
        }
    }),
        0)
        << lastMessage;
    // The stream is neither closed nor read in this test, so the bytes that appear after the next
    // call got there through the message drain alone.
    EXPECT_TRUE(contents("deep/new/folder/ten.bin").empty());
    player->processASyncMessages(1000);
    EXPECT_EQ(contents("deep/new/folder/ten.bin").size(), 1000u);
}

TEST_F(ScriptFileStreams, ByteArraysInAndOut)
{
    FileStreamObject* out = opened("bytes.bin", "write");
    std::string read;
    ASSERT_EQ(errorOf([&] {
        auto* bytes = static_cast<pondrak::ByteArrayObject*>(
            core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        bytes->store().write("abcdef", 6);
        // Offset 2 and length 3 pick "cde" out of "abcdef".
        out->writeBytes(bytes->toAtom(), 2, 3);
        // Length 0 means everything from the offset on, not nothing, so this adds all six bytes
        // and the file holds "cdeabcdef", 9 bytes.
        out->writeBytes(bytes->toAtom(), 0, 0);
        out->close();
        FileStreamObject* in = stream();
        in->open(file(path("bytes.bin")), nullptr);
        auto* target = static_cast<pondrak::ByteArrayObject*>(
            core->toplevel()->builtinClass(pondrak::BuiltinClassId::ByteArray)->constructObject());
        // Here too length 0 means all that is available. The offset is a place in the target
        // array, not in the file: the 9 bytes land from index 1, and index 0 is filled with a zero
        // byte.
        in->readBytes(target->toAtom(), 1, 0);
        read = std::string(reinterpret_cast<const char*>(target->store().data()), target->store().length());
    }),
        0)
        << lastMessage;
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end.
    EXPECT_EQ(read, std::string("\0cdeabcdef", 10));
}

// The asynchronous stream's events come through the player's messages; a stream the script no
// longer holds still reports to its listeners.
TEST_F(ScriptFileStreams, AsynchronousStreamsReportThroughThePlayersMessages)
{
    scripts.load(core);
    ASSERT_EQ(errorOf([&] {
        // Held only by a local of this entry and not rooted, so the event has to arrive without
        // the test keeping the stream.
        FileStreamObject* missing = stream();
        core->events().addListener(missing, core->internStringLatin1("ioError"), scripts.function(core, "onFileError"), false, 0, false);
        missing->openAsync(file(path("none/missing.bin")), nullptr);
    }),
        0)
        << lastMessage;
    deliverUntilTraced(1);
    ASSERT_FALSE(platform.traceLines.empty());
    EXPECT_EQ(platform.traceLines.back(), "ioError 3003");

    ASSERT_EQ(errorOf([&] {
        FileStreamObject* out = stream();
        // Listening for ioError as well makes a failed write show up as the wrong last trace line.
        for (const char* type : { "close", "ioError" })
            core->events().addListener(out, core->internStringLatin1(type), scripts.function(core, "onFileEvent"), false, 0, false);
        out->openAsync(file(path("async/out.bin")), core->internStringLatin1("write"));
        // The writes and the close are issued before any message is delivered, so the stream has
        // to hold them in order until the file is open. "close" then has to come after all 4000
        // bytes are in the file.
        for (int i = 0; i < 1000; ++i)
            out->writeInt(i);
        out->close();
    }),
        0)
        << lastMessage;
    deliverUntilTraced(1);
    ASSERT_FALSE(platform.traceLines.empty());
    EXPECT_EQ(platform.traceLines.back(), "close");
    std::vector<uint8_t> written = contents("async/out.bin");
    ASSERT_EQ(written.size(), 4000u);
    // The stream's initial byte order puts the low byte last: 999 is 0x3E7, so the file ends in
    // 0xE7.
    EXPECT_EQ(written[3999], uint8_t(999 & 0xFF));

    // A stream that ended has no stream: its members answer 2029.
    FileStreamObject* in = nullptr;
    // Rooted by hand, because opened() uses the synchronous open, and this stream is used again in
    // a later entry.
    keptStreams.push_back(std::make_unique<grumel::GCRootedMember<FileStreamObject>>(core->gc()));
    grumel::GCRootedMember<FileStreamObject>& kept = *keptStreams.back();
    ASSERT_EQ(errorOf([&] {
        kept = stream();
        in = kept.get();
        core->events().addListener(in, core->internStringLatin1("complete"), scripts.function(core, "onFileEvent"), false, 0, false);
        in->openAsync(file(path("async/out.bin")), nullptr);
    }),
        0)
        << lastMessage;
    deliverUntilTraced(1);
    EXPECT_EQ(platform.traceLines.back(), "complete");
    int32_t last = 0;
    uint32_t available = 0;
    // After "complete" the stream can still be used: it counts the whole file as available, and
    // moving to 3996, which is 4000 less one int, reads the last value written.
    ASSERT_EQ(errorOf([&] {
        available = in->get_bytesAvailable();
        in->set_position(3996);
        last = in->readInt();
    }),
        0)
        << lastMessage;
    EXPECT_EQ(available, 4000u);
    EXPECT_EQ(last, 999);
}

// A FIFO in the application's storage opens in no mode: the open neither waits for a writer
// (or, to write, for a reader) nor reads from it, and the script gets the I/O error. An
// asynchronous open reports the same, and a load of it fails.
TEST_F(ScriptFileStreams, AFifoInTheStorageIsRefusedWithoutWaiting)
{
    scripts.load(core);
    // Written only so that its folder exists: mkfifo does not create parent folders.
    write("data/com.example.lab/Local Store/keep.txt", "");
    std::string fifo = at("data/com.example.lab/Local Store/pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    for (const char* mode : { "read", "write", "update", "append" }) {
        EXPECT_EQ(errorOf([&] { stream()->open(file(fifo.c_str()), core->internStringLatin1(mode)); }), 2038)
            << mode << ": " << lastMessage;
    }
    // Cleared because the check below compares the whole list, so it also catches a second event.
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] {
        FileStreamObject* in = stream();
        core->events().addListener(
            in, core->internStringLatin1("ioError"), scripts.function(core, "onFileError"), false, 0, false);
        in->openAsync(file(fifo.c_str()), nullptr);
    }),
        0)
        << lastMessage;
    deliverUntilTraced(1);
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "ioError 2038" });
    struct stat status { };
    // Confirms that the refused opens, the truncating "write" among them, left the FIFO in place
    // and did not put a regular file there.
    ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

// A truncating open on a volume the write guard refuses leaves the file whole: a "write" that
// would empty the file and then have every write refused fails at the open with 3004, before a
// byte is lost. A new file, an empty one, and every mode that keeps the bytes still open.
TEST_F(ScriptFileStreams, AWriteOpenOnANearlyFullVolumeKeepsTheFile)
{
    write("data/notes.txt", "fourteen bytes");
    write("data/empty.txt", "");
    double freeBytes = 0;
    ASSERT_TRUE(
        threadFileManager().getFreeSpace(foundation::GlimtFileString::GlimtFileStringUTF8(root.c_str()), freeBytes));
    // The test's volume, however large, now counts as nearly full.
    foundation::setGuardedWriteFreeSpaceForTesting(freeBytes * 2 + 1);
    struct Case {
        const char* file;
        const char* mode;
        int32_t error;
    };
    // The cases share files and run in order. The refused "write" comes first, and the content
    // check at the end of the test covers what it and the later opens did to notes.txt.
    const Case cases[] = {
        { "data/notes.txt", "write", 3004 },
        { "data/notes.txt", "update", 0 },
        { "data/notes.txt", "append", 0 },
        { "data/notes.txt", "read", 0 },
        { "data/empty.txt", "write", 0 },
        { "data/new.txt", "write", 0 },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] {
            FileStreamObject* s = stream();
            s->open(file(path(c.file)), core->internStringLatin1(c.mode));
            // Closing without having written raises no error, even with the guard in force.
            s->close();
        }),
            c.error)
            << c.file << " " << c.mode << ": " << lastMessage;
    }
    // The guard refuses the writes themselves too; the file keeps its bytes.
    EXPECT_EQ(errorOf([&] {
        FileStreamObject* s = stream();
        s->open(file(path("data/notes.txt")), core->internStringLatin1("update"));
        s->writeUTFBytes(text("lost"));
        s->close();
    }),
        2038)
        << lastMessage;
    // Back to the normal threshold before the final checks, so that their outcome cannot affect
    // later tests.
    foundation::setGuardedWriteFreeSpaceForTesting(foundation::kGuardedWriteFreeSpace);
    std::vector<uint8_t> kept = contents("data/notes.txt");
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "fourteen bytes");
    EXPECT_TRUE(std::filesystem::exists(at("data/new.txt")));
}

// A read ahead that cannot seek to where the script moved the stream (past the largest offset
// the file system addresses) ends in an I/O error, not in "complete": the script would take
// the bytes it has for the whole file.
TEST_F(ScriptFileStreams, AnAsynchronousReadThatCannotSeekReportsAnIOError)
{
    scripts.load(core);
    write("data/four.bin", "1234");
    platform.traceLines.clear();
    ASSERT_EQ(errorOf([&] {
        FileStreamObject* in = stream();
        // Both possible endings are traced, so a wrong "complete" appears in the list instead of
        // passing unseen.
        core->events().addListener(
            in, core->internStringLatin1("complete"), scripts.function(core, "onFileEvent"), false, 0, false);
        core->events().addListener(
            in, core->internStringLatin1("ioError"), scripts.function(core, "onFileError"), false, 0, false);
        in->openAsync(file(path("data/four.bin")), nullptr);
        // Set in the same entry as the open, before any message is delivered. The setter accepts
        // infinity without an error; the failure appears only when the read ahead tries to seek
        // there.
        in->set_position(INFINITY);
    }),
        0)
        << lastMessage;
    deliverUntilTraced(1);
    // One more round after the first trace line, to catch a "complete" that would follow the
    // error; the exact comparison below allows one event only.
    player->processASyncMessages(1000);
    EXPECT_EQ(platform.traceLines, std::vector<std::string> { "ioError 2038" });
}

} // namespace
} // namespace player::testing
