/*
 * Backs the script's group specifier class with a builder object from the peer layer, which holds
 * the options and produces the text. Class-level methods encode single pieces without an instance,
 * while instance methods create the builder in the constructor, change it through setters and
 * print it through the text methods. Script values are converted here first: strings become UTF-8,
 * a port becomes a small struct, and null is either refused or passed on as absent. The address
 * encodings answer an error code, which is turned into a script error only after the helper that
 * held the C++ strings has returned.
 */
#include "player/library/net/GroupspecObject.h"

#include "player/library/natives/PackageNatives.h"
#include "shared/messages/PlayerErrors.h"
#include "player/script/PlayerAvmCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/core/Toplevel.h"
#include "vm/library/Serialization/NativeInstance.h"

#include <string>

namespace player {

namespace {

using peer::GroupSpecifierBuilder;
using peer::GroupspecTextError;

// Makes one character of each byte, so it suits only text the peer layer has already encoded;
// UTF-8 text beyond ASCII would come out garbled.
pondrak::String* groupspecString(PlayerAvmCore* core, const std::string& text)
{
    return core->newStringLatin1(text.data(), int32_t(text.size()));
}

// The script's errors for a refused encoding; an empty message, as the class's own checks give,
// except for an IPv4 text without an address.
void throwGroupspecTextError(PlayerAvmCore* core, GroupspecTextError error)
{
    // Only None returns. The other cases have no break and rely on throwErrorWithText not coming
    // back; if it did, control would fall into the next case and report the wrong error.
    switch (error) {
    case GroupspecTextError::None:
        return;
    case GroupspecTextError::Argument:
        throwErrorWithText(*core, pondrak::BuiltinClassId::ArgumentError, 0, core->newStringLatin1(""));
    case GroupspecTextError::InvalidAddress:
        throwErrorWithText(*core, pondrak::BuiltinClassId::ArgumentError, 0, core->newStringLatin1("Invalid address"));
    case GroupspecTextError::Range:
        throwErrorWithText(*core, pondrak::BuiltinClassId::RangeError, 0, core->newStringLatin1(""));
    }
}

// The port argument as the script sees it: null and undefined are none; otherwise whether it
// is true as a condition and its number.
peer::GroupspecPort groupspecPortOf(PlayerAvmCore* core, pondrak::Atom port)
{
    // Truth and number are kept apart because they can disagree: the number 0 gives { true, false,
    // 0 }, while the string "0" gives { true, true, 0 }. An absent port leaves the struct at its
    // defaults.
    if (pondrak::isNullOrUndefined(port))
        return {};
    return { true, core->atomToBoolean(port), core->atomToNumber(port) };
}

// Adds the address's option to the specifier, or answers the error that refuses it; the texts
// are gone before the caller throws.
GroupspecTextError addMulticastAddressTo(
    GroupSpecifierBuilder& builder, pondrak::String* address, const peer::GroupspecPort& port, pondrak::String* source)
{
    // An absent source and an empty one stay different: null reaches the builder as a null
    // pointer, "" as a pointer to an empty string. The pointer refers to this frame's string, so
    // it is good only for the call.
    std::string sourceText = source ? PlayerAvmCore::utf8(source) : std::string();
    return builder.addIPMulticastAddress(PlayerAvmCore::utf8(address), port, source ? &sourceText : nullptr);
}

// The option text of an address, or the error that refuses it; the texts are gone before the
// caller throws.
GroupspecTextError multicastOptionOf(PlayerAvmCore* core, pondrak::String* address, const peer::GroupspecPort& port,
    pondrak::String* source, pondrak::String** option)
{
    std::string sourceText = source ? PlayerAvmCore::utf8(source) : std::string();
    peer::GroupspecTextResult result
        = peer::groupspecIPMulticastOption(PlayerAvmCore::utf8(address), port, source ? &sourceText : nullptr);
    // The option is written only on success; after a refusal the caller's pointer keeps the value
    // it had, so the error must be looked at first.
    if (result.ok())
        *option = groupspecString(core, result.hex);
    return result.error;
}

// Shared by the posting and publish encodings, which differ only in the kind. Null is refused, but
// an empty password is encoded like any other.
pondrak::String* authorizationOf(
    PlayerAvmCore* core, GroupSpecifierBuilder::PasswordKind kind, pondrak::String* password)
{
    if (!password)
        core->toplevel()->throwNullArgumentError("password");
    return groupspecString(core, GroupSpecifierBuilder::encodeAuthorization(kind, PlayerAvmCore::utf8(password)));
}

} // namespace

pondrak::ClassClosure* GroupspecClass::createClassClosure(pondrak::VTable* cvtable)
{
    return pondrak::newClassOfNativeInstances<GroupspecClass, GroupspecObject>(cvtable);
}

PlayerAvmCore* GroupspecClass::playerCore() const
{
    // The cast is unchecked: this class may only be created in a core that is a PlayerAvmCore.
    return static_cast<PlayerAvmCore*>(core());
}

int32_t GroupspecClass::get_maxSupportedGroupspecVersion()
{
    return GroupSpecifierBuilder::kMaxSupportedVersion;
}

pondrak::String* GroupspecClass::encodePostingAuthorization(pondrak::String* password)
{
    return authorizationOf(playerCore(), GroupSpecifierBuilder::PasswordKind::Posting, password);
}

pondrak::String* GroupspecClass::encodePublishAuthorization(pondrak::String* password)
{
    return authorizationOf(playerCore(), GroupSpecifierBuilder::PasswordKind::Publish, password);
}

pondrak::String* GroupspecClass::encodeIPMulticastAddressSpec(
    pondrak::String* address, pondrak::Atom port, pondrak::String* source)
{
    PlayerAvmCore* core = playerCore();
    if (!address)
        core->toplevel()->throwNullArgumentError("address");
    pondrak::String* option = nullptr;
    // A refusal throws from here, so the script gets an error and not the null that option starts
    // with.
    throwGroupspecTextError(core, multicastOptionOf(core, address, groupspecPortOf(core, port), source, &option));
    return option;
}

pondrak::String* GroupspecClass::encodeBootstrapPeerIDSpec(pondrak::String* peerID)
{
    PlayerAvmCore* core = playerCore();
    if (!peerID)
        core->toplevel()->throwNullArgumentError("peerID");
    return groupspecString(core, GroupSpecifierBuilder::encodeBootstrapPeer(PlayerAvmCore::utf8(peerID)));
}

GroupspecObject::~GroupspecObject() = default;

PlayerAvmCore* GroupspecObject::playerCore() const
{
    return static_cast<PlayerAvmCore*>(core());
}

// The builder is stored only after both checks have passed, so a constructor that throws leaves
// m_builder as it was. A second run replaces the builder, and the options set on the old one are
// lost.
void GroupspecObject::ctor(pondrak::String* name)
{
    PlayerAvmCore* core = playerCore();
    if (!name || name->length() == 0)
        throwErrorWithText(
            *core, pondrak::BuiltinClassId::ArgumentError, 0, core->newStringLatin1("Name can not be empty"));
    SecurityContext* caller = core->callerSecurityContext();
    if (!caller)
        core->throwFormattedError(pondrak::BuiltinClassId::SecurityError, kNoSecurityContextError, {});
    // The content version is that of the code calling the constructor, read once here; the builder
    // keeps working from it whoever calls the members later.
    int32_t version = caller->contentVersion();
    m_builder = std::make_unique<GroupSpecifierBuilder>(PlayerAvmCore::utf8(name), version);
}

// Every instance method must reach the options through this and not through m_builder, which may
// be null. Even reading a flag creates the fallback, with content version 0; a constructor that
// runs afterwards replaces it, so don't hold the reference across script calls.
GroupSpecifierBuilder& GroupspecObject::builder()
{
    if (!m_builder)
        m_builder = std::make_unique<GroupSpecifierBuilder>(std::string(), 0);
    return *m_builder;
}

// With setFlag, the single path for the boolean properties below: each pair names its flag, and
// the state lives in the builder alone.
bool GroupspecObject::flag(Flag which)
{
    return builder().flag(which);
}

void GroupspecObject::setFlag(Flag which, bool enabled)
{
    builder().setFlag(which, enabled);
}

bool GroupspecObject::get_routingEnabled()
{
    return flag(Flag::Routing);
}

void GroupspecObject::set_routingEnabled(bool enabled)
{
    setFlag(Flag::Routing, enabled);
}

bool GroupspecObject::get_multicastEnabled()
{
    return flag(Flag::Multicast);
}

void GroupspecObject::set_multicastEnabled(bool enabled)
{
    setFlag(Flag::Multicast, enabled);
}

bool GroupspecObject::get_objectReplicationEnabled()
{
    return flag(Flag::ObjectReplication);
}

void GroupspecObject::set_objectReplicationEnabled(bool enabled)
{
    setFlag(Flag::ObjectReplication, enabled);
}

bool GroupspecObject::get_postingEnabled()
{
    return flag(Flag::Posting);
}

void GroupspecObject::set_postingEnabled(bool enabled)
{
    setFlag(Flag::Posting, enabled);
}

bool GroupspecObject::get_serverChannelEnabled()
{
    return flag(Flag::ServerChannel);
}

void GroupspecObject::set_serverChannelEnabled(bool enabled)
{
    setFlag(Flag::ServerChannel, enabled);
}

// This flag is stored in the negative sense, as its name says: true means peer-to-peer is off, and
// the value passes through without being inverted.
bool GroupspecObject::get_peerToPeerDisabled()
{
    return flag(Flag::PeerToPeerDisabled);
}

void GroupspecObject::set_peerToPeerDisabled(bool disabled)
{
    setFlag(Flag::PeerToPeerDisabled, disabled);
}

bool GroupspecObject::get_ipMulticastMemberUpdatesEnabled()
{
    return flag(Flag::IPMulticastMemberUpdates);
}

void GroupspecObject::set_ipMulticastMemberUpdatesEnabled(bool enabled)
{
    setFlag(Flag::IPMulticastMemberUpdates, enabled);
}

// Success is silent; the builder's false is the only sign of failure, and it becomes a script
// Error with id 0.
void GroupspecObject::makeUnique()
{
    // Without the kernel's generator there is no suffix that others cannot guess: say so
    // rather than make a weak one.
    if (!builder().makeUnique()) {
        PlayerAvmCore* core = playerCore();
        throwErrorWithText(*core, pondrak::BuiltinClassId::Error, 0,
            core->newStringLatin1("No secure random source for a unique group."));
    }
}

void GroupspecObject::setPassword(
    GroupSpecifierBuilder::PasswordKind kind, pondrak::String* password, pondrak::String* salt)
{
    // Null and "" are told apart for password and salt alike: the local string is empty in both
    // cases, but null is passed as a null pointer. Dropping the conditional pointers below would
    // turn "no password" into an empty one.
    std::string passwordText = password ? PlayerAvmCore::utf8(password) : std::string();
    std::string saltText = salt ? PlayerAvmCore::utf8(salt) : std::string();
    builder().setPassword(kind, password ? &passwordText : nullptr, salt ? &saltText : nullptr);
}

void GroupspecObject::setPublishPassword(pondrak::String* password, pondrak::String* salt)
{
    setPassword(GroupSpecifierBuilder::PasswordKind::Publish, password, salt);
}

void GroupspecObject::setPostingPassword(pondrak::String* password, pondrak::String* salt)
{
    setPassword(GroupSpecifierBuilder::PasswordKind::Posting, password, salt);
}

// Null is the only value refused at this level; other text, even empty, goes on to the builder.
void GroupspecObject::addBootstrapPeer(pondrak::String* peerID)
{
    if (!peerID)
        playerCore()->toplevel()->throwNullArgumentError("peerID");
    builder().addBootstrapPeer(PlayerAvmCore::utf8(peerID));
}

void GroupspecObject::addIPMulticastAddress(pondrak::String* address, pondrak::Atom port, pondrak::String* source)
{
    PlayerAvmCore* core = playerCore();
    if (!address)
        core->toplevel()->throwNullArgumentError("address");
    // The port is converted before any C++ string is made, since converting an object can run
    // script code that throws. The address check comes earlier still, so a null address is
    // reported whatever the port is.
    peer::GroupspecPort portValue = groupspecPortOf(core, port);
    throwGroupspecTextError(core, addMulticastAddressTo(builder(), address, portValue, source));
}

int32_t GroupspecObject::get_minGroupspecVersion()
{
    return builder().minVersion();
}

void GroupspecObject::set_minGroupspecVersion(int32_t version)
{
    builder().setMinVersion(version);
}

// The text a script prints or logs leaves the passwords out; a script that means to hand them
// on asks for groupspecWithAuthorizations.
pondrak::String* GroupspecObject::toString()
{
    // Delegates so that the printed form and groupspecWithoutAuthorizations cannot drift apart.
    return groupspecWithoutAuthorizations();
}

// Built from the current options at each call, so text handed out earlier does not follow later
// changes.
pondrak::String* GroupspecObject::groupspecWithoutAuthorizations()
{
    return groupspecString(playerCore(), builder().withoutAuthorizations());
}

pondrak::String* GroupspecObject::groupspecWithAuthorizations()
{
    return groupspecString(playerCore(), builder().withAuthorizations());
}

// Gives the authorizations without the rest of the specifier. Like groupspecWithAuthorizations,
// its result must stay out of toString.
pondrak::String* GroupspecObject::authorizations()
{
    return groupspecString(playerCore(), builder().authorizations());
}

} // namespace player
