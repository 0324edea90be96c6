#pragma once

#include "debug/telemetry/Amf3Composites.h"
#include "vm/core/Atom.h"

#include <memory>

namespace pondrak {
class Toplevel;
}

namespace player {

// Script values as telemetry values and back, for metric values, command arguments and command
// results. Both directions go through the core library's object serialisation (class aliases,
// sealed and dynamic members, the dynamic-property writer, an object met twice written once), so
// a value reaches the profiler as a script would serialise it. The converter holds the tables
// its values' class descriptions live in: a value it made must be written before it goes.
class TelemetryValueConverter {
public:
    TelemetryValueConverter();
    ~TelemetryValueConverter();
    TelemetryValueConverter(const TelemetryValueConverter&) = delete;
    TelemetryValueConverter& operator=(const TelemetryValueConverter&) = delete;

    // undefined and functions become null; anything the serialisation cannot write raises its
    // script error through the toplevel.
    telemetry::Amf3Value toTelemetry(pondrak::Toplevel* toplevel, pondrak::Atom value);
    // A value the script side cannot read back becomes undefined.
    pondrak::Atom toScript(pondrak::Toplevel* toplevel, const telemetry::Amf3Value& value);

private:
    struct Tables;
    std::unique_ptr<Tables> m_tables;
};

} // namespace player
