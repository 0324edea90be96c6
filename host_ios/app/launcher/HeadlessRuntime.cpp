/*
 * Stands in for a runtime by printing the steps of an application's start as lines of text; no
 * script runs. admitMainMovie has to come before loadMainMovie, because it fills the stored header
 * that loadMainMovie prints and that frameRate returns. A failure to find or read the movie is
 * kept in m_loadError.
 */
#include "host_ios/app/launcher/HeadlessRuntime.h"
#include "platform/RegularFile.h"

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <iterator>
#include <zlib.h>

namespace hostios {

namespace {

std::string quoted(const InvokeArgument& argument)
{
    switch (argument.kind) {
    case InvokeArgument::Kind::Null:
        return "null";
    case InvokeArgument::Kind::String:
        return "\"" + argument.text + "\"";
    case InvokeArgument::Kind::Object: {
        std::string text = "{";
        // Text longer than the opening brace means a pair is already there, so a comma goes first:
        // {a: "1", b: "2"}.
        for (const auto& [name, value] : argument.properties)
            text += (text.size() > 1 ? ", " : "") + name + ": \"" + value + "\"";
        return text + "}";
    }
    }
    return {};
}

} // namespace

void HeadlessRuntime::note(const char* format, ...)
{
    if (!m_out)
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(m_out, format, arguments);
    va_end(arguments);
}

bool readMovieHeader(const std::string& path, MovieHeader& header, std::string& error)
{
    std::string bytes;
    std::string readError;
    if (!platform::readRegularFile(path, bytes, readError)) {
        error = "cannot read the root movie " + path + ": " + readError;
        return false;
    }
    if (bytes.size() < 8 || (bytes.compare(0, 3, "FTK") != 0 && bytes.compare(0, 3, "CTK") != 0)) {
        error = path + ": not a movie this launcher reads (a plain or zlib movie begins with \"FTK\" or \"CTK\")";
        return false;
    }
    std::memcpy(header.signature, bytes.data(), 3);
    header.version = static_cast<unsigned char>(bytes[3]);
    // The first eight bytes are plain in both kinds of movie. The four after the version are
    // skipped unread.
    std::string body = bytes.substr(8);
    if (bytes[0] == 'C') {
        // Only the frame header is needed: at most 17 bytes of rectangle, rate and count.
        unsigned char out[64];
        // Inflating stops once out is full, so a large movie is not expanded whole. The
        // rectangle's 17 bytes and the 4 after it make 21, well within 64.
        z_stream stream {};
        inflateInit(&stream);
        stream.next_in = reinterpret_cast<Bytef*>(body.data());
        stream.avail_in = static_cast<uInt>(body.size());
        stream.next_out = out;
        stream.avail_out = sizeof out;
        inflate(&stream, Z_SYNC_FLUSH);
        // Keeps just the bytes that were produced; a stream that yields too few is caught by the
        // length checks below.
        body.assign(reinterpret_cast<char*>(out), sizeof out - stream.avail_out);
        inflateEnd(&stream);
    }
    if (body.empty()) {
        error = path + ": the frame header is missing";
        return false;
    }
    int bits = static_cast<unsigned char>(body[0]) >> 3;
    // The rectangle is a 5-bit width and four fields of that width, rounded up to whole bytes:
    // width 0 takes (5 + 0 + 7) / 8 = 1 byte, width 31 takes 17.
    size_t rectBytes = (5 + 4 * bits + 7) / 8;
    if (body.size() < rectBytes + 4) {
        error = path + ": the frame header is cut short";
        return false;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(body.data()) + rectBytes;
    // The rate's low byte is its fraction: bytes 0, 24, 1, 0 give 24.0 frames a second and one
    // frame, while a rate of 128, 29 gives 29.5.
    header.frameRate = p[1] + p[0] / 256.0;
    header.frameCount = p[2] | (p[3] << 8);
    return true;
}

void HeadlessRuntime::setApplicationIdentity(const std::string& appID, const std::string&)
{
    note("application id %s\n", appID.c_str());
}

void HeadlessRuntime::setApplicationVersion(const std::string& version)
{
    note("application version %s\n", version.c_str());
}

// False means one thing only, a movie version above m_maxVersion. A movie that cannot be found or
// read still returns true, with m_loadError set and the level left as it was.
bool HeadlessRuntime::admitMainMovie(const std::string& url, int namespaceLevel)
{
    std::optional<std::string> path = m_paths.filePathForApplicationURL(url);
    if (!path) {
        m_loadError = "the root movie " + url + " is not an application file";
        return true; // the load reports it
    }
    if (!readMovieHeader(*path, m_header, m_loadError))
        return true;
    if (m_header.version > m_maxVersion)
        return false;
    // The runtime host lowers the level by the movie's version; the namespace decides here.
    m_apiLevel = namespaceLevel;
    return true;
}

void HeadlessRuntime::registerExtensions(const std::vector<std::string>& ids, const std::string&)
{
    for (const std::string& id : ids)
        note("extension %s\n", id.c_str());
}

void HeadlessRuntime::createInitialWindow(const NativeWindowInitOptions& options, const std::string& title)
{
    note("window \"%s\" %s %s\n", title.c_str(), options.type.c_str(), options.systemChrome.c_str());
}

void HeadlessRuntime::loadMainMovie(const std::string& url)
{
    if (!m_loadError.empty())
        return;
    note("movie %s version %d, %d frames at %.2f a second\n", url.c_str(), m_header.version,
        m_header.frameCount, m_header.frameRate);
}

bool HeadlessRuntime::dispatchInvoke(const InvokeEvent& event)
{
    std::string arguments;
    for (const InvokeArgument& argument : event.arguments)
        arguments += (arguments.empty() ? "" : ", ") + quoted(argument);
    note("invoke reason=%s arguments=[%s]\n", event.reason ? event.reason->c_str() : "none",
        arguments.c_str());
    return false;
}

void HeadlessRuntime::dispatchSuspend() { note("suspend\n"); }

void HeadlessRuntime::dispatchExiting() { note("exiting\n"); }

} // namespace hostios
