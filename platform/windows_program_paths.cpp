// The Windows side of program_paths.h.
#include <errno.h>
#include <windows.h>

#include <vector>

#include "platform/program_paths.h"
#include "platform/windows_errors.h"
#include "platform/windows_text.h"

namespace quendrel {

namespace {

// Case-blind, so name.EXE or name.Exe gets no second .exe added.
bool ends_with_exe(const std::wstring& name) {
    return name.size() >= 4 && CompareStringOrdinal(name.c_str() + name.size() - 4, 4, L".exe", 4, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::string executable_folder() {
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
        if (length == 0) {
            set_errno_from_last_error();
            return std::string();
        }
        // A length equal to the buffer's size means the path was cut short; only a shorter one is
        // whole.
        if (length < path.size()) break;
        path.resize(path.size() * 2);  // cut short: the whole path did not fit
    }
    std::wstring folder = path.data();
    const std::wstring::size_type separator = folder.find_last_of(L"\\/");
    if (separator == std::wstring::npos) {
        errno = ENOENT;
        return std::string();
    }
    // Drops the file name and its separator: C:\bin\quendrel.exe gives C:\bin.
    folder.resize(separator);
    return wide_to_utf8(folder.c_str());
}

std::string find_program_in_folder(const std::string& folder, const char* name) {
    std::wstring file = utf8_to_wide(name);
    if (!ends_with_exe(file)) file += L".exe";
    const std::wstring wide = utf8_to_wide(folder.c_str());
    // An empty folder counts as ending in a separator, so the bare file name is tried against the
    // current folder.
    const wchar_t last = wide.empty() ? L'\\' : wide.back();
    const std::wstring candidate = wide + (last == L'\\' || last == L'/' ? L"" : L"\\") + file;
    const DWORD attributes = GetFileAttributesW(candidate.c_str());
    // Any file that is not a folder is accepted.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::string();
    return wide_to_utf8(candidate.c_str());
}

std::string find_program_in_path(const char* name) {
    // Without a PATH, nothing is searched; the size returned includes the ending null.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size == 0) return std::string();
    std::wstring folders(size, L'\0');
    // The second call returns the length without the null, so resize drops it.
    folders.resize(GetEnvironmentVariableW(L"PATH", &folders[0], size));
    std::wstring file = utf8_to_wide(name);
    if (!ends_with_exe(file)) file += L".exe";
    std::wstring::size_type start = 0;
    for (;;) {
        const std::wstring::size_type end = folders.find(L';', start);
        std::wstring folder = folders.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        // A folder with a ';' in its name is written in quotes.
        if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
            folder = folder.substr(1, folder.size() - 2);
        // Empty entries (from ";;" or a trailing ';') are skipped, not taken as the current folder
        // as on POSIX.
        if (!folder.empty()) {
            const wchar_t last = folder.back();
            const std::wstring candidate = folder + (last == L'\\' || last == L'/' ? L"" : L"\\") + file;
            const DWORD attributes = GetFileAttributesW(candidate.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return wide_to_utf8(candidate.c_str());
        }
        // The last entry has no ';' after it, so npos ends the search.
        if (end == std::wstring::npos) return std::string();
        start = end + 1;
    }
}

std::string absolute_path(const char* path) {
    // An empty path is refused with ENOENT before GetFullPathNameW sees it.
    if (path[0] == '\0') {
        errno = ENOENT;
        return std::string();
    }
    const std::wstring wide = utf8_to_wide(path);
    // With no buffer, the call returns the size needed, the null included; the second call fills a
    // buffer of that size.
    const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        set_errno_from_last_error();
        return std::string();
    }
    std::vector<wchar_t> absolute(size);
    if (GetFullPathNameW(wide.c_str(), size, absolute.data(), nullptr) == 0) {
        set_errno_from_last_error();
        return std::string();
    }
    return wide_to_utf8(absolute.data());
}

}  // namespace quendrel
