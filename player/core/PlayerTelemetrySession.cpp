#include "player/core/PlayerTelemetrySession.h"

#include "api/display/DisplayNodes.h"
#include "debug/telemetry/SocketTransport.h"
#include "debug/telemetry/TelemetryAllocationSampler.h"
#include "foundation/files/GlimtFileString.h"
#include "foundation/hash/Sha256.h"
#include "foundation/net/NetworkBuffers.h"
#include "gc/CollectionPolicy.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "movie/display/SObject.h"
#include "movie/display/SObjectRenderNode.h"
#include "platform/PlatformTime.h"
#include "platform/xdg/XdgFolders.h"
#include "player/core/CorePlayer.h"
#include "player/globals/CTGlobals.h"
#include "player/script/PlayerAvmCore.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptObject.h"
#include "vm/core/Traits.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <mutex>

namespace player {

namespace {

// Instance numbers of the players that stream telemetry, process-wide, from 0.
std::atomic<int32_t> s_nextInstance { 0 };

std::mutex& configFolderLock()
{
    static std::mutex lock;
    return lock;
}

std::string& configFolderOverride()
{
    static std::string folder;
    return folder;
}

uint32_t truncatedKilobytes(uint64_t bytes)
{
    return uint32_t(bytes / 1024);
}

// "package::Name" of the object's class, the name alone in no package.
std::string classNameOf(const pondrak::ScriptObject& object)
{
    const pondrak::Traits* traits = object.traits();
    if (!traits)
        return {};
    if (!traits->name())
        return traits->describe();
    std::string text;
    if (const pondrak::Namespace* ns = traits->ns(); ns && ns->uri()) {
        text = PlayerAvmCore::utf8(ns->uri());
        if (!text.empty())
            text += "::";
    }
    return text + PlayerAvmCore::utf8(traits->name());
}

std::array<int32_t, 4> regionEdges(const foundation::SRECT& rect)
{
    return { rect.xmin, rect.xmax, rect.ymin, rect.ymax };
}


} // namespace

const char* memoryCategoryName(uint32_t category)
{
    switch (category) {
    case 1:
    case 2:
    case 4:
        return ".mem.bitmap.image";
    case 3:
        return ".mem.bitmap.data";
    case 5:
    case 6:
    case 10:
        return ".mem.bitmap.filter";
    case 11:
        return ".mem.bitmap.display";
    case 12:
        return ".mem.bitmap.cache";
    case 15:
        return ".mem.script";
    case 17:
        return ".mem.bitmap.source";
    default:
        return "";
    }
}

std::array<uint32_t, 17> memoryMetricValues(const MemoryFigures& figures)
{
    const std::array<uint32_t, 18>& bitmaps = figures.bitmapBytes;
    uint32_t transportKB = roundedKilobytes(figures.transportBytes);
    uint32_t overheadKB = roundedKilobytes(figures.sessionBytes) + roundedKilobytes(figures.samplerBytes);
    uint32_t scriptKB = roundedKilobytes(bitmaps[15]);
    uint32_t bitmapKB = roundedKilobytes(uint32_t(bitmaps[0] - bitmaps[15]));
    uint32_t cacheKB = 0, filterKB = 0, imageKB = 0, dataKB = 0, sourceKB = 0, displayKB = 0;
    if (bitmapKB) {
        cacheKB = roundedKilobytes(bitmaps[12]);
        filterKB = roundedKilobytes(uint32_t(bitmaps[5] + bitmaps[6] + bitmaps[10]));
        imageKB = roundedKilobytes(uint32_t(bitmaps[1] + bitmaps[2] + bitmaps[4]));
        dataKB = roundedKilobytes(bitmaps[3]);
        sourceKB = roundedKilobytes(bitmaps[17]);
        displayKB = roundedKilobytes(bitmaps[11]);
    } else {
        scriptKB = 0;
    }
    uint32_t sharedKB = roundedKilobytes(figures.sharedNetworkBytes);
    uint32_t streamsKB = uint32_t(figures.streamBytes * (1.0 / 1024.0));
    // The telemetry connection's own buffers are not network memory of the player.
    uint32_t networkKB = sharedKB < transportKB ? streamsKB : streamsKB + sharedKB - transportKB;
    uint32_t common = networkKB + bitmapKB + overheadKB + scriptKB;
    return {
        uint32_t(common + figures.heapCommittedPages * 4),
        uint32_t(common + figures.heapUsedPages * 4),
        uint32_t(figures.managedPages * 4),
        truncatedKilobytes(figures.managedUsedBytes),
        truncatedKilobytes(figures.byteArrayBytes),
        bitmapKB,
        sourceKB,
        cacheKB,
        filterKB,
        imageKB,
        dataKB,
        displayKB,
        scriptKB,
        networkKB,
        sharedKB,
        figures.otherPlayersKB,
        overheadKB,
    };
}

// Empty bounds of the display list.
constexpr int32_t kEmptyRegionBounds = 0x7ffffff;

TelemetryRegion::TelemetryRegion(const std::array<int32_t, 4>& bounds, const std::string* name, const std::string* symbolName, bool modified)
    : m_bounds(bounds)
    , m_hasName(name != nullptr)
    , m_name(name ? *name : std::string())
    , m_hasSymbolName(symbolName != nullptr)
    , m_symbolName(symbolName ? *symbolName : std::string())
    , m_modified(modified)
{
}

const telemetry::Amf3Traits* TelemetryRegion::classDescription() const
{
    static const telemetry::Amf3StaticTraits traits(".region", { "xmin", "xmax", "ymin", "ymax", "name", "symbolname", "modified" });
    return &traits;
}

void TelemetryRegion::writeSealedMembers(telemetry::Amf3Output& output) const
{
    for (int32_t bound : m_bounds)
        output.writeInt(bound);
    output.writeText(m_hasName ? &m_name : nullptr);
    output.writeText(m_hasSymbolName ? &m_symbolName : nullptr);
    output.writeBool(m_modified);
}

const telemetry::Amf3Traits* TelemetryBitmapDataRegion::classDescription() const
{
    static const telemetry::Amf3StaticTraits traits(".bitmapDataRegion", { "xmin", "xmax", "ymin", "ymax", "id" });
    return &traits;
}

void TelemetryBitmapDataRegion::writeSealedMembers(telemetry::Amf3Output& output) const
{
    for (int32_t bound : m_bounds)
        output.writeInt(bound);
    output.writeInt(m_id);
}

std::array<int32_t, 4> regionPixels(const std::array<int32_t, 4>& bounds, int32_t dx, int32_t dy, int32_t scale)
{
    if (scale == 0)
        return {};
    auto pixels = [scale](int64_t twips) { return int32_t(twips / scale); };
    return { pixels(int64_t(bounds[0]) + dx), pixels(int64_t(bounds[1]) + dx), pixels(int64_t(bounds[2]) + dy),
        pixels(int64_t(bounds[3]) + dy) };
}

void PlayerTelemetrySession::pushSurfaceOffset(int32_t x, int32_t y)
{
    if (!m_surfaceOffsets.empty()) {
        x += m_surfaceOffsets.back().first;
        y += m_surfaceOffsets.back().second;
    }
    m_surfaceOffsets.emplace_back(x, y);
}

void PlayerTelemetrySession::popSurfaceOffset()
{
    if (!m_surfaceOffsets.empty())
        m_surfaceOffsets.pop_back();
}

void PlayerTelemetrySession::endRegionReport()
{
    m_surfaceOffsets.clear();
    for (glimt::render::RenderNode* node : m_modifiedNodes)
        node->renderState().flags &= ~glimt::render::RenderNodeState::kChangedSinceReport;
    m_modifiedNodes.clear();
}

void PlayerTelemetrySession::writeNodeRegion(const char* spanName, uint64_t start, glimt::render::RenderNode& node,
    const foundation::SRECT& bounds, int32_t factor)
{
    if (!m_session.isActive())
        return;
    constexpr uint32_t changed = glimt::render::RenderNodeState::kChangedSinceReport;
    bool modified = false;
    if (node.renderState().flags & changed) {
        m_modifiedNodes.push_back(&node);
        modified = true;
    } else if (glimt::render::RenderNode* mask = node.mask(); mask && (mask->renderState().flags & changed)) {
        m_modifiedNodes.push_back(mask);
        modified = true;
    }
    const std::string* name = nullptr;
    std::string symbolName;
    bool hasSymbolName = false;
    if (auto* displayNode = dynamic_cast<movie::SObjectRenderNode*>(&node)) {
        const movie::SObject& owner = displayNode->owner();
        if (owner.hasName())
            name = &owner.name();
        if (const pondrak::ScriptObject* object = api::display::DisplayNodes::objectOf(&owner)) {
            symbolName = classNameOf(*object);
            hasSymbolName = true;
        }
    }
    std::array<int32_t, 4> edges = bounds.isEmpty() ? std::array<int32_t, 4> { kEmptyRegionBounds, -kEmptyRegionBounds,
                                                          kEmptyRegionBounds, -kEmptyRegionBounds }
                                                    : regionEdges(bounds);
    writeRegionSpan(spanName, start, edges, factor, name, hasSymbolName ? &symbolName : nullptr, modified);
}

void PlayerTelemetrySession::writeUpdateRegion(uint64_t start, const foundation::SRECT& pixels)
{
    if (!m_session.isActive())
        return;
    TelemetryRegion region(regionEdges(pixels), nullptr, nullptr, false);
    m_session.writeObjectSpan(".rend.update", start, &region, true, telemetry::FilterMode::Cached);
}

int32_t PlayerTelemetrySession::bitmapCreated(int32_t width, int32_t height)
{
    int32_t id = nextBitmapDataId();
    if (recordsRegions()) {
        TelemetryBitmapDataRegion region({ 0, width, 0, height }, id);
        m_session.writeObjectMetric(".player.bitmapdata", &region, telemetry::FilterMode::Cached);
    }
    return id;
}

void PlayerTelemetrySession::writeBitmapRegion(const char* spanName, uint64_t start, const foundation::SRECT& pixels, int32_t id)
{
    if (!m_session.isActive())
        return;
    TelemetryBitmapDataRegion region(regionEdges(pixels), id);
    m_session.writeObjectSpan(spanName, start, &region, true, telemetry::FilterMode::Cached);
}

void PlayerTelemetrySession::writeRegionSpan(std::string_view spanName, uint64_t start, const std::array<int32_t, 4>& bounds,
    int32_t twipsPerPixel, const std::string* name, const std::string* symbolName, bool modified)
{
    if (!m_session.isActive())
        return;
    std::array<int32_t, 4> pixels {};
    if (bounds[0] == kEmptyRegionBounds) {
        if (m_lastRegionTime < start)
            return;
    } else {
        std::pair<int32_t, int32_t> offset = m_surfaceOffsets.empty() ? std::pair<int32_t, int32_t>() : m_surfaceOffsets.back();
        pixels = regionPixels(bounds, offset.first, offset.second, twipsPerPixel);
    }
    TelemetryRegion region(pixels, name, symbolName, modified);
    m_session.writeObjectSpan(spanName, start, &region, true, telemetry::FilterMode::Cached);
    m_lastRegionTime = start;
}

void PlayerTelemetrySession::CollectorSink::writeSpan(const char* name, uint64_t startTime, uint64_t value)
{
    if (value)
        m_session.writeUintSpan(name, startTime, uint32_t(value), false, telemetry::FilterMode::Cached);
    else
        m_session.writeSpan(name, startTime, false, telemetry::FilterMode::Cached);
}

PlayerTelemetrySession::PlayerTelemetrySession(CorePlayer& player, telemetry::Telemetry& session,
    const telemetry::TelemetrySettings& settings, telemetry::SocketTransport* transport)
    : m_player(player)
    , m_session(session)
    , m_transport(transport)
    , m_threeDAvailable(settings.stage3DCapture)
    , m_displayObjectsAvailable(settings.displayObjectCapture)
    , m_samplerAvailable(settings.samplerEnabled)
    , m_cpuCapture(settings.cpuCapture)
    , m_allocTracesAvailable(settings.scriptObjectAllocationTraces)
    , m_allAllocTracesAvailable(settings.allGCAllocationTraces)
    , m_gcAllocationTracesThreshold(settings.gcAllocationTracesThreshold)
    , m_instance(s_nextInstance.fetch_add(1))
{
    m_lastCpuTime = m_session.now();
    m_lastCpuSeconds = platform::getProcessCpuTime();
    if (grumel::GC* gc = m_player.gc()) {
        m_collectorSink = std::make_unique<CollectorSink>(m_session);
        gc->setTelemetry(m_collectorSink.get());
    }
    writePlayerInformation();
    update();
    // Sampling is not offered by this runtime, whatever the settings say.
    if (m_session.isActive())
        m_session.writeStringMetric(".tlm.category.unavailable", "sampler");
    m_samplerAvailable = false;
    m_passwordDigest = foundation::Sha256::digest(settings.password.data(), settings.password.size());
    if (m_cpuCapture)
        m_session.writeStringMetric(".tlm.category.start", "cpu");
    const std::pair<const char*, bool> categories[] = {
        { "3D", m_threeDAvailable },
        { "sampler", m_samplerAvailable },
        { "displayobjects", m_displayObjectsAvailable },
        { "alloctraces", m_allocTracesAvailable },
        { "allalloctraces", m_allAllocTracesAvailable },
    };
    for (const auto& [name, available] : categories)
        m_session.writeStringMetric(available ? ".tlm.category.enable" : ".tlm.category.disable", name);
    for (const char* command : { ".snapshot.get", ".displayList.get", ".player.gc" })
        m_session.registerCommandHandler(command, this);
    if (m_transport)
        m_transport->bindPlayer(this);
}

PlayerTelemetrySession::~PlayerTelemetrySession()
{
    m_scriptCommands.reset();
    if (m_transport)
        m_transport->bindPlayer(nullptr);
    for (const char* command : { ".snapshot.get", ".displayList.get", ".player.gc" })
        m_session.unregisterCommandHandler(command);
    if (grumel::GC* gc = m_player.gc(); gc && gc->telemetry() == m_collectorSink.get())
        gc->setTelemetry(nullptr);
}

void PlayerTelemetrySession::writePlayerInformation()
{
    if (!m_session.isActive())
        return;
    m_session.writeStringMetric(".player.version", kVersion);
    m_session.writeStringMetric(".player.qorversion", kDottedVersion);
    m_session.writeStringMetric(".player.type", "Qor");
    m_session.writeBoolMetric(".player.debugger", m_player.globals().isDebuggingPlayer());
    m_session.writeDoubleMetric(".player.global.date", m_player.globals().startDate());
    m_session.writeUintMetric(".player.instance", uint32_t(m_instance));
    if (CorePlayer* primordial = m_player.mainPlayer(); primordial && primordial != &m_player) {
        if (auto* root = dynamic_cast<PlayerTelemetrySession*>(primordial->telemetry()))
            m_session.writeUintMetric(".player.root", uint32_t(root->instance()));
    }
    m_session.writeUintMetric(".platform.cpucount", platform::getProcessorCount());
}

uint64_t PlayerTelemetrySession::openSpan()
{
    m_session.spanOpened();
    return m_session.now();
}

void PlayerTelemetrySession::closeSpan(const char* name, uint64_t start)
{
    m_session.writeSpan(name, start, false, telemetry::FilterMode::Cached);
    m_session.spanClosed();
}

void PlayerTelemetrySession::closeSpanWithValue(const char* name, uint64_t start, int64_t value)
{
    if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max())
        m_session.writeIntSpan(name, start, int32_t(value), false, telemetry::FilterMode::Cached);
    else
        m_session.writeValueSpan(name, start, telemetry::Amf3Value::number(double(value)), false, telemetry::FilterMode::Cached);
    m_session.spanClosed();
}

