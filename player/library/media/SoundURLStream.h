#pragma once

#include "gc/GCRootedMember.h"
#include "player/script/ScriptURLLoad.h"

#include <cstdint>
#include <string>

namespace player {

class SoundObject;

// The URL load of a Sound: its permission steps, then the stream's data fed to the Sound as it
// comes. While the load runs it keeps the Sound alive (a rooted, counted reference), so that a
// Sound only played, never held, hears its load to the end; once the load ended or the Sound let
// go of it, nothing reaches the Sound any more. The Sound keeps the stream until close.
class SoundURLStream final : public ScriptURLLoad {
public:
    SoundURLStream(SoundObject& sound, bool checkPolicyFile);

    bool open(PlayerAvmCore& core, SecurityContext& caller);
    bool wasOpened() const { return m_opened; }
    // The Sound lets go (close, a new owner): the platform load stops, nothing more is heard.
    void detach();

    // URLReadSink
    // Before the stream starts: the server must allow the upload of a file body and the
    // script's header lines; with checkPolicyFile its policy file is read first, whatever it
    // allows.
    bool mayOpen() override;
    void streamOpened(int64_t expectedLength) override;
    void responseStatus(int status, const std::string& responseURL) override;
    void responseReceived(const URLResponse& response) override;
    void dataReceived(const uint8_t* bytes, size_t length) override;
    void streamCompleted() override;
    void streamFailed(int status) override;

private:
    enum class Step { Upload, Headers, Policy, Open };
    SoundObject* sound() const { return m_sound.get(); }
    // The question of the current step; false when the step asks nothing.
    bool askOfStep(URLPermissionAsk& ask) const;
    // False when the answer ends the load.
    bool stepAnswered(const URLPermissionAsk& ask, bool allowed);
    void refuse(const URLPermissionAsk& ask);
    void fail();

    grumel::GCRootedMember<SoundObject> m_sound;
    bool m_checkPolicyFile;
    bool m_opened { false };
    bool m_openSent { false };
    bool m_waiting { false };
    bool m_finalURLSeen { false };
    Step m_step { Step::Upload };
};

} // namespace player
