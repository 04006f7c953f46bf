// The Windows side of private_folder.h. The folder takes its access from the user's temporary
// folder, which is the user's own.
#include <errno.h>
#include <windows.h>

#include <vector>

#include "platform/private_folder.h"
#include "platform/windows_errors.h"
#include "platform/windows_text.h"

namespace quendrel {

namespace {

// Six letters or digits, different on each call and from process to process; the exclusive
// create, not the name, is what keeps two folders apart.
std::wstring random_suffix() {
    static unsigned long long state = 0;
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    state =
        state * 6364136223846793005ULL + 1442695040888963407ULL + ULONGLONG(counter.QuadPart) + GetCurrentProcessId();
    static const wchar_t letters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    std::wstring suffix;
    unsigned long long bits = state ^ (state >> 29);
    for (int i = 0; i < 6; ++i, bits /= 36) suffix += letters[bits % 36];
    return suffix;
}

}  // namespace

std::string make_private_folder() {
    std::vector<wchar_t> base(MAX_PATH + 1);
    const DWORD length = GetTempPathW(DWORD(base.size()), base.data());
    if (length == 0 || length >= base.size()) {
        if (length != 0)
            errno = ENAMETOOLONG;
        else
            set_errno_from_last_error();
        return std::string();
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::wstring folder = std::wstring(base.data(), length) + L"quendrel-" + random_suffix();
        if (CreateDirectoryW(folder.c_str(), nullptr)) return wide_to_utf8(folder.c_str());
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            set_errno_from_last_error();
            return std::string();
        }
    }
    errno = EEXIST;
    return std::string();
}

bool remove_private_folder(const std::string& folder) {
    const std::wstring wide = utf8_to_wide(folder.c_str());
    // Not through a link put in the folder's place.
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        set_errno_from_last_error();
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        errno = ENOTDIR;
        return false;
    }
    // The names first, then the removals, so that removing never disturbs the search.
    struct Entry {
        std::wstring name;
        DWORD attributes;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((wide + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return false;
    }
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back({name, found.dwFileAttributes});
    } while (FindNextFileW(search, &found));
    FindClose(search);
    int failure = 0;
    for (const Entry& entry : entries) {
        const std::wstring path = wide + L"\\" + entry.name;
        const bool is_folder = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool is_link = (entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (is_folder && !is_link) {
            if (failure == 0) failure = EISDIR;
            continue;
        }
        // A link to a folder goes as a folder does, a link to a file as a file: the link itself.
        const bool removed = is_folder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
        if (!removed && failure == 0) failure = errno_of_windows_error(GetLastError());
    }
    if (!RemoveDirectoryW(wide.c_str()) && failure == 0) failure = errno_of_windows_error(GetLastError());
    errno = failure;
    return failure == 0;
}

}  // namespace quendrel