bool PlayerTelemetrySession::openRenderSpan(uint64_t& start)
{
    if (!m_session.isActive())
        return false;
    start = openSpan();
    return true;
}

void PlayerTelemetrySession::closeSpanWithText(const char* name, uint64_t start, const std::string& text)
{
    m_session.writeStringSpan(name, start, text, false, telemetry::FilterMode::Cached);
    m_session.spanClosed();
}

void PlayerTelemetrySession::writeMetric(const char* name, double value)
{
    m_session.writeDoubleMetric(name, value);
}

void PlayerTelemetrySession::writeMarker(const char* name)
{
    m_session.writeTime(name);
}

void PlayerTelemetrySession::tick()
{
    if (m_transport) {
        m_transport->poll();
        return;
    }
    m_session.tick();
    update();
}

void PlayerTelemetrySession::writeObjectMetric(const char* name, telemetry::Amf3ClassObject& object)
{
    m_session.writeObjectMetric(name, &object, telemetry::FilterMode::Cached);
}

bool PlayerTelemetrySession::isCategoryOn(std::string_view category) const
{
    if (category == "3D")
        return m_threeDOn;
    if (category == "displayobjects")
        return m_displayObjectsOn;
    if (category == "alloctraces")
        return m_allocTracesOn;
    if (category == "allalloctraces")
        return m_allAllocTracesOn;
    if (category == "customMetrics")
        return m_customMetricsOn;
    return false;
}

