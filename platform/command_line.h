// The command line as UTF-8 strings, whatever the system hands a program.
#pragma once

namespace quendrel {

// POSIX: argv as it is. Windows: the command line read as UTF-16 and turned into UTF-8, so that
// any name the user typed reaches the program whole; `argc` is updated to match.
char** utf8_arguments(int* argc, char** argv);

}  // namespace quendrel
