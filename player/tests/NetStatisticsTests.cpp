// The statistics classes as scripts see them: constructors that keep their arguments, getters
// without setters, and toString's fields in their fixed order; and the constants of
// NetStreamPlayTransitions.

#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCallTest.h"
#include "vm/core/ClassClosure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

// Looks up the statistics classes by qualified name, constructs them with numbered arguments, and
// reads the results back through toString and the getters. Most arguments equal their position in
// the constructor, so a swapped field shows up as a wrong number. Script work runs inside errorOf,
// which gives 0 when nothing was thrown and the error's number otherwise.
class NetStatistics : public ScriptCallTest {
protected:
    Atom definitionNamed(const char* name)
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
    // Constructs the class with the numbers, then the other values.
    Atom constructWith(const char* name, const std::vector<double>& numbers, const std::vector<Atom>& others = {})
    {
        // The numbers come first and the other values after them, so the order of the two lists is
        // the constructor's argument order.
        Atom cls = definitionNamed(name);
        // Slot 0 stays null for the receiver, and the pre-increment below fills from slot 1, so
        // count ends as the argument count. The array holds at most 31 arguments; the largest call
        // here passes 20 numbers and 5 others.
        Atom argv[32] = { pondrak::nullObjectAtom };
        int32_t count = 0;
        for (double value : numbers)
            argv[++count] = core->doubleToAtom(value);
        for (Atom value : others)
            argv[++count] = value;
        return api::display::objectOfAtom(cls)->construct(count, argv);
    }
};

TEST_F(NetStatistics, StreamInfoPrintsItsFieldsInOrder)
{
    EXPECT_EQ(errorOf([&] {
        // Only the twenty numbers are passed, so the tail checked below shows the defaults of the
        // five left out: four nulls and isLive true.
        Atom info = constructWith("glimt.net.NetStreamInfo", std::vector<double>(20, 0));
        std::string printed = string(call(info, "toString"));
        EXPECT_EQ(printed.rfind("currentBytesPerSecond=0 byteCount=0", 0), 0u) << printed;
        const std::string tail = " metaData=null xmpData=null uri=null resourceName=null isLive=true";
        EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail) << printed;

        // Each number its own, so the order shows: the buffer lengths print before the buffer
        // byte lengths, and the round trip as "srtt".
        std::vector<double> numbers;
        for (int i = 1; i <= 20; ++i)
            numbers.push_back(i);
        // The first two values leave the numbering to show how a fraction and NaN print.
        numbers[0] = 1.5;
        numbers[1] = std::nan("");
        Atom receiverSlot[] = { pondrak::nullObjectAtom };
        Atom meta = core->toplevel()->builtinClass(pondrak::BuiltinClassId::Object)->construct(0, receiverSlot);
        info = constructWith("glimt.net.NetStreamInfo", numbers,
            { meta, pondrak::nullObjectAtom, text("file:///a.qbz"), text("a"), pondrak::falseAtom });
        // The constructor takes the byte lengths as arguments 12 to 14 and the buffer lengths as
        // 15 to 17, so the printed text runs 11, 15, 16, 17, 12, 13, 14, 18.
        EXPECT_EQ(string(call(info, "toString")),
            "currentBytesPerSecond=1.5 byteCount=NaN maxBytesPerSecond=3 audioBytesPerSecond=4 audioByteCount=5 "
            "videoBytesPerSecond=6 videoByteCount=7 dataBytesPerSecond=8 dataByteCount=9 playbackBytesPerSecond=10 "
            "droppedFrames=11 audioBufferLength=15 videoBufferLength=16 dataBufferLength=17 audioBufferByteLength=12 "
            "videoBufferByteLength=13 dataBufferByteLength=14 srtt=18 audioLossRate=19 videoLossRate=20 "
            "metaData=[object Object] xmpData=null uri=file:///a.qbz resourceName=a isLive=false");
        // Listed in constructor order, not print order, so that getters[i] belongs to numbers[i]:
        // index 11 is audioBufferByteLength, which holds 12.
        const char* getters[] = { "currentBytesPerSecond", "byteCount", "maxBytesPerSecond", "audioBytesPerSecond",
            "audioByteCount", "videoBytesPerSecond", "videoByteCount", "dataBytesPerSecond", "dataByteCount",
            "playbackBytesPerSecond", "droppedFrames", "audioBufferByteLength", "videoBufferByteLength",
            "dataBufferByteLength", "audioBufferLength", "videoBufferLength", "dataBufferLength", "SRTT",
            "audioLossRate", "videoLossRate" };
        // Starts at 2 because index 1 holds NaN, which compares unequal even to itself; both
        // special values were checked in the printed text.
        for (int i = 2; i < 20; ++i)
            EXPECT_EQ(number(get(info, getters[i])), numbers[i]) << getters[i];
        // Compares the atoms themselves: the getter must return the very object passed in, not a
        // copy of it.
        EXPECT_EQ(get(info, "metaData"), meta);
        EXPECT_EQ(string(get(info, "resourceName")), "a");
    }),
        0)
        << lastMessage;
    // No setters: a write is refused. (The numbers live outside the entry, which the throw leaves.)
    const std::vector<double> zeros(20, 0);
    // Any error number passes. Constructing from twenty zeros succeeded above, so the error
    // expected here comes from the write.
    EXPECT_NE(
        errorOf([&] { set(constructWith("glimt.net.NetStreamInfo", zeros), "byteCount", core->intToAtom(1)); }), 0);
}

