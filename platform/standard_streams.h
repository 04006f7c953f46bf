// Standard output and standard error, written straight through the system, as the one place that
// knows what each system wants of them.
#pragma once

#include <cstddef>

namespace quendrel {

enum Standard_Stream { standard_output = 1, standard_error = 2 };

// Writes the UTF-8 text whole; false, with errno set, when the system fails a write. POSIX: the
// bytes as they are. Windows: a console gets the text as UTF-16 through the console's own call,
// which shows every script whatever the console's code page; a file or a pipe gets the UTF-8
// bytes, with CR LF line ends.
bool write_standard_stream(Standard_Stream stream, const char* text, std::size_t size);

// True when standard output (standard error) is a terminal, which someone watches line by line.
bool standard_output_is_terminal();
bool standard_error_is_terminal();

}  // namespace quendrel
