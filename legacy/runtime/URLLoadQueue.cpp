#include "legacy/runtime/URLLoadQueue.h"

#include "foundation/text/PlatformText.h"
#include "gc/SystemAlloc.h"
#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/NativeTable.h"
#include "legacy/runtime/LegacySound.h"

#include <algorithm>
#include <utility>

namespace legacy {

namespace {

constexpr uint32_t kHidden = kVarDontEnum | kVarDontDelete;

bool startsStream(int status) { return status == 0 || (status >= 200 && status <= 299); }

} // namespace

// One request from the moment it is queued until its load ended: the counted objects it reports to
// (the request's own pointers stay valid while the fields count them) and what its stream brought.
struct URLLoadQueue::Load final : URLLoadEvents {
    Load(CorePlayer& owner, const URLLoadRequest& made)
        : player(owner)
        , request(made)
    {
        ScriptAtom value;
        value.initObject(made.target);
        if (made.target)
            target.set(value);
        value.initObject(made.loader);
        if (made.loader)
            loader.set(value);
    }

    bool isClipLoad() const { return loader.getObject() != nullptr; }

    void loadRefused() override
    {
        if (ended)
            return;
        ended = true;
        if (request.answer) {
            request.answer->loadRefused();
            return;
        }
        if (isClipLoad()) {
            broadcast("onLoadError", { clipValue(), text("IllegalRequest"), player.newNumberAtom(0) });
            return;
        }
        if (request.isSoundLoad()) {
            soundEnded(false);
            return;
        }
        deliverData(nullptr);
    }
    void loadOpened(int64_t expectedLength) override
    {
        expected = expectedLength;
        if (request.answer)
            request.answer->loadOpened(expectedLength);
        if (ScriptObject* object = target.getObject(); object && expectedLength >= 0 && !request.isSoundLoad())
            object->setVariableByName("_bytesTotal", player.newNumberAtom(double(expectedLength)), kHidden);
    }
    void loadStatus(int answered) override
    {
        status = answered;
        if (request.answer)
            request.answer->loadStatus(answered);
        if (isClipLoad() && !announced && startsStream(answered)) {
            announced = true;
            broadcast("onLoadStart", { clipValue() });
        }
    }
    void loadData(const uint8_t* bytes, size_t length) override
    {
        // A clip's movie takes data only from a stream that started (an error page is no movie).
        if (ended || (isClipLoad() && !announced))
            return;
        if (length > maxBytes - std::min(maxBytes, forwarded + data.size())) {
            loadFailed(status);
            return;
        }
        if (request.answer) {
            forwarded += length;
            request.answer->loadData(bytes, length);
            return;
        }
        bool first = data.empty();
        data.append(reinterpret_cast<const char*>(bytes), length);
        if (request.isSoundLoad()) {
            // A sound counts its bytes itself (getBytesLoaded) and collects its ID3 tags.
            if (ScriptObject* sound = target.getObject())
                soundLoadData(player, *sound, request.loadedSound, bytes, length, first);
            return;
        }
        if (ScriptObject* object = target.getObject())
            object->setVariableByName("_bytesLoaded", player.newNumberAtom(double(data.size())), kHidden);
        if (isClipLoad()) {
            double total = expected < 0 ? 0 : double(expected);
            broadcast("onLoadProgress", { clipValue(), player.newNumberAtom(double(data.size())), player.newNumberAtom(total) });
        }
    }
    void loadCompleted() override
    {
        if (ended)
            return;
        ended = true;
        if (request.answer) {
            request.answer->loadCompleted();
            return;
        }
        if (request.isSoundLoad()) {
            soundEnded(true);
            return;
        }
        if (!isClipLoad()) {
            deliverStatus();
            deliverData(&data);
            return;
        }
        ScriptThread* shown = status == 404 ? nullptr : player.placeLoadedMovie(request.clipPath, request.level, data, request.url);
        if (!shown) {
            clipError();
            return;
        }
        placed = shown;
        broadcast("onLoadComplete", { clipValue(), player.newNumberAtom(status) });
        awaitsInit = true;
    }
    void loadFailed(int answered) override
    {
        if (ended)
            return;
        ended = true;
        status = answered;
        if (request.answer) {
            request.answer->loadFailed(answered);
            return;
        }
        if (isClipLoad()) {
            clipError();
            return;
        }
        if (request.isSoundLoad()) {
            soundEnded(false);
            return;
        }
        deliverStatus();
        deliverData(nullptr);
    }

