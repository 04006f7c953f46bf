#include <windows.h>

#include <shellapi.h>

#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/windows_text.h"

namespace quendrel {

// The char argv of a Windows program carries only the ANSI code page: read the UTF-16 command line.
char** utf8_arguments(int* argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return argv;
    static std::vector<std::string> strings;
    static std::vector<char*> pointers;
    for (int i = 0; i < count; ++i) strings.push_back(wide_to_utf8(wide[i]));
    LocalFree(wide);
    for (std::string& s : strings) pointers.push_back(&s[0]);
    pointers.push_back(nullptr);
    *argc = count;
    return pointers.data();
}

}  // namespace quendrel
