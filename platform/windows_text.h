// UTF-8 and UTF-16, for the Windows side of the platform layer.
#pragma once

#include <string>

namespace quendrel {

std::wstring utf8_to_wide(const char* text);
std::wstring utf8_to_wide(const char* text, std::size_t size);
std::string wide_to_utf8(const wchar_t* text);

}  // namespace quendrel
