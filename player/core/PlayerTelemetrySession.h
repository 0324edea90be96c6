#pragma once

#include "debug/telemetry/SocketTransport.h"
#include "debug/telemetry/Telemetry.h"
#include "debug/telemetry/TelemetrySettings.h"
#include "gc/GCHooks.h"
#include "player/core/PlayerTelemetry.h"
#include "render/software/RenderTelemetry.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace player {

class CorePlayer;

// The figures one memory report is made of, gathered from the heap, the collector, the
// player's bitmap counters, the network buffers and telemetry itself.
struct MemoryFigures {
    uint64_t heapCommittedPages { 0 };
    uint64_t heapUsedPages { 0 };
    uint64_t managedPages { 0 };
    uint64_t managedUsedBytes { 0 };
    uint64_t byteArrayBytes { 0 };
    uint64_t sessionBytes { 0 };
    uint64_t transportBytes { 0 };
    uint64_t samplerBytes { 0 };
    std::array<uint32_t, 18> bitmapBytes {};
    uint64_t sharedNetworkBytes { 0 };
    double streamBytes { 0 };
    uint32_t otherPlayersKB { 0 };
};

// The memory metrics in the order they are compared and written; each has its slot in the
// table of values last written.
struct MemoryMetric {
    const char* name;
    uint32_t slot;
};
inline constexpr std::array<MemoryMetric, 17> kMemoryMetrics { {
    { ".mem.total", 0 },
    { ".mem.used", 1 },
    { ".mem.managed", 2 },
    { ".mem.managed.used", 3 },
    { ".mem.bytearray", 4 },
    { ".mem.bitmap", 5 },
    { ".mem.bitmap.source", 13 },
    { ".mem.bitmap.cache", 9 },
    { ".mem.bitmap.filter", 10 },
    { ".mem.bitmap.image", 11 },
    { ".mem.bitmap.data", 12 },
    { ".mem.bitmap.display", 14 },
    { ".mem.script", 8 },
    { ".mem.network", 6 },
    { ".mem.network.shared", 7 },
    { ".mem.otherinstances", 16 },
    { ".mem.telemetry.overhead", 18 },
} };

// The kilobyte values of kMemoryMetrics, in the same order. Sums wrap as 32-bit counters do.
std::array<uint32_t, 17> memoryMetricValues(const MemoryFigures& figures);
// The metric a bitmap memory category is reported under; the empty text for categories that
// have none.
const char* memoryCategoryName(uint32_t category);
// Bytes to kilobytes, to the nearest.
inline uint32_t roundedKilobytes(uint64_t bytes) { return uint32_t((bytes + 512) / 1024); }

// Where a display object was drawn, in pixels of the surface drawn into: a ".region" record (the
// rectangle, then the instance name and the class name, null when there is none, and whether the
// object changed since the last report).
class TelemetryRegion final : public telemetry::Amf3ClassObject {
public:
    TelemetryRegion(const std::array<int32_t, 4>& bounds, const std::string* name, const std::string* symbolName, bool modified);
    const telemetry::Amf3Traits* classDescription() const override;
    void writeSealedMembers(telemetry::Amf3Output& output) const override;

private:
    std::array<int32_t, 4> m_bounds;
    bool m_hasName;
    std::string m_name;
    bool m_hasSymbolName;
    std::string m_symbolName;
    bool m_modified;
};

// The part of a BitmapData an operation touched: a ".bitmapDataRegion" record with its id.
class TelemetryBitmapDataRegion final : public telemetry::Amf3ClassObject {
public:
    TelemetryBitmapDataRegion(const std::array<int32_t, 4>& bounds, int32_t id)
        : m_bounds(bounds)
        , m_id(id)
    {
    }
    const telemetry::Amf3Traits* classDescription() const override;
    void writeSealedMembers(telemetry::Amf3Output& output) const override;

private:
    std::array<int32_t, 4> m_bounds;
    int32_t m_id;
};

// Bounds in twips (xmin, xmax, ymin, ymax) shifted by the surface offset and divided by the
// twips per pixel, truncating toward zero; all 0 for a scale of 0.
std::array<int32_t, 4> regionPixels(const std::array<int32_t, 4>& bounds, int32_t dx, int32_t dy, int32_t scale);

// The script side of the profiler's commands: the handlers scripts registered, run for requests
// whose names have no leading '.'. The script core installs it with the first registration and
// lets it go with the core.
class TelemetryScriptCommands {
public:
    virtual ~TelemetryScriptCommands() = default;
    // Whether the request was answered here (a request left unanswered gets "Invalid method").
    virtual bool runScriptCommand(telemetry::TelemetryCommandContext& context, bool detailedMetricsOn) = 0;
};

