#pragma once

#include <cstddef>
#include <cstdint>

namespace movie {

// A net stream as the player's visitors drive it; the media streams implement it.
class NetStream {
public:
    // Resumes playback that the player paused.
    virtual void resumeForPlayer() = 0;
    // Pauses playback for the player; the visitors pass level 0.
    virtual void pauseForPlayer(int level) = 0;
    // Resets the video output after a change of render mode or a loss of GPU resources.
    virtual void resetVideoOutput() = 0;
    // Suspends a playing stream: remembers its playhead once and switches its sound off.
    virtual void suspendPlayback() = 0;
    // Undoes suspendPlayback.
    virtual void restorePlayback() = 0;
    // The stream's script object, or null.
    virtual void* getScriptObject() = 0;

protected:
    ~NetStream() = default;
};

// Whether code of one security context may access objects of another; the URL loading and
// security subsystem implements it.
class SecurityContext {
public:
    virtual bool canAccess(SecurityContext* other, int flag) = 0;

protected:
    ~SecurityContext() = default;
};

// A net connection with its streams, in list order; the net connections implement it.
class NetConnection {
public:
    virtual uint32_t netStreamCount() = 0;
    // Null for a stream that went during the walk.
    virtual NetStream* netStreamAt(uint32_t index) = 0;
    virtual SecurityContext* securityContext() = 0;
    // Appends the script objects of the connection, of each of its streams and of the
    // shared objects bound to it to the player's published keep-alive list.
    virtual void retainScriptObjects() = 0;

protected:
    ~NetConnection() = default;
};

// The player as a walk over its net streams sees it: its connections in list order and the
// keep-alive list that holds their script objects while a visitor runs.
class NetStreamOwner {
public:
    virtual uint32_t netConnectionCount() = 0;
    virtual NetConnection* netConnectionAt(uint32_t index) = 0;
    // Publishes a fresh keep-alive list with room for 128 entries.
    virtual void publishKeepAliveList() = 0;
    // Unpublishes the list and releases every reference it holds.
    virtual void unpublishKeepAliveList() = 0;

protected:
    ~NetStreamOwner() = default;
};

// One task run over the player's net streams. Instances live on the stack of the player
// operation that runs them.
class NetStreamVisitor {
public:
    virtual ~NetStreamVisitor() = default;
    // True stops the whole walk.
    virtual bool visit(NetStream* stream) = 0;
    // False skips the connection's streams.
    virtual bool accepts(NetConnection*) { return true; }
};

// Runs a visitor over every stream of every connection it accepts, in list order, with
// the script objects of every connection kept alive for the whole walk.
void forEachNetStream(NetStreamOwner& player, NetStreamVisitor& visitor);

// Pauses every stream when the player goes to the background; resumes them when it returns.
class NetStreamPauseVisitor final : public NetStreamVisitor {
public:
    explicit NetStreamPauseVisitor(bool resume)
        : m_resume(resume)
    {
    }
    bool visit(NetStream* stream) override;

private:
    bool m_resume;
};

class NetStreamVideoResetVisitor final : public NetStreamVisitor {
public:
    bool visit(NetStream* stream) override;
};

// The script object a list visitor fills by index; the VM's script objects implement it.
class ScriptListTarget {
public:
    virtual void setUintProperty(uint32_t index, uintptr_t atom) = 0;

protected:
    ~ScriptListTarget() = default;
};

// Lists the script objects of the streams that a security context may access, as object
// atoms at indices 0, 1, ... of a script list.
class NetStreamListVisitor final : public NetStreamVisitor {
public:
    NetStreamListVisitor(ScriptListTarget* list, SecurityContext* securityContext)
        : m_list(list)
        , m_securityContext(securityContext)
    {
    }
    bool visit(NetStream* stream) override;
    bool accepts(NetConnection* connection) override;
    uint32_t count() const { return m_count; }

private:
    ScriptListTarget* m_list;
    SecurityContext* m_securityContext;
    uint32_t m_count { 0 };
};

class NetStreamResumeVisitor final : public NetStreamVisitor {
public:
    bool visit(NetStream* stream) override;
};

class NetStreamSuspendVisitor final : public NetStreamVisitor {
public:
    bool visit(NetStream* stream) override;
};

class NetStreamRestoreVisitor final : public NetStreamVisitor {
public:
    bool visit(NetStream* stream) override;
};

} // namespace movie
