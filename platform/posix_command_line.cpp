#include "platform/command_line.h"

namespace quendrel {

// File names are bytes here; they are passed on untouched.
char** utf8_arguments(int*, char** argv) { return argv; }

}  // namespace quendrel
