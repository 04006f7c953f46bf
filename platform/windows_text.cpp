/*
 * Converts text between UTF-8 and UTF-16 with the Windows code-page calls: each function first
 * asks for the length needed, then converts into a string of exactly that size. When a conversion
 * fails, the result is an empty string.
 */
#include "platform/windows_text.h"

#include <windows.h>

#include <climits>

namespace quendrel {

std::wstring utf8_to_wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
    // With a count of -1 the length includes the terminating null, which the string then drops.
    wide.resize(std::size_t(length - 1));
    return wide;
}

std::wstring utf8_to_wide(const char* text, std::size_t size) {
    // The count passed on is an int, so text longer than INT_MAX gives an empty string, as empty
    // text does.
    if (size == 0 || size > INT_MAX) return std::wstring();
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, int(size), nullptr, 0);
    if (length <= 0) return std::wstring();
    std::wstring wide(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, int(size), &wide[0], length);
    return wide;
}

std::string wide_to_utf8(const wchar_t* text) {
    const int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &narrow[0], length, nullptr, nullptr);
    narrow.resize(std::size_t(length - 1));
    return narrow;
}

}  // namespace quendrel
