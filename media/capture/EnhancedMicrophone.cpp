/*
 * Lets many microphones take turns on one shared input without knowing of each other. Each wrapper
 * decides in open() which input it uses and keeps to that until it is closed or opened again; the
 * later calls follow m_onShared. The manager owns the shared input and records its holder, and its
 * lock covers both as well as each use of the input. A wrapper that is displaced is only marked
 * lost: its reads then fail, and it leaves the shared side when it is closed.
 */
#include "media/capture/EnhancedMicrophone.h"

namespace media {

// A microphone's input: the device's own, or the shared voice-processing input while the
// microphone holds it. Called on the microphone's capture thread; the shared input is used
// only under the manager's lock, so that another microphone taking it never meets a read.
class SelectingMicrophoneInput final : public PlatformMicrophoneInput {
public:
    SelectingMicrophoneInput(EnhancedMicrophoneManager& manager, std::unique_ptr<PlatformMicrophoneInput> device)
        : m_manager(manager)
        , m_device(std::move(device))
    {
    }
    // Closing here also clears the manager's holder pointer if it names this object, so the
    // manager is not left pointing at a destroyed wrapper.
    ~SelectingMicrophoneInput() override { close(); }

    bool open(int32_t sampleRate, int32_t blockSamples) override
    {
        close();
        // The mode is looked at only here, so a later change leaves an open input where it is.
        // When no shared input can be had, control falls through to the device's own.
        if (m_manager.enhanced()) {
            std::lock_guard<std::mutex> lock(m_manager.m_lock);
            if (PlatformMicrophoneInput* shared = m_manager.takeSharedLocked(this)) {
                m_onShared = true;
                m_lost = false;
                if (shared->open(sampleRate, blockSamples))
                    return true;
                // A shared input that fails to open is given up again, and the device's own input
                // is not tried in its place.
                m_manager.releaseLocked(this);
                m_onShared = false;
                return false;
            }
        }
        return m_device && m_device->open(sampleRate, blockSamples);
    }

    void close() override
    {
        if (!m_onShared) {
            if (m_device)
                m_device->close();
            return;
        }
        std::lock_guard<std::mutex> lock(m_manager.m_lock);
        // Does nothing if another microphone has taken over meanwhile, so a displaced wrapper
        // cannot close the input under its new holder.
        m_manager.releaseLocked(this);
        m_onShared = false;
    }

    bool read(int16_t* destination) override
    {
        if (!m_onShared)
            return m_device && m_device->read(destination);
        std::lock_guard<std::mutex> lock(m_manager.m_lock);
        // A displaced wrapper must stop here, since m_shared may by now be delivering blocks to
        // another holder.
        if (m_lost || !m_manager.m_shared)
            return false;
        return m_manager.m_shared->read(destination);
    }

    int32_t fullScale() const override
    {
        if (!m_onShared)
            return m_device ? m_device->fullScale() : PlatformMicrophoneInput::fullScale();
        std::lock_guard<std::mutex> lock(m_manager.m_lock);
        return m_manager.m_shared ? m_manager.m_shared->fullScale() : PlatformMicrophoneInput::fullScale();
    }

    bool hasOwnEchoCancellation() const override
    {
        if (!m_onShared)
            return m_device && m_device->hasOwnEchoCancellation();
        std::lock_guard<std::mutex> lock(m_manager.m_lock);
        return m_manager.m_shared && m_manager.m_shared->hasOwnEchoCancellation();
    }

    bool isLost() const override
    {
        if (!m_onShared)
            return m_device && m_device->isLost();
        std::lock_guard<std::mutex> lock(m_manager.m_lock);
        return m_lost || !m_manager.m_shared || m_manager.m_shared->isLost();
    }

    // Under the manager's lock: another microphone took the shared input.
    void loseSharedLocked() { m_lost = true; }

private:
    EnhancedMicrophoneManager& m_manager;
    std::unique_ptr<PlatformMicrophoneInput> m_device;
    // Written by the thread that opens and closes the input, read by any; m_lost under the
    // manager's lock.
    std::atomic<bool> m_onShared { false };
    bool m_lost { false };
};

EnhancedMicrophoneManager& EnhancedMicrophoneManager::instance()
{
    static EnhancedMicrophoneManager manager;
    return manager;
}

bool EnhancedMicrophoneManager::setEnhanced(bool enhanced)
{
    // The exchange hands back the previous mode in one atomic step, so of several threads asking
    // for the same change only one advances the generation.
    if (m_enhanced.exchange(enhanced) == enhanced)
        return false;
    ++m_generation;
    return true;
}

// The holder is marked lost before the input it uses is destroyed. The new factory is only stored;
// it runs when a wrapper next takes the shared input.
void EnhancedMicrophoneManager::setSharedInputFactory(InputFactory factory)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_holder)
        m_holder->loseSharedLocked();
    m_holder = nullptr;
    m_shared.reset();
    m_factory = std::move(factory);
}

bool EnhancedMicrophoneManager::hasSharedInput()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return bool(m_factory);
}

std::unique_ptr<PlatformMicrophoneInput> EnhancedMicrophoneManager::selectingInput(
    std::unique_ptr<PlatformMicrophoneInput> deviceInput)
{
    return std::make_unique<SelectingMicrophoneInput>(*this, std::move(deviceInput));
}

PlatformMicrophoneInput* EnhancedMicrophoneManager::takeSharedLocked(SelectingMicrophoneInput* holder)
{
    if (!m_shared && m_factory)
        m_shared = m_factory();
    if (!m_shared)
        return nullptr;
    // The input is closed before it changes hands, so the new holder can open it with its own rate
    // and block size. A holder that takes it again is neither closed nor marked lost here.
    if (m_holder && m_holder != holder) {
        m_shared->close();
        m_holder->loseSharedLocked();
    }
    m_holder = holder;
    return m_shared.get();
}

void EnhancedMicrophoneManager::releaseLocked(SelectingMicrophoneInput* holder)
{
    if (m_holder != holder)
        return;
    if (m_shared)
        m_shared->close();
    m_holder = nullptr;
}

} // namespace media
