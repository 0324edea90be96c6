// The classes of glimt.security (Certificates.gs): the name classes have nothing to do beyond
// their constants. The certificate classes ask the platform's certificate layer, which on this
// platform supplies no certificate: every field is null and the version 0.

#include "abc/corelib.h"
#include "abc/playerlib.h"
#include "player/library/LibrarySupport.h"
#include "vm/library/CoreClasses.h"

namespace pondrak::playerlib {

void makeCertificateClasses(ClassMaker& maker)
{
    ClassClosure* object = builtinClassOf(maker.env(), BuiltinClassId::Object);
    for (uint32_t index : { classIndex_glimt_security_CertificateStatus,
             classIndex_glimt_security_ReferencesValidationSetting, classIndex_glimt_security_RevocationCheckSettings,
             classIndex_glimt_security_SignerTrustSettings, classIndex_glimt_security_SignatureStatus,
             classIndex_glimt_security_X509Certificate, classIndex_glimt_security_X500DistinguishedName })
        maker.make(index, object);
}

// No socket hands out a certificate here, and one a script makes has no record.
uint32_t glimt_security_X509Certificate_get_version(ScriptObject*, MethodEnv*)
{
    return 0;
}

String* glimt_security_X509Certificate_get_serialNumber(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X509Certificate_get_signatureAlgorithmOID(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

ScriptObject* glimt_security_X509Certificate_get_issuer(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

DateObject* glimt_security_X509Certificate_get_validNotBefore(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

DateObject* glimt_security_X509Certificate_get_validNotAfter(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

ScriptObject* glimt_security_X509Certificate_get_subject(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X509Certificate_get_subjectPublicKeyAlgorithmOID(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X509Certificate_get_subjectPublicKey(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X509Certificate_get_issuerUniqueID(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X509Certificate_get_subjectUniqueID(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X500DistinguishedName_get_commonName(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X500DistinguishedName_get_organizationName(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X500DistinguishedName_get_organizationalUnitName(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X500DistinguishedName_get_localityName(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X500DistinguishedName_get_stateOrProvinceName(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

String* glimt_security_X500DistinguishedName_get_countryName(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

// The name's text is the platform layer's as well: null, like each of its parts.
String* glimt_security_X500DistinguishedName_toString(ScriptObject*, MethodEnv*)
{
    return nullptr;
}

Atom glimt_security_X509Certificate_get_signatureAlgorithmParams(ScriptObject*, MethodEnv*)
{
    return nullObjectAtom;
}

Atom glimt_security_X509Certificate_get_encoded(ScriptObject*, MethodEnv*)
{
    return nullObjectAtom;
}

} // namespace pondrak::playerlib
