/* Preloaded into quendrel by the tests: makes chosen steps of the scratch file fail, or the
 * second opening of the HIS file, or holds the command inside a step. QUENDREL_FAULT lists faults
 * as STEP@CALL separated by commas, where CALL counts the decoder's calls from 1 (N, a range N-M,
 * or * for every call) and STEP is one of create, fstat, write, reopen, read, delete (the scratch
 * file's open with O_CREAT, fstat() of its descriptor, its write() calls, its second open, its
 * read() calls, its unlink); his_reopen@* fails the HIS file's second opening, his_read@N the N-th
 * read() of anything but the scratch file.
 * swap_file@CALL, swap_link@CALL and swap_fifo@CALL play another user of the folder just before
 * the scratch file is opened again: temp.dat is replaced by a file of theirs holding the time
 * stamp 100, by a link to a FIFO of theirs (their.fifo), or by a FIFO of theirs with no writer.
 * pause_STEP@CALL (create, write, reopen, read, delete) creates the file named by
 * QUENDREL_PAUSE_FLAG as the step begins (for reopen: after any swap) and waits there until that
 * file is removed or a signal interrupts the wait; then the step goes on.
 * picture_close@* makes the close() of a file whose name ends in .svg fail with EIO (once it is
 * closed), as a full disk over NFS can.
 * QUENDREL_READ_LOG names a file that receives, at exit, the number of bytes that read() gave the
 * command from anything but the scratch file.
 * QUENDREL_ADVICE_LOG names a file that receives, at exit, one line "ADVICE OFFSET SIZE" for each
 * posix_fadvise the command made, in order (ADVICE: the POSIX_FADV_ number).
 * QUENDREL_UNLINK_LOG names a file that receives a line "unlink" as each unlink of the scratch
 * file begins, written at once (a run that dies of a signal writes nothing at exit). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char scratch_name[] = "temp.dat";
static int scratch_fd = -1;
static int decode_call; /* how many times the scratch file was to be created */
static int his_opens;
static int picture_fd = -1; /* the last file opened whose name ends in .svg */

