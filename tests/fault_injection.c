/* Preloaded into quendrel by the tests: makes chosen steps of the scratch file fail, or the
 * second opening of the HIS file, or holds the command inside a step. QUENDREL_FAULT lists faults
 * as STEP@CALL separated by commas, where CALL counts the decoder's calls from 1 (or is * for every
 * call) and STEP is one of create, write1 .. write8, reopen, read, delete; his_reopen@* fails the
 * HIS file's second opening, his_read@N the command's N-th read() (the HIS file's; the scratch
 * file is read through stdio). pause_STEP@CALL (create, write1 .. write8, read) creates the file
 * named by QUENDREL_PAUSE_FLAG as the step begins and waits there until that file is removed or a
 * signal interrupts the wait; then the step goes on.
 * QUENDREL_READ_LOG names a file that receives, at exit, the number of bytes that read() gave the
 * command (the scratch file is read through stdio, which does not count). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const char scratch_name[] = "temp.dat";
static FILE* scratch_stream;
static int decode_call;  /* how many times the scratch file was to be created */
static int scratch_writes;
static int his_opens;

/* True when QUENDREL_FAULT names this step for this count of calls. */
static int fault_at(const char* step, int call) {
    const char* list = getenv("QUENDREL_FAULT");
    size_t step_length = strlen(step);
    while (list != NULL && *list != '\0') {
        const char* at = strchr(list, '@');
        if (at == NULL) return 0;
        if ((size_t)(at - list) == step_length && strncmp(list, step, step_length) == 0) {
            if (at[1] == '*' || atoi(at + 1) == call) return 1;
        }
        list = strchr(at, ',');
        if (list != NULL) ++list;
    }
    return 0;
}

/* True when QUENDREL_FAULT names this step for the current decoder call. */
static int fault(const char* step) { return fault_at(step, decode_call); }

/* Holds the command inside a step, for a signal to arrive there. */
static void maybe_pause(const char* step) {
    char name[32];
    const char* flag = getenv("QUENDREL_PAUSE_FLAG");
    snprintf(name, sizeof name, "pause_%s", step);
    if (flag == NULL || !fault(name)) return;
    int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    int fd = real_open(flag, O_WRONLY | O_CREAT, 0644); /* not an opening of the command's own */
    if (fd >= 0) close(fd);
    for (int waited = 0; waited < 20000 && access(flag, F_OK) == 0; ++waited) {
        if (usleep(1000) != 0) break; /* a signal was handled */
    }
}

static long long bytes_read;
static int read_calls;

static void write_read_log(void) __attribute__((destructor));
static void write_read_log(void) {
    const char* log = getenv("QUENDREL_READ_LOG");
    FILE* out = log != NULL && *log != '\0' ? fopen(log, "w") : NULL;
    if (out == NULL) return;
    fprintf(out, "%lld\n", bytes_read);
    fclose(out);
}

ssize_t read(int fd, void* into, size_t size) {
    ssize_t (*real)(int, void*, size_t) = (ssize_t(*)(int, void*, size_t))dlsym(RTLD_NEXT, "read");
    if (fault_at("his_read", ++read_calls)) {
        errno = EIO;
        return -1;
    }
    ssize_t got = real(fd, into, size);
    if (got > 0) bytes_read += got;
    return got;
}

static FILE* open_file(const char* symbol, const char* path, const char* mode) {
    FILE* (*real)(const char*, const char*) = (FILE * (*)(const char*, const char*)) dlsym(RTLD_NEXT, symbol);
    if (strcmp(path, scratch_name) == 0) {
        const int creating = mode[0] == 'w';
        if (creating) {
            ++decode_call;
            scratch_writes = 0;
        }
        if (creating) maybe_pause("create");
        if (fault(creating ? "create" : "reopen")) {
            errno = EACCES;
            return NULL;
        }
        scratch_stream = real(path, mode);
        return scratch_stream;
    }
    return real(path, mode);
}

/* The HIS file is opened with open(); the scratch file only with fopen(). */
static int open_descriptor(const char* symbol, const char* path, int flags, va_list rest) {
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, symbol);
    mode_t mode = (flags & O_CREAT) ? va_arg(rest, mode_t) : 0;
    if (++his_opens == 2 && fault("his_reopen")) {
        errno = ENOENT;
        return -1;
    }
    return real(path, flags, mode);
}

int open(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    int fd = open_descriptor("open", path, flags, rest);
    va_end(rest);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list rest;
    va_start(rest, flags);
    int fd = open_descriptor("open64", path, flags, rest);
    va_end(rest);
    return fd;
}

FILE* fopen(const char* path, const char* mode) { return open_file("fopen", path, mode); }
FILE* fopen64(const char* path, const char* mode) { return open_file("fopen64", path, mode); }

int fclose(FILE* stream) {
    int (*real)(FILE*) = (int (*)(FILE*))dlsym(RTLD_NEXT, "fclose");
    if (stream == scratch_stream) scratch_stream = NULL;
    return real(stream);
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    size_t (*real)(const void*, size_t, size_t, FILE*) =
        (size_t(*)(const void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fwrite");
    if (stream == scratch_stream) {
        char step[24];
        snprintf(step, sizeof step, "write%d", ++scratch_writes);
        maybe_pause(step);
        if (fault(step)) {
            errno = ENOSPC;
            return 0;
        }
    }
    return real(data, size, count, stream);
}

size_t fread(void* data, size_t size, size_t count, FILE* stream) {
    size_t (*real)(void*, size_t, size_t, FILE*) =
        (size_t(*)(void*, size_t, size_t, FILE*))dlsym(RTLD_NEXT, "fread");
    if (stream == scratch_stream) maybe_pause("read");
    if (stream == scratch_stream && fault("read")) {
        errno = EIO;
        return 0;
    }
    return real(data, size, count, stream);
}

int remove(const char* path) {
    int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "remove");
    if (strcmp(path, scratch_name) == 0 && fault("delete")) {
        errno = EACCES;
        return -1;
    }
    return real(path);
}
