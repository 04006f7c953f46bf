// The Windows side of child_process.h: CreateProcessW with a list of the handles to inherit, so
// that no other inheritable handle of ours, nor of another thread's making, reaches the child.
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <vector>

#include "platform/child_process.h"
#include "platform/windows_errors.h"
#include "platform/windows_interrupt_wakeup.h"
#include "platform/windows_text.h"

namespace quendrel {

namespace {

// One argument as the C runtime's command-line parser reads it back whole: in quotes when it has
// blanks or quotes or is empty; a quote escaped with a backslash, and each backslash before a
// quote (the closing one included) doubled.
std::wstring quoted_argument(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(backslashes * 2, L'\\');
    quoted += L'"';
    return quoted;
}

// The program's own name is read to the next quote, without escapes; a path holds no quote.
std::wstring command_line(const std::wstring& program, const std::vector<std::string>& arguments) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::string& argument : arguments) line += L" " + quoted_argument(utf8_to_wide(argument.c_str()));
    return line;
}

void close_handle_keeping_errno(HANDLE handle) {
    const int saved_errno = errno;
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    errno = saved_errno;
}

// The child's standard input (the null device) and output (the pipe's write end), both
// inheritable, as a handle list requires; the read end stays ours alone.
bool make_child_handles(HANDLE* null_input, HANDLE* output_read, HANDLE* output_write) {
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    *null_input =
        CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0, nullptr);
    if (*null_input == INVALID_HANDLE_VALUE) {
        set_errno_from_last_error();
        return false;
    }
    if (!CreatePipe(output_read, output_write, nullptr, 0) ||
        !SetHandleInformation(*output_write, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        set_errno_from_last_error();
        close_handle_keeping_errno(*null_input);
        return false;
    }
    return true;
}

bool create_process(const std::wstring& program, std::wstring* line, const std::wstring& folder, HANDLE null_input,
                    HANDLE output, PROCESS_INFORMATION* process) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::vector<unsigned char> buffer(size);
    const LPPROC_THREAD_ATTRIBUTE_LIST attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer.data());
    if (!InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
        set_errno_from_last_error();
        return false;
    }
    HANDLE inherited[] = {null_input, output};
    STARTUPINFOEXW startup = {};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = null_input;
    startup.StartupInfo.hStdOutput = output;
    startup.StartupInfo.hStdError = output;
    startup.lpAttributeList = attributes;
    // Without a console of ours to share, the child gets one of its own, without a window.
    DWORD attached;
    const DWORD console = GetConsoleProcessList(&attached, 1) == 0 ? CREATE_NO_WINDOW : 0;
    const bool created = UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                                   sizeof inherited, nullptr, nullptr) &&
                         CreateProcessW(program.c_str(), &(*line)[0], nullptr, nullptr, TRUE,
                                        CREATE_NEW_PROCESS_GROUP | EXTENDED_STARTUPINFO_PRESENT | console, nullptr,
                                        folder.c_str(), &startup.StartupInfo, process);
    if (!created) set_errno_from_last_error();
    DeleteProcThreadAttributeList(attributes);
    return created;
}

}  // namespace

bool start_child(const char* program, const std::vector<std::string>& arguments, const char* working_folder,
                 Child_Process* child) {
    const std::wstring wide_program = utf8_to_wide(program);
    std::wstring line = command_line(wide_program, arguments);
    HANDLE null_input, output_read, output_write;
    if (!make_child_handles(&null_input, &output_read, &output_write)) return false;
    PROCESS_INFORMATION process;
    const bool created =
        create_process(wide_program, &line, utf8_to_wide(working_folder), null_input, output_write, &process);
    close_handle_keeping_errno(null_input);
    close_handle_keeping_errno(output_write);
    if (!created) {
        close_handle_keeping_errno(output_read);
        return false;
    }
    CloseHandle(process.hThread);
    const int output = _open_osfhandle(reinterpret_cast<intptr_t>(output_read), _O_RDONLY | _O_BINARY);
    if (output < 0) {
        // Not ours to leave running unseen: no one could read it or stop it.
        const int saved_errno = errno;
        TerminateProcess(process.hProcess, STATUS_CONTROL_C_EXIT);
        WaitForSingleObject(process.hProcess, INFINITE);
        CloseHandle(process.hProcess);
        CloseHandle(output_read);
        errno = saved_errno;
        return false;
    }
    child->process = reinterpret_cast<std::intptr_t>(process.hProcess);
    child->output = output;
    return true;
}

