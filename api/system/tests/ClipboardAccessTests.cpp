/*
 * Checks who may read or write the general clipboard and which file promise paths are accepted.
 * The two access tests share one pattern: every case starts from the same remote-content facts,
 * changes a few of them, and compares the decision with the expected error number, where 0 means
 * allowed. The path test runs its own table of strings directly against isSafeFilePromisePath.
 */
#include "api/system/ClipboardAccess.h"

#include <gtest/gtest.h>

namespace api::system {
namespace {

// The facts of content outside the application sandbox calling outside any paste or user event.
ClipboardAccessFacts remoteContent()
{
    // A non-zero clock leaves room for deadlines at and after the present; the other facts keep
    // their defaults, and each case switches on what it needs.
    ClipboardAccessFacts facts;
    facts.clock = 50000;
    facts.hasSecurityContext = true;
    return facts;
}

// One change to those facts and the refusal it gives.
struct AccessCase {
    const char* name;
    void (*change)(ClipboardAccessFacts&);
    int32_t refusal;
};

// Taking the array by reference lets N be deduced, so the loop covers the whole table. The
// decision function is a parameter, which lets reads and writes share the loop.
template <size_t N> void expectRefusals(const AccessCase (&cases)[N], int32_t (*decide)(const ClipboardAccessFacts&))
{
    for (const AccessCase& c : cases) {
        // Built anew for each case, so that one case's change cannot leak into the next.
        ClipboardAccessFacts facts = remoteContent();
        c.change(facts);
        EXPECT_EQ(decide(facts), c.refusal) << c.name;
    }
}

TEST(ClipboardAccess, ReadsOfTheGeneralClipboardNeedAPasteOrTheApplicationSandbox)
{
    // The deadline must lie strictly after the clock: with the clock at 50000, a deadline of 50001
    // still allows the read and 50000 refuses it. A missing context has its own error, distinct
    // from a refusal.
    const AccessCase cases[] = {
        { "remote content outside a paste", [](ClipboardAccessFacts&) {}, kClipboardReadRefusedError },
        { "a private clipboard", [](ClipboardAccessFacts& f) { f.isPrivateClipboard = true; }, 0 },
        { "inside the paste window", [](ClipboardAccessFacts& f) { f.pasteDeadline = f.clock + kPasteWindowMilliseconds; }, 0 },
        { "the window's last millisecond", [](ClipboardAccessFacts& f) { f.pasteDeadline = f.clock + 1; }, 0 },
        { "the window just closed", [](ClipboardAccessFacts& f) { f.pasteDeadline = f.clock; }, kClipboardReadRefusedError },
        { "application content", [](ClipboardAccessFacts& f) { f.isApplicationSandbox = true; }, 0 },
        // A user event lets content write, not read.
        { "a click being handled", [](ClipboardAccessFacts& f) { f.userActionAllowed = true; }, kClipboardReadRefusedError },
        { "a handler storing data", [](ClipboardAccessFacts& f) { f.handlerStoringData = true; }, kClipboardReadRefusedError },
        { "no player code running", [](ClipboardAccessFacts& f) { f.hasSecurityContext = false; }, kNoSecurityContextError },
        // The paste window is looked at before the caller's context.
        { "no context inside a paste",
            [](ClipboardAccessFacts& f) {
                f.hasSecurityContext = false;
                f.pasteDeadline = f.clock + 10;
            },
            0 },
    };
    expectRefusals(cases, clipboardReadRefusal);
}

TEST(ClipboardAccess, WritesOfTheGeneralClipboardNeedTheUsersAction)
{
    // The last case pins the order of the checks: a handler storing data is allowed even without a
    // security context, while a missing context alone gives the context error.
    const AccessCase cases[] = {
        { "remote content from a timer", [](ClipboardAccessFacts&) {}, kClipboardWriteRefusedError },
        { "a private clipboard", [](ClipboardAccessFacts& f) { f.isPrivateClipboard = true; }, 0 },
        { "a handler storing data", [](ClipboardAccessFacts& f) { f.handlerStoringData = true; }, 0 },
        { "a click being handled", [](ClipboardAccessFacts& f) { f.userActionAllowed = true; }, 0 },
        { "application content", [](ClipboardAccessFacts& f) { f.isApplicationSandbox = true; }, 0 },
        // A paste lets content read, not write.
        { "inside the paste window", [](ClipboardAccessFacts& f) { f.pasteDeadline = f.clock + 10; }, kClipboardWriteRefusedError },
        { "no player code running", [](ClipboardAccessFacts& f) { f.hasSecurityContext = false; }, kNoSecurityContextError },
        { "no context, handler storing",
            [](ClipboardAccessFacts& f) {
                f.hasSecurityContext = false;
                f.handlerStoringData = true;
            },
            0 },
    };
    expectRefusals(cases, clipboardWriteRefusal);
}

// A dropped file promise writes below its drop folder: a path that climbs out or starts at a
// root is refused.
TEST(ClipboardAccess, FilePromisePathsStayInsideTheDropFolder)
{
    struct Case {
        const char* path;
        bool safe;
    };
    // Two dots in a row refuse a path even inside a name, as in "c..txt", while single dots pass.
    // A letter before a colon counts as a drive, with or without a slash after it; a digit there
    // does not. The empty path is refused too.
    const Case cases[] = {
        { "report.txt", true },
        { "sub/dir/report.txt", true },
        { "a.b/c..txt", false },
        { "../report.txt", false },
        { "sub/../../etc", false },
        { "..", false },
        { "", false },
        { "/etc/passwd", false },
        { "\\server\\share", false },
        { "C:report.txt", false },
        { "c:\\windows", false },
        { "1:x", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isSafeFilePromisePath(c.path), c.safe) << c.path;
}

} // namespace
} // namespace api::system
