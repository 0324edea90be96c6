/*
 * Formats a printf-style message into a buffer on the stack and hands the finished text to the
 * platform's log.
 */
#include "gc/GCLog.h"

#include "platform/VMPI.h"

#include <cstdarg>
#include <cstdio>

namespace grumel {

void gcLog(const char* format, ...)
{
    char buffer[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    vmpiLog(buffer);
}

} // namespace grumel
