#pragma once

#include "net/peer/groups/GroupSpecifierBuilder.h"
#include "vm/core/Atom.h"
#include "vm/core/ClassClosure.h"
#include "vm/core/PlainObject.h"

#include <cstdint>
#include <memory>

namespace pondrak {
class String;
}

namespace player {

class PlayerAvmCore;

// GroupSpecifier's class: the encodings that need no specifier.
class GroupspecClass : public pondrak::ClassClosure {
public:
    using pondrak::ClassClosure::ClassClosure;
    static pondrak::ClassClosure* createClassClosure(pondrak::VTable* cvtable);

    int32_t get_maxSupportedGroupspecVersion();
    pondrak::String* encodePostingAuthorization(pondrak::String* password);
    pondrak::String* encodePublishAuthorization(pondrak::String* password);
    pondrak::String* encodeIPMulticastAddressSpec(
        pondrak::String* address, pondrak::Atom port, pondrak::String* source);
    pondrak::String* encodeBootstrapPeerIDSpec(pondrak::String* peerID);

private:
    PlayerAvmCore* playerCore() const;
};

// The native half of GroupSpecifier: the options of one group specifier text
// (peer::GroupSpecifierBuilder), set by the script's members and printed by its text methods.
// Only groupspecWithAuthorizations and authorizations carry the passwords.
class GroupspecObject : public pondrak::PlainObject {
public:
    using pondrak::PlainObject::PlainObject;
    ~GroupspecObject() override;

    void ctor(pondrak::String* name);
    void makeUnique();

    bool get_routingEnabled();
    void set_routingEnabled(bool enabled);
    bool get_multicastEnabled();
    void set_multicastEnabled(bool enabled);
    bool get_objectReplicationEnabled();
    void set_objectReplicationEnabled(bool enabled);
    bool get_postingEnabled();
    void set_postingEnabled(bool enabled);
    bool get_serverChannelEnabled();
    void set_serverChannelEnabled(bool enabled);
    bool get_peerToPeerDisabled();
    void set_peerToPeerDisabled(bool disabled);
    bool get_ipMulticastMemberUpdatesEnabled();
    void set_ipMulticastMemberUpdatesEnabled(bool enabled);

    void setPublishPassword(pondrak::String* password, pondrak::String* salt);
    void setPostingPassword(pondrak::String* password, pondrak::String* salt);
    void addBootstrapPeer(pondrak::String* peerID);
    void addIPMulticastAddress(pondrak::String* address, pondrak::Atom port, pondrak::String* source);
    int32_t get_minGroupspecVersion();
    void set_minGroupspecVersion(int32_t version);

    pondrak::String* toString();
    pondrak::String* groupspecWithoutAuthorizations();
    pondrak::String* groupspecWithAuthorizations();
    pondrak::String* authorizations();

private:
    using Flag = peer::GroupSpecifierBuilder::Flag;
    PlayerAvmCore* playerCore() const;
    bool flag(Flag which);
    void setFlag(Flag which, bool enabled);
    void setPassword(peer::GroupSpecifierBuilder::PasswordKind kind, pondrak::String* password, pondrak::String* salt);
    // The options, made by the constructor; members called on an object whose constructor did
    // not run (a subclass that skipped it) see a specifier of the name "" instead of crashing.
    peer::GroupSpecifierBuilder& builder();

    std::unique_ptr<peer::GroupSpecifierBuilder> m_builder;
};

} // namespace player
