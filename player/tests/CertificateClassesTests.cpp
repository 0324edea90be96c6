// The classes of glimt.security: the constants of the certificate and signature names (one
// whose name and value differ), and the certificate classes, whose getters answer null on a
// platform whose certificate layer supplies nothing.

#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCallTest.h"
#include "vm/core/ClassClosure.h"

#include <gtest/gtest.h>

#include <vector>

namespace player::testing {
namespace {

using pondrak::Atom;

// Resolves script classes by full name for the tests below. Both tests do their lookups inside
// errorOf, which turns a script error into a number to compare with 0, so a missing class fails
// its own row with a message.
class CertificateClasses : public ScriptCallTest {
protected:
    // Takes the full dotted name and adds no package, so it also serves the glimt.net row in the
    // first table.
    Atom securityDefinition(const char* name)
    {
        return PlayerToplevel(*core).getDefinition(core->systemDomainEnv(), core->internStringLatin1(name), 1065);
    }
};

TEST_F(CertificateClasses, NamesHoldTheirValues)
{
    struct Case {
        const char* className;
        const char* constant;
        const char* value;
    };
    // Values are spelled out because they can't be derived from the constant's name:
    // REQUIRED_IF_AVAILABLE holds "requiredIfInfoAvailable", with an extra "Info".
    const Case cases[] = {
        { "glimt.security.CertificateStatus", "TRUSTED", "trusted" },
        { "glimt.security.CertificateStatus", "NOT_YET_VALID", "notYetValid" },
        { "glimt.security.CertificateStatus", "PRINCIPAL_MISMATCH", "principalMismatch" },
        { "glimt.security.CertificateStatus", "UNTRUSTED_SIGNERS", "untrustedSigners" },
        { "glimt.security.CertificateStatus", "INVALID_CHAIN", "invalidChain" },
        { "glimt.security.CertificateStatus", "REVOKED", "revoked" },
        { "glimt.security.ReferencesValidationSetting", "VALID_OR_UNKNOWN_IDENTITY", "validOrUnknownIdentity" },
        { "glimt.security.RevocationCheckSettings", "REQUIRED_IF_AVAILABLE", "requiredIfInfoAvailable" },
        { "glimt.security.RevocationCheckSettings", "ALWAYS_REQUIRED", "alwaysRequired" },
        { "glimt.security.SignerTrustSettings", "PLAYLIST_SIGNING", "playlistSigning" },
        { "glimt.security.SignatureStatus", "UNKNOWN", "unknown" },
        { "glimt.net.SharedObjectFlushStatus", "PENDING", "pending" },
    };
    for (const Case& c : cases) {
        // Made anew for each row and outside the lambda: if the lookup throws, it stays empty and
        // can't match through the previous row's value.
        std::string value;
        EXPECT_EQ(errorOf([&] { value = string(get(securityDefinition(c.className), c.constant)); }), 0) << lastMessage;
        EXPECT_EQ(value, c.value) << c.className << "." << c.constant;
    }
}

// The platform's certificate layer supplies nothing: a certificate a script makes answers null
// from every getter and 0 from version.
TEST_F(CertificateClasses, CertificatesAreMadeButNotFilledIn)
{
    struct Case {
        const char* className;
        std::vector<const char*> getters;
    };
    // version is left out of these lists because it answers a number, not null; it is checked on
    // its own at the end.
    const Case cases[] = {
        { "glimt.security.X509Certificate",
            { "serialNumber", "signatureAlgorithmOID", "signatureAlgorithmParams", "issuer", "validNotBefore", "validNotAfter",
                "subject", "subjectPublicKeyAlgorithmOID", "subjectPublicKey", "issuerUniqueID", "subjectUniqueID", "encoded" } },
        { "glimt.security.X500DistinguishedName",
            { "commonName", "organizationName", "organizationalUnitName", "localityName", "stateOrProvinceName", "countryName" } },
    };
    for (const Case& c : cases) {
        for (const char* getter : c.getters) {
            // Starts as undefined, which the check below rejects, so a getter that never ran can't
            // pass for one that answered null.
            Atom value = pondrak::undefinedAtom;
            EXPECT_EQ(errorOf([&] {
                // Slot 0 is the receiver and isn't counted, hence one element with an argument
                // count of 0.
                Atom argv[] = { pondrak::nullObjectAtom };
                // Each getter gets a new object, so reading one can't affect the next.
                Atom made = api::display::objectOfAtom(securityDefinition(c.className))->construct(0, argv);
                value = get(made, getter);
            }),
                0)
                << c.className << "." << getter << ": " << lastMessage;
            // Null, of whatever type the getter declares.
            EXPECT_TRUE(pondrak::isNullOrUndefined(value) && value != pondrak::undefinedAtom) << c.className << "." << getter;
        }
    }
    Atom version = pondrak::undefinedAtom;
    EXPECT_EQ(errorOf([&] {
        Atom argv[] = { pondrak::nullObjectAtom };
        version = get(api::display::objectOfAtom(securityDefinition("glimt.security.X509Certificate"))->construct(0, argv), "version");
    }),
        0)
        << lastMessage;
    // Compares whole atoms, so null or the initial undefined would fail here; only the integer 0
    // passes.
    EXPECT_EQ(version, pondrak::AvmCore::intToAtom(0));
}

} // namespace
} // namespace player::testing