void PlayerTelemetrySession::startDetailedMetrics(const uint8_t* digest)
{
    if (digest) {
        // Compared in full whatever differs first, so the time taken tells nothing of the password.
        uint8_t difference = 0;
        for (size_t i = 0; i < m_passwordDigest.size(); ++i)
            difference |= uint8_t(digest[i] ^ m_passwordDigest[i]);
        if (difference) {
            m_session.writeStringMetric(".tlm.detailedMetrics.error", "Wrong password");
            return;
        }
    }
    m_customMetricsOn = true;
    m_session.writeStringMetric(".tlm.category.start", "customMetrics");
    const std::pair<const char*, std::pair<bool, bool*>> categories[] = {
        { "3D", { m_threeDAvailable, &m_threeDOn } },
        { "displayobjects", { m_displayObjectsAvailable, &m_displayObjectsOn } },
        { "alloctraces", { m_allocTracesAvailable, &m_allocTracesOn } },
        { "allalloctraces", { m_allAllocTracesAvailable, &m_allAllocTracesOn } },
    };
    for (const auto& [name, flags] : categories) {
        if (!flags.first)
            continue;
        *flags.second = true;
        m_session.writeStringMetric(".tlm.category.start", name);
    }
    startAllocationTracing();
    m_session.writeBoolMetric(".tlm.detailedMetrics.start", true);
}

