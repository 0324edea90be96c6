#pragma once

extern "C" {
#include <libavutil/error.h>
}

#include <string>

namespace platform::video {

// The media libraries' text for one of their error statuses.
inline std::string describeLibavStatus(int status)
{
    char text[AV_ERROR_MAX_STRING_SIZE] {};
    av_strerror(status, text, sizeof text);
    return text;
}

} // namespace platform::video
