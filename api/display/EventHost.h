#pragma once

#include "vm/core/Atom.h"

#include <cstdint>

namespace pondrak {
class ScriptObject;
class String;
}

namespace api::display {

// What the event flow asks of the player that runs it.
class EventHost {
public:
    // Calls the listener with the event as its one argument, under the script time limit. An
    // exception the listener throws is reported as uncaught (naming the dispatcher) and goes
    // no further.
    virtual void callListener(pondrak::ScriptObject* listener, pondrak::ScriptObject* event,
        pondrak::ScriptObject* dispatcher)
        = 0;
    // Calls the function with no arguments under the script time limit; false when it threw,
    // the exception then reported as uncaught.
    virtual bool callFunction(pondrak::ScriptObject* function) = 0;
    // False while the player is being torn down: no listener runs then.
    virtual bool canDispatchEvents() = 0;
    // Nested dispatches on one object beyond this end in error 2094.
    virtual uint32_t dispatchRecursionLimit() = 0;
    // The collector's count of finished collections: weak listeners are purged once per
    // collection.
    virtual uint32_t collectionCount() = 0;
    // Throws Error with the number, the message formatted as errorMessage does.
    [[noreturn]] virtual void throwError(int32_t errorNumber) = 0;
    // One line of trace output.
    virtual void traceLine(pondrak::String* line) = 0;
    // An error event that nobody listened for is offered to the uncaught-error listeners
    // before it is traced: false when one of them prevented its default.
    virtual bool offerUnhandledErrorEvent(pondrak::ScriptObject*) { return true; }
    // Constructs at once the script objects of the nodes timelines placed meanwhile (a clip's
    // navigation placed them); nothing for a player without timelines.
    virtual void constructPlacedObjects() { }
    // "Error #" and the number, with the message text while a debugger is attached.
    virtual pondrak::String* errorMessage(int32_t errorNumber, pondrak::String* argument) = 0;
    // A listener of the type was added to the dispatcher: the player starts what such a
    // listener waits for (the stage's report of stage video availability).
    virtual void listenerAdded(pondrak::ScriptObject*, pondrak::String*) { }
    // A listener of the type was removed from the dispatcher.
    virtual void listenerRemoved(pondrak::ScriptObject*, pondrak::String*) { }
    // Event work timed for the profiler: true, with the span's start, while a session records;
    // the span's end, with a text (an event's type) as its value when one is given.
    virtual bool openTelemetrySpan(uint64_t& start)
    {
        (void)start;
        return false;
    }
    virtual void closeTelemetrySpan(const char* name, uint64_t start, pondrak::String* text)
    {
        (void)name;
        (void)start;
        (void)text;
    }

protected:
    ~EventHost() = default;
};

// A span of event work for a scope, recorded when the host's session recorded as it opened.
// The text must stay alive until the scope ends.
class EventTelemetrySpan {
public:
    EventTelemetrySpan(EventHost& host, const char* name, pondrak::String* text = nullptr)
        : m_host(host)
        , m_name(name)
        , m_text(text)
        , m_recording(host.openTelemetrySpan(m_start))
    {
    }
    ~EventTelemetrySpan()
    {
        if (m_recording)
            m_host.closeTelemetrySpan(m_name, m_start, m_text);
    }
    EventTelemetrySpan(const EventTelemetrySpan&) = delete;
    EventTelemetrySpan& operator=(const EventTelemetrySpan&) = delete;

private:
    EventHost& m_host;
    const char* m_name;
    pondrak::String* m_text;
    uint64_t m_start { 0 };
    bool m_recording;
};

} // namespace api::display
