// The lookup and interface classes this device does not offer: DNSResolver's synchronous
// "error" event, NetworkInfo's refusal, and the defaults of the record and interface values.

#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptNetworkTest.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/Multiname.h"
#include "vm/core/Toplevel.h"

#include <gtest/gtest.h>

#include <string>

namespace player::testing {
namespace {

using pondrak::Atom;

// Script errors raised in these helpers are not caught here, so the tests call them inside
// errorOf, which turns an error into its number and gives 0 when none was raised.
class UnofferedNetworkServices : public ScriptNetworkTest {
protected:
    UnofferedNetworkServices()
        : ScriptNetworkTest("app:/lookups.zkt")
    {
    }
    Atom classNamed(const char* name)
    {
        // Package and class go in as one dotted name, looked up in the system domain's
        // environment.
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
    Atom construct(const char* name)
    {
        // Slot 0 holds the receiver, here the class itself, and is not counted: a constructor
        // without arguments gets an argc of 0 and an array of one.
        Atom argv[] = { classNamed(name) };
        return api::display::objectOfAtom(argv[0])->construct(0, argv);
    }
    // Works on a class as well as on an instance, because the vtable comes from the value itself:
    // isSupported is read from the class and ttl from a record by the same path.
    Atom member(Atom object, const char* name)
    {
        pondrak::Toplevel* toplevel = core->toplevel();
        return toplevel->getProperty(object, pondrak::Multiname(core->findPublicNamespace(), core->internStringLatin1(name)),
            toplevel->vtableOf(object));
    }
    void setMember(Atom object, const char* name, Atom value)
    {
        pondrak::Toplevel* toplevel = core->toplevel();
        toplevel->setProperty(object, pondrak::Multiname(core->findPublicNamespace(), core->internStringLatin1(name)),
            value, toplevel->vtableOf(object));
    }
    Atom callMember(Atom object, const char* name, Atom argument1, Atom argument2)
    {
        Atom argv[] = { object, argument1, argument2 };
        // The method is first read as a property of the object and then called with that object as
        // receiver; the count of 2 leaves the receiver out.
        return core->toplevel()->callFunction(member(object, name), 2, argv);
    }
    std::string textOf(Atom value)
    {
        // Numbers and Booleans come out as their script text, so one table of strings covers
        // properties of several kinds: -1 reads as "-1" and false as "false". A null value becomes
        // the word null, which a string property holding that word would match too.
        pondrak::String* s = core->atomToStringOrNull(value);
        return s ? PlayerAvmCore::utf8(s) : std::string("null");
    }
};

TEST_F(UnofferedNetworkServices, ALookupFailsDuringTheCallForListenersAlreadyThere)
{
    ASSERT_EQ(errorOf([&] {
        Atom resolver = construct("glimt.net.dns.DNSResolver");
        EXPECT_FALSE(core->atomToBoolean(member(classNamed("glimt.net.dns.DNSResolver"), "isSupported")));
        // Has to come before the lookup: the event is dispatched inside that call, and a listener
        // added afterwards hears nothing.
        core->events().addListener(api::display::objectOfAtom(resolver), text("error"), scripts.function(core, "onFileError"),
            false, 0, false);
        callMember(resolver, "lookup", text("localhost")->toAtom(), classNamed("glimt.net.dns.ARecord"));
        // A marker in the same trace the listener writes to. Its place after "error 2014" shows
        // that the event came before lookup returned.
        platform.traceLines.push_back("returned");
        Atom late = construct("glimt.net.dns.DNSResolver");
        callMember(late, "lookup", text("localhost")->toAtom(), classNamed("glimt.net.dns.ARecord"));
        // Were the event queued instead, this listener would still catch it and the trace would
        // end with a second "error 2014".
        core->events().addListener(api::display::objectOfAtom(late), text("error"), scripts.function(core, "onFileError"),
            false, 0, false);
    }),
        0)
        << lastMessage;
    // The second resolver's event found no listener: the player reports it as unhandled.
    std::vector<std::string> expected
        = { "error 2014", "returned", "Error #2044: Unhandled error:. text=Error #2014: Feature is not available at this time." };
    EXPECT_EQ(platform.traceLines, expected);
}

TEST_F(UnofferedNetworkServices, NetworkInfoCannotBeMadeAndValuesStartAtTheirDefaults)
{
    EXPECT_EQ(errorOf([&] { construct("glimt.net.NetworkInfo"); }), 2012);
    EXPECT_NE(lastMessage.find("ArgumentError"), std::string::npos) << lastMessage;
    ASSERT_EQ(errorOf([&] {
        Atom info = classNamed("glimt.net.NetworkInfo");
        EXPECT_EQ(member(info, "networkInfo"), pondrak::nullObjectAtom);
        EXPECT_FALSE(core->atomToBoolean(member(info, "isSupported")));
        EXPECT_EQ(textOf(member(info, "permissionStatus")), "Denied");
        EXPECT_EQ(textOf(member(classNamed("glimt.net.IPVersion"), "IPV6")), "IPv6");

        struct Case {
            const char* className;
            const char* property;
            const char* initial;
        };
        const Case cases[] = {
            { "glimt.net.dns.ARecord", "address", "" },
            { "glimt.net.dns.AAAARecord", "name", "" },
            { "glimt.net.dns.AAAARecord", "ttl", "0" },
            { "glimt.net.dns.MXRecord", "exchange", "" },
            { "glimt.net.dns.MXRecord", "preference", "0" },
            { "glimt.net.dns.PTRRecord", "ptrdName", "" },
            { "glimt.net.dns.SRVRecord", "target", "" },
            { "glimt.net.dns.SRVRecord", "port", "0" },
            { "glimt.net.dns.SRVRecord", "weight", "0" },
            { "glimt.net.NetworkInterface", "mtu", "-1" },
            { "glimt.net.NetworkInterface", "addresses", "null" },
            { "glimt.net.NetworkInterface", "subInterfaces", "null" },
            { "glimt.net.NetworkInterface", "parent", "null" },
            { "glimt.net.NetworkInterface", "active", "false" },
            { "glimt.net.NetworkInterface", "hardwareAddress", "" },
            { "glimt.net.InterfaceAddress", "ipVersion", "IPv4" },
            { "glimt.net.InterfaceAddress", "prefixLength", "-1" },
            { "glimt.net.InterfaceAddress", "broadcast", "" },
        };
        // Each row constructs its own object, so no row sees what another left. The mtu row, for
        // example, makes a NetworkInterface, reads -1 and compares the text "-1".
        for (const Case& c : cases)
            EXPECT_EQ(textOf(member(construct(c.className), c.property)), c.initial) << c.className << "." << c.property;

        // No property checks its value.
        Atom record = construct("glimt.net.dns.SRVRecord");
        // A negative ttl is stored and read back as it is, neither clamped to 0 nor refused with
        // an error.
        setMember(record, "ttl", core->intToAtom(-5));
        setMember(record, "target", text("host.example")->toAtom());
        EXPECT_EQ(textOf(member(record, "ttl")), "-5");
        EXPECT_EQ(textOf(member(record, "target")), "host.example");
    }),
        0)
        << lastMessage;
}

} // namespace
} // namespace player::testing
