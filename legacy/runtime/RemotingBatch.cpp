/*
 * Builds the POST that carries a batch's calls to its gateway and turns the answer back into
 * script calls. send hands the queue a request with a RemotingReply, which gathers the response
 * bytes in the batch and then has finishResponse parse them. Headers, bodies and the batch's own
 * status reports share one route: dispatch splits the target, finds the object and calls the
 * method. Failures take that route as "onStatus" reports, after answered has settled the pending
 * count and the buffer.
 */
#include "legacy/runtime/RemotingBatch.h"

#include "legacy/core/ClipObjects.h"
#include "legacy/core/CorePlayer.h"
#include "legacy/core/ScriptObject.h"
#include "legacy/natives/QueryText.h"
#include "legacy/runtime/Amf0Writer.h"
#include "legacy/runtime/NetConnection.h"
#include "legacy/runtime/URLLoadQueue.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace legacy {

namespace {

constexpr const char* kAmfContentType = "application/x-amf";
// Response values handed to a method as its arguments, at most.
constexpr int32_t kMaxArguments = 64;

// The queue's answer to a batch's request: the batch, while it lives, hears it.
class RemotingReply final : public URLLoadEvents {
public:
    // Holds the batch weakly: the request may outlive it, and each answer arriving after that is
    // dropped by the failed lock.
    explicit RemotingReply(std::weak_ptr<RemotingBatch> batch)
        : m_batch(std::move(batch))
    {
    }
    void loadRefused() override
    {
        if (auto batch = m_batch.lock())
            batch->refused();
    }
    void loadOpened(int64_t) override { }
    void loadStatus(int status) override { m_status = status; }
    void loadData(const uint8_t* bytes, size_t length) override
    {
        if (auto batch = m_batch.lock())
            batch->appendResponse(bytes, length);
    }
    void loadCompleted() override
    {
        if (auto batch = m_batch.lock())
            batch->finishResponse();
    }
    void loadFailed(int status) override
    {
        // The failure's own status wins; a 0 falls back to the last one loadStatus noted, so
        // loadStatus(500) followed by loadFailed(0) reports 500.
        if (auto batch = m_batch.lock())
            batch->failed(status ? status : m_status);
    }

private:
    std::weak_ptr<RemotingBatch> m_batch;
    int m_status { 0 };
};

} // namespace

RemotingBatch::RemotingBatch(CorePlayer& player, NetConnection& connection, std::string url, uint16_t version)
    : m_player(player)
    , m_connection(connection)
    , m_url(std::move(url))
    , m_version(version)
    , m_envelope(version)
{
}

void RemotingBatch::addCall(const std::string& target, const std::string& response, const std::vector<uint8_t>& value)
{
    if (!m_closed)
        m_envelope.addCall(target, response, value);
}

void RemotingBatch::setHeader(const std::string& name, bool mustUnderstand, const std::vector<uint8_t>& value)
{
    if (!m_closed)
        m_envelope.setHeader(name, mustUnderstand, value);
}

bool RemotingBatch::send()
{
    // Headers alone are not worth a request; they stay in the envelope until a call joins them.
    if (!m_envelope.bodyCount())
        return false;
    URLLoadRequest request;
    request.url = m_url;
    request.method = URLLoadRequest::Method::Post;
    request.kind = URLLoadRequest::kRemoting;
    request.contentType = kAmfContentType;
    std::vector<uint8_t> envelope = m_envelope.takeEnvelope();
    request.body.assign(envelope.begin(), envelope.end());
    // weak_from_this needs the batch to be owned by a shared_ptr; otherwise the reply's pointer is
    // empty and no answer reaches the batch.
    request.answer = std::make_shared<RemotingReply>(weak_from_this());
    if (!m_player.queueURLRequest(request))
        return false;
    ++m_pendingRequests;
    return true;
}

void RemotingBatch::close()
{
    if (m_closed)
        return;
    send();
    status("status", "", "", "");
    m_closed = true;
}

