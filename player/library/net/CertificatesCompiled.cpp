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

} // namespace pondrak::playerlib
