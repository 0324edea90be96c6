// The native half of SecureSocket: the TLS connection's result kept for the certificate status,
// and the certificate natives of a platform whose certificate layer supplies nothing.
#include "player/library/net/SecureSocketObject.h"

#include "api/display/EventSystem.h"
#include "player/core/CorePlayer.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/ErrorCodes.h"
#include "vm/core/Toplevel.h"
#include "vm/library/ByteArray/ByteArrayNatives.h"
#include "vm/library/Serialization/NativeInstance.h"

namespace player {

pondrak::ClassClosure* SecureSocketClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<SecureSocketClass, SecureSocketObject>(cvtable);
}

bool SecureSocketClass::get_isSupported()
{
    auto* core = static_cast<PlayerAvmCore*>(this->core());
    return core->corePlayer().contentVersion() >= SecureSocketObject::kFirstSupportedVersion;
}

void SecureSocketObject::checkConstruction()
{
    auto* core = static_cast<PlayerAvmCore*>(scriptCore());
    if (core->corePlayer().contentVersion() < kFirstSupportedVersion)
        core->throwFormattedError(pondrak::BuiltinClassId::IllegalOperationError, kFeatureUnavailableNowError, {});
}

// The platform's certificate layer accepts no certificate: every call ends in ArgumentError 2004
// once the argument passed its checks.
void SecureSocketObject::addBinaryChainBuildingCertificate(pondrak::Atom certificate, bool)
{
    auto* bytes = dynamic_cast<pondrak::ByteArrayObject*>(api::display::objectOfAtom(certificate));
    if (bytes && bytes->isShareable())
        toplevel()->throwArgumentError(kSharedByteArrayRefusedError);
    toplevel()->throwArgumentError(pondrak::kInvalidParameterError);
}

// The platform's certificate layer gives out no certificate.
pondrak::ScriptObject* SecureSocketObject::get_serverCertificate()
{
    return nullptr;
}

bool SecureSocketObject::getConnectionResultSet()
{
    return m_resultSet;
}

uint32_t SecureSocketObject::getConnectionResult()
{
    return uint32_t(m_result);
}

void SecureSocketObject::linkSecured(int32_t result)
{
    m_resultSet = true;
    m_result = result;
}

} // namespace player
