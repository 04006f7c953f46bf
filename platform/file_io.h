// Reading a file by its name: the few calls that differ between operating systems. Offsets and
// sizes are 64-bit on every build, 32-bit ones included.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quendrel {

// Opens the file for binary reading; returns its handle, or -1 when it cannot be opened.
int open_for_reading(const char* path);
// false when the system reports a failure (bytes written may be lost, as on a network share).
bool close_file(int handle);

// Standard input's handle, for reading its bytes as they are (binary, on every system).
int standard_input_handle();

// Size of a regular file; -1 for anything else (a pipe, a device, a directory) or on failure.
std::int64_t regular_file_size(int handle);

// Reads up to `size` bytes, retrying a read that a signal interrupted. Returns the number read,
// 0 at the end of the data, -1 on a read error.
std::int64_t read_some(int handle, void* into, std::size_t size);

// Writes up to `size` bytes. Returns the number written, -1 on a write error.
std::int64_t write_some(int handle, const void* from, std::size_t size);

// Writes (reads) as much of the bytes as the file takes (holds), retrying short transfers; returns
// how many were written (read): fewer only on a failure (errno set) or at the end of the data.
std::size_t write_all(int handle, const void* from, std::size_t size);
std::size_t read_all(int handle, void* into, std::size_t size);

// Creates the file, or empties one of that name, for binary writing; returns its handle, or -1.
int create_for_writing(const char* path);
// Creates (or empties) the file and writes the bytes into it; false with errno set when any of
// them could not be written, its closing included.
bool write_whole_file(const char* path, const void* from, std::size_t size);

// Moves to `offset` from the start of the file; false on failure.
bool seek_to(int handle, std::int64_t offset);

// Tells the system that the file will be read here and there, not front to back, so that it
// reads no more than is asked for. Nothing where the system has no such advice.
void advise_random_access(int handle);

// Asks the system to fetch these bytes of the file in the background, and returns at once.
// Nothing where the system has no such request.
void advise_will_need(int handle, std::int64_t offset, std::int64_t size);

}  // namespace quendrel