TEST_F(NetStatistics, MulticastAndGroupInfoPrintTheirFieldsInOrder)
{
    EXPECT_EQ(errorOf([&] {
        std::vector<double> numbers;
        // Nineteen numbers, each equal to its argument position; here the print order is the
        // constructor's order, so the text must count from 1 to 19.
        for (int i = 1; i <= 19; ++i)
            numbers.push_back(i);
        Atom multicast = constructWith("glimt.net.NetStreamMulticastInfo", numbers);
        EXPECT_EQ(string(call(multicast, "toString")),
            "sendDataBytesPerSecond=1 sendControlBytesPerSecond=2 receiveDataBytesPerSecond=3 "
            "receiveControlBytesPerSecond=4 bytesPushedToPeers=5 fragmentsPushedToPeers=6 bytesRequestedByPeers=7 "
            "fragmentsRequestedByPeers=8 bytesPushedFromPeers=9 fragmentsPushedFromPeers=10 bytesRequestedFromPeers=11 "
            "fragmentsRequestedFromPeers=12 sendControlBytesPerSecondToServer=13 "
            "receiveDataBytesPerSecondFromServer=14 "
            "bytesReceivedFromServer=15 fragmentsReceivedFromServer=16 receiveDataBytesPerSecondFromIPMulticast=17 "
            "bytesReceivedFromIPMulticast=18 fragmentsReceivedFromIPMulticast=19");
        EXPECT_EQ(number(get(multicast, "fragmentsReceivedFromIPMulticast")), 19);
        // 8.25 has an exact binary form, so it can be compared for equality and prints without
        // rounding digits.
        Atom group = constructWith("glimt.net.NetGroupInfo", { 1, 2, 3, 4, 5, 6, 7, 8.25 });
        EXPECT_EQ(string(call(group, "toString")),
            "postingSendDataBytesPerSecond=1 postingSendControlBytesPerSecond=2 postingReceiveDataBytesPerSecond=3 "
            "postingReceiveControlBytesPerSecond=4 routingSendBytesPerSecond=5 routingReceiveBytesPerSecond=6 "
            "objectReplicationSendBytesPerSecond=7 objectReplicationReceiveBytesPerSecond=8.25");
        EXPECT_EQ(number(get(group, "objectReplicationReceiveBytesPerSecond")), 8.25);
        // This is the class itself, never constructed: the constants are read as static
        // properties.
        Atom transitions = definitionNamed("glimt.net.NetStreamPlayTransitions");
        const char* constants[][2]
            = { { "APPEND", "append" }, { "APPEND_AND_WAIT", "appendAndWait" }, { "RESET", "reset" },
                  { "RESUME", "resume" }, { "STOP", "stop" }, { "SWAP", "swap" }, { "SWITCH", "switch" } };
        // Each pair holds the constant's name and the string it must give.
        for (const auto& constant : constants)
            EXPECT_EQ(string(get(transitions, constant[0])), constant[1]);
    }),
        0)
        << lastMessage;
}

} // namespace
} // namespace player::testing