    void soundEnded(bool succeeded)
    {
        if (ScriptObject* sound = target.getObject())
            soundLoadEnded(player, *sound, request.loadedSound, succeeded, data);
    }
    void clipError()
    {
        const char* code = announced ? "LoadNeverCompleted" : "URLNotFound";
        broadcast("onLoadError", { clipValue(), text(code), player.newNumberAtom(status) });
    }
    // The clip the events name: the one the loaded movie placed, else the target as it resolves now.
    ScriptAtom clipValue()
    {
        ScriptThread* clip = placed;
        if (!clip)
            clip = request.level >= 0 ? player.levelTimeline(request.level) : player.findTargetFromRoot(request.clipPath);
        ScriptAtom value;
        if (clip)
            value.initClip(clip);
        return value;
    }
    ScriptAtom text(const char* chars)
    {
        ScriptAtom value;
        value.initString(&player, chars, player.calcContentVersion());
        return value;
    }
    void broadcast(const char* event, const std::vector<ScriptAtom>& args)
    {
        ScriptAtom broadcaster;
        broadcaster.initObject(loader.getObject());
        broadcastMessageByName(&player, broadcaster, event, args);
    }
    void deliverStatus()
    {
        ScriptObject* object = target.getObject();
        if (!object || player.calcContentVersion() < 8)
            return;
        player.operandStack().push(player.newNumberAtom(status));
        player.callMethodForResult(object, player.intern("onHTTPStatus"), 1);
    }
    // onData with the loaded text, or undefined for a load that brought none.
    void deliverData(const std::string* loaded)
    {
        ScriptObject* object = target.getObject();
        if (!object)
            return;
        ScriptAtom value;
        if (loaded) {
            int version = player.calcContentVersion();
            if (version < 6 || player.useCodePage()) {
                char* converted = foundation::systemToUTF8(loaded->c_str(), 6, false);
                value.initString(&player, converted ? converted : "", version);
                grumel::systemFree(converted);
            } else
                value.initString(&player, loaded->c_str(), version);
        }
        player.operandStack().push(value);
        player.callMethodForResult(object, player.intern("onData"), 1);
    }