void PlayerTelemetrySession::setAllocationTracer(telemetry::TelemetryAllocationSampler* tracer)
{
    m_allocationTracer = tracer;
    startAllocationTracing();
}

void PlayerTelemetrySession::startAllocationTracing()
{
    if (!m_allocationTracer || !m_session.isActive())
        return;
    if (m_allocTracesOn)
        m_allocationTracer->startObjectTracing(&m_session);
    if (m_allAllocTracesOn)
        m_allocationTracer->startAllTracing(&m_session, m_gcAllocationTracesThreshold);
}

void PlayerTelemetrySession::update()
{
    if (!m_session.isActive())
        return;
    writeMemoryMetrics();
    if (m_cpuCapture)
        updateCpu();
    if (m_allocationTracer && m_allocTracesAvailable) {
        m_allocationTracer->report();
        m_allocationTracer->flushRecords();
    }
}

void PlayerTelemetrySession::updateCpu()
{
    uint64_t now = m_session.now();
    if (now - m_lastCpuTime < kCpuInterval)
        return;
    double cpu = platform::getProcessCpuTime();
    double value = (cpu - m_lastCpuSeconds) / double(now - m_lastCpuTime) * 1000000.0 * platform::getProcessorCount();
    if (value != m_lastCpuValue) {
        m_session.writeDoubleMetric(".player.cpu", value);
        m_lastCpuValue = value;
    }
    m_lastCpuSeconds = cpu;
    m_lastCpuTime = now;
}

