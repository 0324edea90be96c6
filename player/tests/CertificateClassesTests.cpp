// The classes of glimt.security: the constants of the certificate and signature names (one
// whose name and value differ), and the certificate classes, whose getters raise 1001 while no
// TLS socket fills them.

#include "player/script/PlayerToplevel.h"
#include "player/tests/ScriptCallTest.h"
#include "vm/core/ClassClosure.h"

#include <gtest/gtest.h>

namespace player::testing {
namespace {

using pondrak::Atom;

class CertificateClasses : public ScriptCallTest {
protected:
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
        std::string value;
        EXPECT_EQ(errorOf([&] { value = string(get(securityDefinition(c.className), c.constant)); }), 0) << lastMessage;
        EXPECT_EQ(value, c.value) << c.className << "." << c.constant;
    }
}

TEST_F(CertificateClasses, CertificatesAreMadeButNotFilledIn)
{
    for (const char* className : { "glimt.security.X509Certificate", "glimt.security.X500DistinguishedName" }) {
        const char* getter = std::string(className).find("X509") != std::string::npos ? "serialNumber" : "commonName";
        EXPECT_EQ(errorOf([&] {
            Atom cls = securityDefinition(className);
            Atom argv[] = { pondrak::nullObjectAtom };
            Atom made = api::display::objectOfAtom(cls)->construct(0, argv);
            get(made, getter);
        }),
            1001)
            << className;
        EXPECT_NE(lastMessage.find(getter), std::string::npos) << lastMessage;
    }
}

} // namespace
} // namespace player::testing
