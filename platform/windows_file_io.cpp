// The Windows side of file_io.h: the C runtime's descriptors, in binary mode, with 64-bit offsets,
// opened under the file's UTF-16 name.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <climits>
#include <cstdio>

#include "platform/file_io.h"
#include "platform/windows_text.h"

namespace quendrel {

int open_for_reading(const char* path) {
    const std::wstring name = utf8_to_wide(path);
    const int handle = _wopen(name.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (handle >= 0) return handle;
    // A directory cannot be opened here, where POSIX opens it and then finds nothing to read:
    // give it the same empty data.
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return _wopen(L"NUL", _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    return -1;
}

bool close_file(int handle) { return _close(handle) == 0; }

int create_for_writing(const char* path) {
    return _wopen(utf8_to_wide(path).c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                  _S_IREAD | _S_IWRITE);
}

int standard_input_handle() {
    _setmode(0, _O_BINARY);  // no CR LF folding, no end at Ctrl+Z
    return 0;
}

std::int64_t regular_file_size(int handle) {
    struct _stati64 st;
    if (_fstati64(handle, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return -1;
    return st.st_size;
}

std::int64_t read_some(int handle, void* into, std::size_t size) {
    return _read(handle, into, unsigned(size < INT_MAX ? size : INT_MAX));
}

std::int64_t write_some(int handle, const void* from, std::size_t size) {
    return _write(handle, from, unsigned(size < INT_MAX ? size : INT_MAX));
}

bool seek_to(int handle, std::int64_t offset) { return _lseeki64(handle, offset, SEEK_SET) >= 0; }

// Random access is a flag of CreateFile; the C runtime's descriptors have no way to give it later.
void advise_random_access(int) {}

// Windows has no such request for a descriptor; an overlapped read of our own would take a second
// handle and a completion to wait for, for what is only a hint.
void advise_will_need(int, std::int64_t, std::int64_t) {}

}  // namespace quendrel
