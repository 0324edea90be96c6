#pragma once

#include "legacy/core/ScriptObject.h"

#include <string>

namespace legacy {

// The part of a movie clip's timeline that the legacy engine reads. The display list implements it;
// tests use small stand-ins.
class ScriptThread {
public:
    virtual ~ScriptThread() = default;
    // The instance name, and the parent timeline (null for a level's root).
    virtual const char* instanceName() const = 0;
    virtual ScriptThread* parentThread() const = 0;
    // The level number of a movie's main timeline, -1 for other timelines.
    virtual int32_t levelNumber() const = 0;
    // The first child, in sibling order, of a kind that paths name (button, clip, text field, loaded
    // movie) whose instance name matches, or null.
    virtual ScriptThread* findChild(foundation::StringRep16* name, CaseRule rule) const = 0;
    // The root-lock flag set by newer content, and the content version of the timeline's movie.
    virtual bool rootLocked() const { return false; }
    virtual int movieVersion() const { return 10; }

    ScriptObject* legacyObject { nullptr };
};

// A clip's script object: values reach it only through its handle.
class ScriptClipObject : public ScriptObject {
public:
    ScriptClipObject(ScriptThread* timeline, CorePlayer* player);
    ~ScriptClipObject() override;
    ScriptThread* getTimeline() const override { return m_timeline; }
    // Cuts the clip object from its timeline; the contents are cleared unless keepContents.
    void detach(bool keepContents);

private:
    ScriptThread* m_timeline;
    bool m_detached { false };
};

// A weak, path-carrying reference to an object. A clip's handle keeps the clip's dotted target path,
// so a reference taken before the clip was replaced at the same path finds the new clip.
class ScriptObjectHandle {
public:
    explicit ScriptObjectHandle(ScriptObject* object);
    ~ScriptObjectHandle() = default;

    enum class Check { Apply, Skip };
    ScriptObject* resolve(Check check) const;
    // The object lost its contents: only the path can find a clip again.
    void detachReferent() { m_referent = nullptr; }
    const std::string& path() const { return m_path; }
    bool hasPath() const { return m_hasPath; }
    ScriptObject* referent() const { return m_referent; }

private:
    ScriptObject* m_referent;
    CorePlayer* m_player;
    std::string m_path;
    bool m_hasPath { false };
};

} // namespace legacy
