/* slow_share SOURCE MOUNTPOINT DELAY_US [FUSE OPTIONS]: serves the folder SOURCE read-only at
 * MOUNTPOINT as a network share or cold disk would, answering every read request after DELAY_US
 * microseconds, many requests at once. The file .share_stats at the top holds the number of read
 * requests served so far and their bytes: "requests N bytes M". Every open starts cold: nothing
 * of a file stays in the page cache from an earlier open. */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fuse_share.h"

static long delay_us;
static atomic_llong requests, bytes;
static const char stats_name[] = "/.share_stats";

static void* share_init(struct fuse_conn_info* conn, struct fuse_config* config) {
    config->kernel_cache = 0;
    config->auto_cache = 0;
    /* As many requests in the background as a share takes: read-ahead and advice are sent so. */
    conn->max_background = 256;
    conn->congestion_threshold = 192;
    return NULL;
}

static int share_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    (void)fi;
    if (strcmp(path, stats_name) == 0) {
        memset(st, 0, sizeof *st);
        st->st_mode = S_IFREG | 0444;
        st->st_nlink = 1;
        st->st_size = 64;
        return 0;
    }
    char full[PATH_MAX];
    share_path(full, path);
    return lstat(full, st) == 0 ? 0 : -errno;
}

static int share_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                         enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    char full[PATH_MAX];
    share_path(full, path);
    DIR* dir = opendir(full);
    if (dir == NULL) return -errno;
    for (struct dirent* entry; (entry = readdir(dir)) != NULL;) fill(buffer, entry->d_name, NULL, 0, 0);
    closedir(dir);
    return 0;
}

static int share_open(const char* path, struct fuse_file_info* fi) {
    if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
    if (strcmp(path, stats_name) == 0) {
        fi->direct_io = 1;
        fi->fh = (uint64_t)-1;
        return 0;
    }
    char full[PATH_MAX];
    share_path(full, path);
    const int fd = open(full, O_RDONLY);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    fi->keep_cache = 0; /* cold at every open */
    return 0;
}

static int share_read(const char* path, char* into, size_t size, off_t offset, struct fuse_file_info* fi) {
    if (fi->fh == (uint64_t)-1) {
        char text[64];
        const int length =
            snprintf(text, sizeof text, "requests %lld bytes %lld\n", (long long)requests, (long long)bytes);
        if (offset >= length) return 0;
        const size_t n = size < (size_t)(length - offset) ? size : (size_t)(length - offset);
        memcpy(into, text + offset, n);
        return (int)n;
    }
    (void)path;
    usleep((useconds_t)delay_us);
    const ssize_t got = pread((int)fi->fh, into, size, offset);
    if (got < 0) return -errno;
    atomic_fetch_add(&requests, 1);
    atomic_fetch_add(&bytes, got);
    return (int)got;
}

static int share_release(const char* path, struct fuse_file_info* fi) {
    (void)path;
    if (fi->fh != (uint64_t)-1) close((int)fi->fh);
    return 0;
}

static const struct fuse_operations operations = {
    .init = share_init,
    .getattr = share_getattr,
    .readdir = share_readdir,
    .open = share_open,
    .read = share_read,
    .release = share_release,
};

int main(int argc, char** argv) {
    if (argc < 4) {
        fputs("usage: slow_share SOURCE MOUNTPOINT DELAY_US [FUSE OPTIONS]\n", stderr);
        return 2;
    }
    delay_us = atol(argv[3]);
    return share_main(argc, argv, 4, &operations);
}
