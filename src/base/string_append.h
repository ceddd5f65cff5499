// printf onto the end of a text.
#pragma once

#include <cstdarg>
#include <string>

namespace kvz {

void AppendFormat(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendFormatV(std::string& out, const char* format, va_list args) __attribute__((format(printf, 2, 0)));

}  // namespace kvz
