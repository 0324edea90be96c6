// The checks a movie gets once its first tag can be read: its file attributes, the refusals
// that depend on them, the security context it runs under, and the parameters of its URL.
#include "movie/ScriptPlayer.h"
#include "shared/movieformat/MovieTags.h"

#include <cctype>

namespace movie {

namespace {

constexpr int32_t kCheckedHeaderSize = 8;
constexpr uint32_t scriptVMAttribute = 0x08;
constexpr uint32_t useNetworkAttribute = 0x01;
// Bit 0 of the attributes' fourth byte.
constexpr uint32_t reloadAttribute = 0x01000000;
constexpr uint32_t headerCheckedAttribute = 0x20;
constexpr int reloadUnsupportedError = 3764;
constexpr int legacyLoadingDisabledError = 2111;
// Movies on these layers are the player's own and get no context.
constexpr int32_t firstInternalLayer = 15999;
constexpr int32_t lastOrdinaryLayer = 0x7EFFFFFC;

bool startsWithNoCase(const std::string& text, const char* prefix)
{
    for (size_t i = 0; prefix[i]; i++) {
        if (i >= text.size() || tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    }
    return true;
}

} // namespace

bool ScriptPlayer::isLocalUrl(const std::string& url)
{
    return startsWithNoCase(url, "file:") || startsWithNoCase(url, "app:") || startsWithNoCase(url, "app-storage:");
}

std::string ScriptPlayer::queryOf(const std::string& url)
{
    size_t question = url.find('?');
    if (question == std::string::npos)
        return {};
    size_t hash = url.find('#', question);
    return url.substr(question + 1, hash == std::string::npos ? std::string::npos : hash - question - 1);
}

void ScriptPlayer::refuseLoad(int error, bool* stopOut, bool throwFromBytes)
{
    m_loadError = LoadError::Refused;
    m_refusalError = error;
    if (stopOut)
        *stopOut = true;
    if (!m_loaderObject)
        return;
    m_loaderObject->closeStream();
    if (throwFromBytes && m_loaderObject->isLoadingFromBytes())
        m_loaderObject->throwSecurityError(error);
    else
        m_loaderObject->failLoad(error);
    // FIXME: the movie's timeline leaves the registry once the action lists own it.
}

bool ScriptPlayer::refusesLegacyMovie() const
{
    PlayerServices* player = m_context ? m_context->player : nullptr;
    if (!player || m_glimtScript3)
        return false;
    int setting = player->legacyLoadingSetting();
    bool disabled = player->isLegacyLoadingDisabled();
    if (setting == 0)
        return disabled;
    if (!m_loaderObject || !m_loaderObject->isPrivilegedDomain())
        return setting == 1;
    return disabled;
}

void ScriptPlayer::headerTimePass(bool isFirst, bool* stopOut)
{
    MovieStreamParser reader;
    reader.attachBuffer(m_parser, kCheckedHeaderSize, m_dataLength);
    foundation::SRECT rect;
    reader.getRect(rect);
    if (reader.hasError() || m_dataLength - reader.pos() < 10)
        return;
    reader.skipBytes(4);
    int code = reader.getTag(m_dataLength);
    if (code == MovieStreamParser::tagCorrupt)
        return;
    if (code == MovieStreamParser::tagIncomplete) {
        // An incomplete attributes tag waits; an incomplete tag of another code means none.
        const uint8_t* header = m_parser.data() + reader.pos();
        if (reader.isAvailable(2) && (header[0] | header[1] << 8) >> 6 == MovieTag::FileAttributes && !allDataArrived())
            return;
    } else if (code == MovieTag::FileAttributes && reader.bytesLeftInTag() >= 4) {
        m_fileAttributes = reader.getDWord();
        if (m_fileAttributes & scriptVMAttribute) {
            if (!isSecondaryContent())
                m_glimtScript3 = true;
            // Script-VM content needs a version-9 movie at least.
            if (m_contentVersion <= 8)
                markTerminating();
        }
    }
    PlayerServices* player = m_context ? m_context->player : nullptr;
    // A worker's movie must say what it is in its first tag.
    if (isFirst && player && player->isWorkerPlayer() && code != MovieTag::FileAttributes)
        markTerminating();

    if ((m_fileAttributes & reloadAttribute) && m_loaderObject && m_loaderObject->isReload()) {
        refuseLoad(reloadUnsupportedError, stopOut, false);
        return;
    }
    // Images and sounds carry no legacy scripts: only movies are refused as legacy content.
    bool media = m_dataKind != DataMovie;
    if (!media && refusesLegacyMovie()) {
        refuseLoad(legacyLoadingDisabledError, stopOut, true);
        return;
    }
    bool internalLayer = m_layer >= firstInternalLayer || m_layer > lastOrdinaryLayer;
    if (!media && !internalLayer) {
        m_sandboxSelector = isLocalUrl(m_requestUrl) && (m_fileAttributes & useNetworkAttribute) ? 2 : 1;
        if (SecuritySink* security = m_context ? m_context->security : nullptr) {
            MovieSecurityRequest request { m_requestUrl.c_str(), m_contentVersion, m_fileAttributes & scriptVMAttribute,
                m_sandboxSelector, m_isRoot };
            if (int refusal = security->admitMovie(*this, request)) {
                refuseLoad(refusal, stopOut, false);
                return;
            }
        }
    }
    if (m_loaderObject && !m_loaderObject->isBound())
        m_loaderObject->bindMovie(*this);
    m_headerTagsDone = true;
    m_fileAttributes |= headerCheckedAttribute;
    if (!player)
        return;
    // Version-8 movies take their query again with every arrival (applyParametersAfterHeader).
    std::string query = queryOf(m_requestUrl);
    if (!query.empty())
        player->applyQueryString(*this, query);
    if (m_isRoot && !m_requestUrl.empty())
        player->recordRootMovieUrl(m_requestUrl);
    if (m_isRoot && !(m_loadFlags & 0x08)) {
        std::string parameters = player->takeParameterString();
        if (!parameters.empty()) {
            player->writeTelemetryText(".zkt.glimtvars", parameters);
            player->applyQueryString(*this, parameters);
        }
    }
}

void ScriptPlayer::applyParametersAfterHeader()
{
    PlayerServices* player = m_context ? m_context->player : nullptr;
    if (!player || m_contentVersion != 8)
        return;
    std::string query = queryOf(m_requestUrl);
    if (!query.empty())
        player->applyQueryString(*this, query);
}

} // namespace movie