void RemotingBatch::appendResponse(const uint8_t* bytes, size_t length)
{
    // Compares with the room left instead of adding, so a huge length cannot overflow the sum; min
    // keeps the subtraction from going below zero. With 16777000 bytes held, 216 more fit in the
    // 16777216 and 217 fail the call.
    if (length > kMaxResponseBytes - std::min(m_response.size(), kMaxResponseBytes)) {
        m_response.clear();
        m_response.shrink_to_fit();
        failed(0);
        return;
    }
    m_response.insert(m_response.end(), bytes, bytes + length);
}

void RemotingBatch::answered()
{
    // The count is unsigned, so an answer that comes when none is pending must not wrap it around.
    if (m_pendingRequests > 0)
        --m_pendingRequests;
    m_response.clear();
    m_response.shrink_to_fit();
}

void RemotingBatch::failed(int status)
{
    // Settled before the report, because the handler it calls may run script that looks at or uses
    // this batch.
    answered();
    ScriptAtom uri;
    std::string details;
    // The details are the "uri" member of the connection's object, or empty when there is no
    // object or no such member.
    if (ScriptObject* client = m_connection.object(); client && m_player.getMemberByName(client, "uri", &uri))
        details = textOfValue(&m_player, uri);
    std::string description = status ? "HTTP: Status " + std::to_string(status) : std::string("HTTP: Failed");
    this->status("error", "NetConnection.Call.Failed", description, details);
}

void RemotingBatch::refused()
{
    answered();
    status("error", "NetConnection.Call.Prohibited", "", "", true);
}

void RemotingBatch::finishResponse()
{
    // Moved out before answered clears the member. The local copy also keeps the reader's bytes in
    // place while handlers run.
    std::vector<uint8_t> response = std::move(m_response);
    answered();
    // Version, header count and body count take two bytes each, so 6 bytes or fewer hold no header
    // or body to dispatch.
    if (response.size() <= 6)
        return;
    Amf0Writer reader(response.data(), int32_t(response.size()), &m_player, true);
    uint16_t version = reader.readU16();
    if (version > m_version) {
        status("error", "NetConnection.Call.BadVersion", "", "");
        return;
    }
    // Headers: one that must be understood and that nobody took ends the headers.
    uint16_t headerCount = reader.readU16();
    for (uint16_t i = 0; i < headerCount && !reader.atEnd(); ++i) {
        std::string name = reader.readMemberName();
        bool mustUnderstand = reader.readByte() != 0;
        reader.readU32();
        ScriptAtom value;
        reader.readAtom(&value, false);
        if (reader.overrun())
            break;
        if (!dispatch(name, value, false) && mustUnderstand) {
            status("error", "Client.Header.MustUnderstand", name, "");
            break;
        }
    }
    if (!reader.overrun() && response.size() - size_t(reader.position()) >= 2) {
        uint16_t bodyCount = reader.readU16();
        // Header targets may have noted ids through pathTarget; starting empty lets only bodies
        // release responders. The release waits until the loop ends, so several bodies can reach
        // the same responder.
        m_answeredIds.clear();
        for (uint16_t i = 0; i < bodyCount && !reader.atEnd(); ++i) {
            std::string target = reader.readMemberName();
            reader.readMemberName();
            reader.readU32();
            ScriptAtom value;
            reader.readAtom(&value, false);
            // A value cut short is not dispatched, but the bodies before it have been delivered
            // and their responders are still released.
            if (reader.overrun()) {
                status("error", "Client.Data.UnderFlow", "", "");
                break;
            }
            dispatch(target, value, true);
        }
        // The calls answered let go of their responders.
        for (uint32_t id : m_answeredIds)
            m_connection.forgetResponder(id);
        m_answeredIds.clear();
    }
    reader.clearReferences();
}

