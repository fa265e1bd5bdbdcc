#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The engine's diagnostic log (stages, sizes, times) goes to standard output only while the
// environment variable KELVANE_ENGINE_LOG is set to something other than "" or "0": an erase
// writes hundreds of lines, which a user running the application should not get.
inline bool engine_log_enabled()
{
    const char* value = std::getenv("KELVANE_ENGINE_LOG");
    return value && *value && std::strcmp(value, "0") != 0;
}

__attribute__((format(printf, 1, 2))) inline void engine_log(const char* format, ...)
{
    if (!engine_log_enabled())
        return;
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
}