/* True when QUENDREL_FAULT names this step for this count of calls. */
static int fault_at(const char* step, int call) {
    const char* list = getenv("QUENDREL_FAULT");
    size_t step_length = strlen(step);
    while (list != NULL && *list != '\0') {
        const char* at = strchr(list, '@');
        if (at == NULL) return 0;
        if ((size_t)(at - list) == step_length && strncmp(list, step, step_length) == 0) {
            if (at[1] == '*') return 1;
            char* after;
            const long first = strtol(at + 1, &after, 10);
            const long last = *after == '-' ? strtol(after + 1, NULL, 10) : first;
            if (first <= call && call <= last) return 1;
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

struct advice {
    int advice;
    long long offset, size;
};
static struct advice advices[4096];
static int advice_count;

static int log_advice(int advice, long long offset, long long size) {
    if (advice_count < (int)(sizeof advices / sizeof advices[0])) {
        advices[advice_count].advice = advice;
        advices[advice_count].offset = offset;
        advices[advice_count].size = size;
        ++advice_count;
    }
    return 0; /* as the system would; only the request is of interest */
}

int posix_fadvise(int fd, off_t offset, off_t size, int advice) {
    (void)fd;
    return log_advice(advice, offset, size);
}

int posix_fadvise64(int fd, off64_t offset, off64_t size, int advice) {
    (void)fd;
    return log_advice(advice, offset, size);
}

static void write_advice_log(void) __attribute__((destructor));
static void write_advice_log(void) {
    const char* log = getenv("QUENDREL_ADVICE_LOG");
    FILE* out = log != NULL && *log != '\0' ? fopen(log, "w") : NULL;
    if (out == NULL) return;
    for (int i = 0; i < advice_count; ++i)
        fprintf(out, "%d %lld %lld\n", advices[i].advice, advices[i].offset, advices[i].size);
    fclose(out);
}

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
    if (fd == scratch_fd) {
        maybe_pause("read");
        if (fault("read")) {
            errno = EIO;
            return -1;
        }
        return real(fd, into, size);
    }
    if (fault_at("his_read", ++read_calls)) {
        errno = EIO;
        return -1;
    }
    ssize_t got = real(fd, into, size);
    if (got > 0) bytes_read += got;
    return got;
}

ssize_t write(int fd, const void* data, size_t size) {
    ssize_t (*real)(int, const void*, size_t) = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    if (fd == scratch_fd) {
        maybe_pause("write");
        if (fault("write")) {
            errno = ENOSPC;
            return -1;
        }
    }
    return real(fd, data, size);
}

/* Another user's file in place of ours, made with the real calls. */
static void swap_scratch_file(int (*real_open)(const char*, int, ...)) {
    static const unsigned char hundred[8] = {0, 0, 0, 0, 0, 0, 0x59, 0x40};
    int (*real_unlink)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    if (fault("swap_file")) {
        real_unlink(scratch_name);
        int fd = real_open(scratch_name, O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            if (write(fd, hundred, sizeof hundred) != (ssize_t)sizeof hundred) abort();
            close(fd);
        }
    }
    if (fault("swap_link")) {
        real_unlink(scratch_name);
        mkfifo("their.fifo", 0644);
        if (symlink("their.fifo", scratch_name) != 0) abort();
    }
    if (fault("swap_fifo")) {
        real_unlink(scratch_name);
        if (mkfifo(scratch_name, 0644) != 0) abort();
    }
}

/* The scratch file: its create and its reopening. Anything else: the HIS file's openings. */
static int open_descriptor(const char* symbol, const char* path, int flags, va_list rest) {
    int (*real)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, symbol);
    mode_t mode = (flags & O_CREAT) ? va_arg(rest, mode_t) : 0;
    if (strcmp(path, scratch_name) == 0) {
        const int creating = (flags & O_CREAT) != 0;
        if (creating) {
            ++decode_call;
            maybe_pause("create");
        } else {
            swap_scratch_file(real);
            maybe_pause("reopen");
        }
        if (fault(creating ? "create" : "reopen")) {
            errno = EACCES;
            return -1;
        }
        scratch_fd = real(path, flags, mode);
        return scratch_fd;
    }
    const size_t length = strlen(path);
    if (length >= 4 && strcmp(path + length - 4, ".svg") == 0) {
        picture_fd = real(path, flags, mode);
        return picture_fd;
    }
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

int close(int fd) {
    int (*real)(int) = (int (*)(int))dlsym(RTLD_NEXT, "close");
    if (fd == scratch_fd) scratch_fd = -1;
    if (fd >= 0 && fd == picture_fd) {
        picture_fd = -1;
        if (fault_at("picture_close", 1)) {
            real(fd);
            errno = EIO;
            return -1;
        }
    }
    return real(fd);
}

/* The program asks for fstat or fstat64, as its build's file offsets say. */
int fstat(int fd, struct stat* st) {
    int (*real)(int, struct stat*) = (int (*)(int, struct stat*))dlsym(RTLD_NEXT, "fstat");
    if (fd == scratch_fd && fault("fstat")) {
        errno = EIO;
        return -1;
    }
    return real(fd, st);
}

int fstat64(int fd, struct stat64* st) {
    int (*real)(int, struct stat64*) = (int (*)(int, struct stat64*))dlsym(RTLD_NEXT, "fstat64");
    if (fd == scratch_fd && fault("fstat")) {
        errno = EIO;
        return -1;
    }
    return real(fd, st);
}

static void log_unlink(void) {
    const char* log = getenv("QUENDREL_UNLINK_LOG");
    if (log == NULL || *log == '\0') return;
    int (*real_open)(const char*, int, ...) = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, "open");
    const int fd = real_open(log, O_WRONLY | O_CREAT | O_APPEND, 0644); /* not an opening of the command's own */
    if (fd < 0) return;
    if (write(fd, "unlink\n", 7) != 7) abort();
    close(fd);
}

int unlink(const char* path) {
    int (*real)(const char*) = (int (*)(const char*))dlsym(RTLD_NEXT, "unlink");
    if (strcmp(path, scratch_name) == 0) log_unlink();
    if (strcmp(path, scratch_name) == 0) maybe_pause("delete");
    if (strcmp(path, scratch_name) == 0 && fault("delete")) {
        errno = EACCES;
        return -1;
    }
    return real(path);
}