// The player's side of a telemetry session: it announces the player to the profiler, says
// which capture categories may be started, checks the detailed-metrics password, writes the
// periodic CPU and memory metrics and answers the commands addressed to the player. It is also
// what the player core reports its spans and markers to (PlayerTelemetry).
class PlayerTelemetrySession final : public PlayerTelemetry,
                                     public glimt::render::RenderTelemetry,
                                     private telemetry::TelemetryCommandHandler,
                                     private telemetry::TelemetryPollListener {
public:
    static constexpr const char* kVersion = "33,1,1,345";
    static constexpr const char* kDottedVersion = "33.1.1.345";
    static constexpr uint64_t kCpuInterval = 100001;
    static constexpr size_t kLastValueSlots = 39;

    // The transport, when given, is polled by the tick and tells this object when the
    // connection ends.
    PlayerTelemetrySession(CorePlayer& player, telemetry::Telemetry& session, const telemetry::TelemetrySettings& settings,
        telemetry::SocketTransport* transport = nullptr);
    ~PlayerTelemetrySession() override;
    PlayerTelemetrySession(const PlayerTelemetrySession&) = delete;
    PlayerTelemetrySession& operator=(const PlayerTelemetrySession&) = delete;

    // PlayerTelemetry.
    bool isActive() const override { return m_session.isActive(); }
    uint64_t openSpan() override;
    bool hasOpenSpan() const override { return m_session.openSpans() > 0; }
    void closeSpan(const char* name, uint64_t start) override;
    void closeSpanWithValue(const char* name, uint64_t start, int64_t value) override;
    void closeSpanWithText(const char* name, uint64_t start, const std::string& text) override;
    void writeMetric(const char* name, double value) override;
    void writeMarker(const char* name) override;
    void writeIntMetric(const char* name, int32_t value) override { m_session.writeIntMetric(name, value); }
    void writeUintMetric(const char* name, uint32_t value) override { m_session.writeUintMetric(name, value); }
    void writeTextMetric(const char* name, const std::string& value) override { m_session.writeStringMetric(name, value); }
    void writeBooleanMetric(const char* name, bool value) override { m_session.writeBoolMetric(name, value); }
    // The transport's poll (which runs the session's tick and this object's update), or both
    // directly without a transport.
    void tick() override;
    void attachCore() override { setCoreReady(); }
    // The script core goes: its command handlers go with it.
    void detachCore() override;
    bool isCapturing3D() const override { return m_session.isActive() && m_threeDOn; }
    bool wantsAllocationTraces() const override { return m_allocTracesAvailable || m_allAllocTracesAvailable; }
    // Tracing starts with detailed metrics, or at once when they already started.
    void setAllocationTracer(telemetry::TelemetryAllocationSampler* tracer) override;
    void writeObjectMetric(const char* name, telemetry::Amf3ClassObject& object) override;
    glimt::render::RenderTelemetry* renderTelemetry() override { return this; }

    // The movie's telemetry-enable tag asks for detailed metrics, with the password digest it
    // carries or null without one.
    void startDetailedMetrics(const uint8_t* digest);
    // The periodic update: memory metrics and, with CPU capture, the CPU load.
    void update() override;
    // The connection ended: sampling stops.
    void stopCapture() override;
    void setCoreReady() { m_coreReady = true; }
    // Writes the metric only when it differs from the value last written under the slot.
    void writeChangedMetric(uint32_t slot, std::string_view name, uint64_t value);
    void writeMemoryMetrics();
    MemoryFigures gatherMemoryFigures();

    // The script side of the commands, made by the first registration; null before.
    TelemetryScriptCommands* scriptCommands() const { return m_scriptCommands.get(); }
    void setScriptCommands(std::unique_ptr<TelemetryScriptCommands> commands) { m_scriptCommands = std::move(commands); }
    // Requests for the name come to this player (false when the session has a handler for it).
    bool registerScriptCommand(std::string_view name) { return m_session.registerCommandHandler(name, this); }
    void unregisterScriptCommand(std::string_view name) { m_session.unregisterCommandHandler(name); }
    // The session clock, 0 while the session is not active.
    uint64_t spanMarker() { return m_session.isActive() ? m_session.now() : 0; }
    bool isConnected() const { return m_transport && m_transport->isConnected(); }

    // RenderTelemetry: regions are reported while the profiler has display objects captured.
    bool recordsRegions() const override { return m_session.isActive() && m_displayObjectsOn; }
    // The renderer's spans, recorded whenever the session records.
    bool openRenderSpan(uint64_t& start) override;
    void closeRenderSpan(const char* name, uint64_t start) override { closeSpan(name, start); }
    uint64_t regionSpanStart() override { return m_session.now(); }
    // The renderer enters and leaves a nested surface at a position in the units of the bounds
    // drawn inside: regions drawn inside are shifted by the sum of the positions.
    void pushSurfaceOffset(int32_t x, int32_t y) override;
    void popSurfaceOffset() override;
    // The node's instance name, the class name of its script object and whether it (or, when
    // it did not, its mask) changed since its region was last reported.
    void writeNodeRegion(const char* spanName, uint64_t start, glimt::render::RenderNode& node, const foundation::SRECT& bounds,
        int32_t factor) override;
    void writeUpdateRegion(uint64_t start, const foundation::SRECT& pixels) override;
    // Takes the next id and, while regions are reported, writes ".player.bitmapdata".
    int32_t bitmapCreated(int32_t width, int32_t height) override;
    void writeBitmapRegion(const char* spanName, uint64_t start, const foundation::SRECT& pixels, int32_t id) override;
    // The region of a display object drawn under the span (force-written with the span). An
    // empty rectangle is written as zeros only when a region of this span, or of one nested in
    // it, was already written; otherwise nothing is.
    void writeRegionSpan(std::string_view spanName, uint64_t start, const std::array<int32_t, 4>& bounds, int32_t twipsPerPixel,
        const std::string* name, const std::string* symbolName, bool modified);
    // The end of a render pass or a bitmap drawing: the offsets go, and the nodes reported as
    // changed are marked reported.
    void endRegionReport() override;
    // BitmapData ids, from 1.
    int32_t nextBitmapDataId() { return ++m_lastBitmapDataId; }

    telemetry::Telemetry& session() const { return m_session; }
    int32_t instance() const { return m_instance; }
    bool customMetricsOn() const { return m_customMetricsOn; }
    bool isCategoryOn(std::string_view category) const;

private:
    // The collector's spans go to the session.
    class CollectorSink final : public grumel::TelemetrySink {
    public:
        explicit CollectorSink(telemetry::Telemetry& session)
            : m_session(session)
        {
        }
        bool isActive() const override { return m_session.isActive(); }
        uint64_t currentTime() const override { return m_session.now(); }
        void writeSpan(const char* name, uint64_t startTime, uint64_t value) override;

    private:
        telemetry::Telemetry& m_session;
    };

    bool handle(telemetry::TelemetryCommandContext& context) override;
    void writePlayerInformation();
    void updateCpu();
    void startAllocationTracing();

    CorePlayer& m_player;
    telemetry::Telemetry& m_session;
    telemetry::SocketTransport* m_transport;
    std::unique_ptr<CollectorSink> m_collectorSink;
    std::unique_ptr<TelemetryScriptCommands> m_scriptCommands;
    bool m_threeDAvailable { false };
    bool m_threeDOn { false };
    bool m_displayObjectsAvailable { false };
    bool m_displayObjectsOn { false };
    bool m_samplerAvailable { false };
    bool m_customMetricsOn { false };
    bool m_cpuCapture { false };
    bool m_allocTracesAvailable { false };
    bool m_allocTracesOn { false };
    bool m_allAllocTracesAvailable { false };
    bool m_allAllocTracesOn { false };
    int32_t m_gcAllocationTracesThreshold { 0 };
    telemetry::TelemetryAllocationSampler* m_allocationTracer { nullptr };
    bool m_coreReady { false };
    std::array<uint8_t, 32> m_passwordDigest {};
    std::array<uint64_t, kLastValueSlots> m_lastValues {};
    uint64_t m_lastCpuTime { 0 };
    double m_lastCpuSeconds { 0 };
    double m_lastCpuValue { 0 };
    int32_t m_instance { 0 };
    std::vector<std::pair<int32_t, int32_t>> m_surfaceOffsets;
    // The nodes reported as changed in this pass, marked reported when it ends.
    std::vector<glimt::render::RenderNode*> m_modifiedNodes;
    uint64_t m_lastRegionTime { 0 };
    int32_t m_lastBitmapDataId { 0 };
};

// What a player streams telemetry through when "telemetry.cfg" or the launcher's flags name a
// profiler: the connection, the session over it and the player's side of it.
struct PlayerTelemetryConnection {
    std::unique_ptr<telemetry::SocketTransport> transport;
    std::unique_ptr<telemetry::Telemetry> session;
    std::unique_ptr<PlayerTelemetrySession> player;

    PlayerTelemetryConnection();
    ~PlayerTelemetryConnection();
};

// The folder "telemetry.cfg" is read from: the user's configuration folder, or the one a test
// or the launcher set.
std::string playerTelemetryConfigFolder();
void setPlayerTelemetryConfigFolder(const std::string& folder);
// Starts telemetry for a new player when the settings read for it name a profiler; null
// otherwise.
std::unique_ptr<PlayerTelemetryConnection> startPlayerTelemetry(CorePlayer& player);

} // namespace player
