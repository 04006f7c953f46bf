#include <errno.h>
#include <io.h>
#include <windows.h>

#include <cstring>

#include "platform/file_io.h"
#include "platform/standard_streams.h"
#include "platform/windows_text.h"

namespace quendrel {

namespace {

// The console behind the stream, or nullptr when the stream goes to a file, a pipe or nowhere.
HANDLE console_of(Standard_Stream stream) {
    const HANDLE handle = GetStdHandle(stream == standard_output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

bool write_to_console(HANDLE console, const char* text, std::size_t size) {
    const std::wstring wide = utf8_to_wide(text, size);
    // An escape sequence (the report's status line clears to the end of its line) needs the
    // console's virtual terminal processing: on for this write only, as the console is the shell's.
    DWORD mode = 0;
    const bool switched = std::memchr(text, '\x1b', size) != nullptr && GetConsoleMode(console, &mode) &&
                          (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
                          SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    bool written_whole = true;
    for (std::size_t done = 0; done < wide.size();) {
        const std::size_t left = wide.size() - done;
        DWORD written = 0;
        if (!WriteConsoleW(console, wide.data() + done, DWORD(left < 16384 ? left : 16384), &written, nullptr) ||
            written == 0) {
            written_whole = false;
            break;
        }
        done += written;
    }
    if (switched) SetConsoleMode(console, mode);
    if (!written_whole) errno = EIO;
    return written_whole;
}

}  // namespace

bool write_standard_stream(Standard_Stream stream, const char* text, std::size_t size) {
    if (const HANDLE console = console_of(stream)) return write_to_console(console, text, size);
    // The C runtime's descriptor, in text mode: it turns LF into CR LF.
    return write_all(stream, text, size) == size;
}

bool standard_output_is_terminal() { return _isatty(1) != 0; }
bool standard_error_is_terminal() { return _isatty(2) != 0; }

}  // namespace quendrel
