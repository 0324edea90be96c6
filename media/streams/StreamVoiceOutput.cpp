/*
 * Keeps the host's choice and factory in one record for the whole process, guarded by one mutex,
 * so that install replaces the two together and wanted and make never see half of a change.
 */
#include "media/streams/StreamVoiceOutput.h"

#include <mutex>

namespace media {

namespace {

struct Installed {
    std::mutex lock;
    StreamVoiceOutputs::Choice choice;
    StreamVoiceOutputs::Factory factory;
};

Installed& installed()
{
    // Never deleted, so calls made while static objects are being destroyed still find a live
    // mutex.
    static Installed* instance = new Installed;
    return *instance;
}

} // namespace

void StreamVoiceOutputs::install(Choice choice, Factory factory)
{
    Installed& host = installed();
    std::lock_guard<std::mutex> guard(host.lock);
    host.choice = std::move(choice);
    host.factory = std::move(factory);
}

bool StreamVoiceOutputs::wanted(int32_t apiLevel)
{
    Installed& host = installed();
    std::lock_guard<std::mutex> guard(host.lock);
    // The choice runs with the lock held, so it must not call back into install, wanted or make:
    // std::mutex is not recursive.
    return host.choice && host.factory && host.choice(apiLevel);
}

std::unique_ptr<StreamVoiceOutput> StreamVoiceOutputs::make(StreamVoiceSource& source)
{
    Factory factory;
    {
        Installed& host = installed();
        std::lock_guard<std::mutex> guard(host.lock);
        // Copied so that the factory runs unlocked, and an install meanwhile cannot destroy the
        // function being called.
        factory = host.factory;
    }
    return factory ? factory(source) : nullptr;
}

} // namespace media