void RemotingBatch::status(const char* level, const char* code, const std::string& description, const std::string& details,
    bool absent)
{
    ScriptObject* info = newStatusInfo(m_player, code, level);
    if (!absent) {
        for (const auto& [name, text] : { std::pair { "description", &description }, std::pair { "details", &details } }) {
            ScriptAtom value;
            value.initString(&m_player, text->c_str(), m_player.calcContentVersion());
            info->setVariableByName(name, value, 0);
        }
    }
    ScriptAtom value;
    value.initObject(info);
    // Without a slash the target is the connection's object, and the method name "onStatus" makes
    // dispatch pass the info object whole.
    dispatch("onStatus", value, true);
}

ScriptObject* RemotingBatch::pathTarget(const std::string& path)
{
    // A path of clips, from the root ("/a/b") or written with dots.
    std::string dotted = path;
    // "/a/b" becomes ".a.b" and then "a.b"; "/" becomes empty, which means the timeline of level
    // 0.
    std::replace(dotted.begin(), dotted.end(), '/', '.');
    while (!dotted.empty() && dotted.front() == '.')
        dotted.erase(dotted.begin());
    ScriptThread* clip = dotted.empty() ? m_player.levelTimeline(0) : m_player.findTargetFromRoot(dotted);
    if (clip)
        return m_player.timelineObject(clip);
    // Else the last segment is the id of a call's responder.
    std::string last = path.substr(path.rfind('/') + 1);
    // Nine digits at most keep the id within 32 bits. For "/1", when no clip is found under "1",
    // the last segment gives id 1.
    if (last.empty() || last.size() > 9 || !std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c); }))
        return nullptr;
    uint32_t id = uint32_t(std::strtoul(last.c_str(), nullptr, 10));
    if (!id)
        return nullptr;
    m_answeredIds.push_back(id);
    return m_connection.responderObject(id);
}

bool RemotingBatch::dispatch(const std::string& target, const ScriptAtom& value, bool isBody)
{
    ScriptObject* client = m_connection.object();
    if (target.empty() || !client)
        return false;
    size_t slash = target.rfind('/');
    std::string method = slash == std::string::npos ? target : target.substr(slash + 1);
    enum Kind { kOther, kResult, kError, kStatus } kind = kOther;
    if (method == "onResult") {
        kind = kResult;
    } else if (method == "onError") {
        kind = kError;
    } else if (method == "onStatus") {
        kind = kStatus;
        ScriptAtom level;
        ScriptObject* info = value.getType() == kTypeObject ? value.getObject() : nullptr;
        // A status whose level is "error" counts as an error, so it gets the same fallback as
        // "onError" when nobody hears it.
        if (info && m_player.getMemberByName(info, "level", &level) && level.getType() == kTypeString
            && textOfValue(&m_player, level) == "error")
            kind = kError;
    }
    ScriptObject* object = client;
    // "/1/onResult" looks up "/1", while "/onStatus" has its only slash at 0 and looks up "/", the
    // root timeline.
    if (slash != std::string::npos)
        object = pathTarget(slash == 0 ? "/" : target.substr(0, slash));
    if (!object)
        return false;
    std::vector<ScriptAtom> args;
    ScriptObject* array = value.getType() == kTypeObject ? value.getObject() : nullptr;
    // Headers and the three known methods get the value as their single argument. For another body
    // method an object's elements become the arguments, and a value that is no object gives a call
    // without arguments.
    if (kind != kOther || !isBody) {
        args.push_back(value);
    } else if (array) {
        int32_t count = std::min(array->presentLength(), kMaxArguments);
        for (int32_t i = 0; i < count; ++i) {
            ScriptAtom element;
            array->getElement(i, &element);
            args.push_back(element);
        }
    }
    if (callLegacyMethod(m_player, *object, method.c_str(), args.data(), int32_t(args.size()), nullptr))
        return true;
    // Unheard results and plain calls end here; for a header, this false is what makes
    // finishResponse check mustUnderstand.
    if (kind != kError)
        return false;
    // An error nobody heard: the connection's object, then System.
    if (callLegacyMethod(m_player, *client, "onStatus", &value, 1, nullptr))
        return true;
    ScriptObject* system = systemObject(m_player);
    return system && callLegacyMethod(m_player, *system, "onStatus", &value, 1, nullptr);
}

} // namespace legacy