void PlayerTelemetrySession::detachCore()
{
    m_coreReady = false;
    m_scriptCommands.reset();
}

void PlayerTelemetrySession::stopCapture()
{
    if (m_allocationTracer)
        m_allocationTracer->stop();
}

void PlayerTelemetrySession::writeChangedMetric(uint32_t slot, std::string_view name, uint64_t value)
{
    if (slot >= m_lastValues.size() || m_lastValues[slot] == value)
        return;
    m_session.writeUint64Metric(name, value);
    m_lastValues[slot] = value;
}

MemoryFigures PlayerTelemetrySession::gatherMemoryFigures()
{
    MemoryFigures figures;
    if (grumel::GCHeap* heap = grumel::GCHeap::instance()) {
        grumel::GCHeap::PageFigures pages = heap->pageFigures();
        figures.heapCommittedPages = pages.committed;
        figures.heapUsedPages = pages.allocated;
    }
    if (grumel::GC* gc = m_player.gc()) {
        figures.managedPages = gc->policy().blocksOwned;
        figures.managedUsedBytes = gc->allocatedBytes();
        figures.byteArrayBytes = gc->dependentBytes(0);
    }
    figures.sessionBytes = m_session.memoryUsed(&figures.transportBytes);
    if (m_allocationTracer)
        figures.samplerBytes = m_allocationTracer->memoryUsed();
    figures.bitmapBytes = m_player.bitmapMemory();
    figures.sharedNetworkBytes = foundation::networkBufferBytes() + foundation::netMessageBufferBytes();
    figures.streamBytes = m_player.streamMemory()->streamBytes();
    figures.otherPlayersKB = CTGlobals::otherPlayersMemoryKB(&m_player);
    return figures;
}