    CorePlayer& player;
    URLLoadRequest request;
    RCScriptAtom target;
    RCScriptAtom loader;
    std::string data;
    int64_t expected { -1 };
    int status { 0 };
    // onLoadStart was sent; the load ended (nothing more is delivered); its clip waits for onLoadInit.
    bool announced { false };
    bool ended { false };
    bool awaitsInit { false };
    ScriptThread* placed { nullptr };
    // What went on to the request's own events.
    size_t forwarded { 0 };
    size_t maxBytes { URLLoadQueue::kDefaultMaxLoadBytes };
};

URLLoadQueue::URLLoadQueue(CorePlayer& player, URLLoadTransport& transport)
    : m_player(player)
    , m_transport(transport)
{
}

URLLoadQueue::~URLLoadQueue() { clear(); }

size_t URLLoadQueue::headerTextLength(const URLLoadRequest& request)
{
    // The lines the request's headers make: "Name: value" and a line end each, after the
    // content type's line.
    size_t length = request.contentType.empty() ? 0 : request.contentType.size() + 2;
    for (const auto& [name, value] : request.headers)
        length += name.size() + 2 + value.size() + 2;
    return length;
}

bool URLLoadQueue::replacesQueued(const Load& queued, const URLLoadRequest& request) const
{
    const URLLoadRequest& earlier = queued.request;
    // Newer content keeps one load per object or clip: a second request for it takes the first
    // one's place before either has started.
    if (m_player.calcContentVersion() < 8)
        return false;
    if (request.target && earlier.target == request.target && !request.answer && !earlier.answer)
        return true;
    if (request.loader && earlier.loader && earlier.level == request.level && earlier.clipPath == request.clipPath)
        return true;
    // Sends to a window by name.
    return !request.window.empty() && !request.target && !request.loader && earlier.window == request.window
        && !earlier.target && !earlier.loader;
}

bool URLLoadQueue::enqueue(const URLLoadRequest& request)
{
    if (request.url.size() >= kMaxURLLength || headerTextLength(request) >= kMaxHeaderTextLength)
        return false;
    auto load = std::make_unique<Load>(m_player, request);
    for (std::unique_ptr<Load>& queued : m_queued) {
        if (replacesQueued(*queued, request)) {
            queued = std::move(load);
            return true;
        }
    }
    m_queued.push_back(std::move(load));
    return true;
}

size_t URLLoadQueue::running() const
{
    return size_t(std::count_if(m_running.begin(), m_running.end(), [](const auto& load) { return !load->ended; }));
}

void URLLoadQueue::process()
{
    // Loads that ended are let go of (their clips still waiting for onLoadInit stay).
    for (auto it = m_running.begin(); it != m_running.end();) {
        if ((*it)->ended && !(*it)->awaitsInit) {
            m_transport.close(**it);
            it = m_running.erase(it);
        } else
            ++it;
    }
    // Requests that the loads' callbacks queue wait for the next step.
    std::vector<std::unique_ptr<Load>> taken = std::exchange(m_queued, {});
    for (std::unique_ptr<Load>& load : taken)
        startLoad(std::move(load));
}

void URLLoadQueue::startLoad(std::unique_ptr<Load> load)
{
    URLLoadRequest& request = load->request;
    bool intoObject = load->target.getObject() || load->isClipLoad() || request.answer;
    if (!intoObject) {
        // An unload names a clip without a URL.
        if (request.url.empty()) {
            m_player.unloadMovie(request.clipPath, request.level);
            return;
        }
        m_transport.send(request);
        return;
    }
    Load& started = *load;
    started.maxBytes = m_maxLoadBytes;
    m_running.push_back(std::move(load));
    if (!m_transport.start(started.request, started))
        started.loadRefused();
}

void URLLoadQueue::frameDone()
{
    for (auto& load : m_running) {
        if (!load->awaitsInit)
            continue;
        load->awaitsInit = false;
        load->broadcast("onLoadInit", { load->clipValue() });
    }
}

// The object is known by its handle: a query does not keep it alive.
struct URLLoadQueue::PermissionQuery {
    ScriptObjectHandle* object;
    std::string url;
};

void URLLoadQueue::askPermission(ScriptObject& object, const std::string& url)
{
    auto query = std::make_shared<PermissionQuery>(PermissionQuery { object.getHandle(), url });
    m_queries.push_back(query);
    std::weak_ptr<PermissionQuery> weak = query;
    m_transport.askPermission(url, [this, weak](bool allowed) {
        std::shared_ptr<PermissionQuery> answered = weak.lock();
        if (!answered)
            return;
        m_queries.erase(std::remove(m_queries.begin(), m_queries.end(), answered), m_queries.end());
        ScriptObject* target = answered->object->resolve(ScriptObjectHandle::Check::Skip);
        if (!target || target->isCleared())
            return;
        ScriptAtom text;
        text.initString(&m_player, answered->url.c_str(), m_player.calcContentVersion());
        m_player.operandStack().push(text);
        m_player.callMethodForResult(target, m_player.intern(allowed ? "onResolveSuccess" : "onResolveFailure"), 1);
    });
}

void URLLoadQueue::clear()
{
    m_queries.clear();
    m_queued.clear();
    for (auto& load : m_running)
        m_transport.close(*load);
    m_running.clear();
}

} // namespace legacy