int wait_for_output(const int* handles, bool* ready, std::size_t count, int timeout_ms) {
    const DWORD poll_ms = 5;
    const ULONGLONG start = GetTickCount64();
    const HANDLE wakeup = static_cast<HANDLE>(interrupt_wakeup_event());
    for (;;) {
        // An interrupt comes first: the caller stops its children before it reads more.
        if (wakeup != nullptr && WaitForSingleObject(wakeup, 0) == WAIT_OBJECT_0) break;
        int readable = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(handles[i]));
            if (pipe == INVALID_HANDLE_VALUE) {
                errno = EBADF;
                return -1;
            }
            // A pipe whose writers have all gone fails the peek: read_some then returns 0.
            DWORD available = 0;
            ready[i] = !PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available > 0;
            readable += ready[i];
        }
        if (readable > 0) return readable;
        const ULONGLONG waited = GetTickCount64() - start;
        if (timeout_ms >= 0 && waited >= ULONGLONG(timeout_ms)) return 0;
        DWORD pause = poll_ms;
        if (timeout_ms >= 0 && ULONGLONG(timeout_ms) - waited < pause) pause = DWORD(ULONGLONG(timeout_ms) - waited);
        if (wakeup == nullptr)
            Sleep(pause);
        else if (WaitForSingleObject(wakeup, pause) == WAIT_OBJECT_0)
            break;
    }
    for (std::size_t i = 0; i < count; ++i) ready[i] = false;
    return 0;
}

bool stop_child(const Child_Process& child, int) {
    if (child.process == -1) {
        errno = ESRCH;
        return false;
    }
    const HANDLE process = reinterpret_cast<HANDLE>(child.process);
    if (WaitForSingleObject(process, 0) == WAIT_OBJECT_0) return true;  // ended already, as a zombie would be
    // Its process group's id is its process id; Ctrl+Break reaches only that group.
    if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, GetProcessId(process))) return true;
    if (TerminateProcess(process, STATUS_CONTROL_C_EXIT)) return true;
    set_errno_from_last_error();
    return false;
}

bool wait_for_child(Child_Process* child, Child_Exit* how) {
    if (child->process == -1) {
        errno = ECHILD;
        return false;
    }
    const HANDLE process = reinterpret_cast<HANDLE>(child->process);
    DWORD status;
    if (WaitForSingleObject(process, INFINITE) != WAIT_OBJECT_0 || !GetExitCodeProcess(process, &status)) {
        set_errno_from_last_error();
        return false;
    }
    CloseHandle(process);
    child->process = -1;
    how->status = int(status);
    how->signal = 0;
    return true;
}

bool child_returned(const Child_Exit& how, int code) { return how.status == code; }

bool child_excepted(const Child_Exit& how) {
    const unsigned long value = static_cast<unsigned long>(static_cast<unsigned>(how.status));
    return value >= 0x80000000UL && value < 0xF0000000UL;
}

// A Windows child ends with no signal.
std::string signal_name(int) { return std::string(); }

int processor_count() {
    DWORD_PTR process_mask, system_mask;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        int count = 0;
        for (; process_mask != 0; process_mask &= process_mask - 1) ++count;
        return count;
    }
    const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return active > 0 ? int(active) : 1;
}

}  // namespace quendrel