void PlayerTelemetrySession::writeMemoryMetrics()
{
    std::array<uint32_t, 17> values = memoryMetricValues(gatherMemoryFigures());
    for (size_t i = 0; i < kMemoryMetrics.size(); ++i)
        writeChangedMetric(kMemoryMetrics[i].slot, kMemoryMetrics[i].name, values[i]);
}

bool PlayerTelemetrySession::handle(telemetry::TelemetryCommandContext& context)
{
    const std::string* method = context.request().method();
    if (!method || method->empty())
        return false;
    if ((*method)[0] != '.')
        return m_scriptCommands && m_scriptCommands->runScriptCommand(context, m_customMetricsOn);
    if (*method != ".player.gc")
        return false;
    if (grumel::GC* gc = m_player.gc())
        gc->requestFullCollection();
    return true;
}

PlayerTelemetryConnection::PlayerTelemetryConnection() = default;

PlayerTelemetryConnection::~PlayerTelemetryConnection()
{
    // The player's side lets go of the session first, then the session of the connection.
    player.reset();
    if (session)
        session->stop();
    session.reset();
    transport.reset();
}

std::string playerTelemetryConfigFolder()
{
    {
        std::lock_guard<std::mutex> guard(configFolderLock());
        if (!configFolderOverride().empty())
            return configFolderOverride();
    }
    return telemetry::telemetryConfigFolder(platform::xdg::XdgFolders::fromEnvironment().configHome);
}

void setPlayerTelemetryConfigFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> guard(configFolderLock());
    configFolderOverride() = folder;
}

std::unique_ptr<PlayerTelemetryConnection> startPlayerTelemetry(CorePlayer& player)
{
    telemetry::TelemetrySettings settings;
    foundation::GlimtFileString folder = foundation::GlimtFileString::GlimtFileStringUTF8(playerTelemetryConfigFolder().c_str());
    telemetry::readTelemetryConfig(settings, folder);
    if (!settings.hasAddress())
        return nullptr;
    auto connection = std::make_unique<PlayerTelemetryConnection>();
    connection->transport = std::make_unique<telemetry::SocketTransport>(player.asyncHandle(), settings.host, settings.port);
    connection->session = std::make_unique<telemetry::Telemetry>(connection->transport.get());
    connection->transport->bindSession(connection->session.get());
    connection->session->start();
    connection->player = std::make_unique<PlayerTelemetrySession>(player, *connection->session, settings, connection->transport.get());
    return connection;
}

} // namespace player
