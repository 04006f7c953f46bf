/* wide_inode_share SOURCE MOUNTPOINT [FUSE OPTIONS]: serves the folder SOURCE read-write at
 * MOUNTPOINT with every inode number raised by 2^40, as network shares and large XFS file systems
 * give them. A 32-bit program whose stat calls are not built for such numbers fails on every
 * file there (EOVERFLOW). */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "fuse_share.h"

/* 2^40 is 1099511627776, so a source inode 5 reaches programs as 1099511627781, above any 32-bit
   value. */
static const ino_t raised_by = (ino_t)1 << 40;

static void* share_init(struct fuse_conn_info* conn, struct fuse_config* config) {
    (void)conn;
    config->use_ino = 1; /* the inode numbers below reach the programs, not numbers of FUSE's own */
    config->readdir_ino = 1;
    /* Zero timeouts keep the kernel from caching entries or attributes, so every stat reaches
       share_getattr and sees the raised number. */
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    return NULL;
}

/* With an open file its descriptor is stat'ed; otherwise lstat on the source path reports a
   symlink as itself. */
static int share_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
    int result;
    if (fi != NULL) {
        result = fstat((int)fi->fh, st);
    } else {
        char full[PATH_MAX];
        share_path(full, path);
        result = lstat(full, st);
    }
    if (result != 0) return -errno;
    /* Raised only after a successful call; failures return -errno untouched. */
    st->st_ino += raised_by;
    return 0;
}

static int share_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset, struct fuse_file_info* fi,
                         enum fuse_readdir_flags flags) {
    (void)offset, (void)fi, (void)flags;
    char full[PATH_MAX];
    share_path(full, path);
    DIR* dir = opendir(full);
    if (dir == NULL) return -errno;
    for (struct dirent* entry; (entry = readdir(dir)) != NULL;) {
        struct stat st;
        memset(&st, 0, sizeof st);
        /* With use_ino set, FUSE hands this st_ino to readers of the directory, so listings carry
           the same raised numbers as share_getattr. */
        st.st_ino = entry->d_ino + raised_by;
        /* A d_type value is st_mode's file-type bits shifted right by 12 (DT_DIR 4 becomes S_IFDIR
           040000), so shifting back restores them; DT_UNKNOWN gives 0. */
        st.st_mode = (mode_t)entry->d_type << 12;
        /* Offset 0 makes FUSE take every entry from this one call, which is why the offset
           argument is ignored. */
        fill(buffer, entry->d_name, &st, 0, 0);
    }
    closedir(dir);
    return 0;
}

static int share_open(const char* path, struct fuse_file_info* fi) {
    char full[PATH_MAX];
    share_path(full, path);
    /* Opens with the caller's flags less O_NOFOLLOW; the descriptor lives in fh for read, write,
       fstat and ftruncate until release closes it. */
    const int fd = open(full, fi->flags & ~O_NOFOLLOW);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int share_create(const char* path, mode_t mode, struct fuse_file_info* fi) {
    char full[PATH_MAX];
    share_path(full, path);
    /* The mode matters here because create's flags carry O_CREAT. */
    const int fd = open(full, fi->flags, mode);
    if (fd < 0) return -errno;
    fi->fh = (uint64_t)fd;
    return 0;
}

static int share_read(const char* path, char* into, size_t size, off_t offset, struct fuse_file_info* fi) {
    (void)path;
    /* pread at the requested offset, so no shared file position matters between requests; FUSE
       takes the byte count or a negative errno. */
    const ssize_t got = pread((int)fi->fh, into, size, offset);
    return got < 0 ? -errno : (int)got;
}

static int share_write(const char* path, const char* from, size_t size, off_t offset, struct fuse_file_info* fi) {
    (void)path;
    const ssize_t put = pwrite((int)fi->fh, from, size, offset);
    return put < 0 ? -errno : (int)put;
}

static int share_release(const char* path, struct fuse_file_info* fi) {
    (void)path;
    /* Closes the descriptor opened by share_open or share_create; close's result is not passed on. */
    close((int)fi->fh);
    return 0;
}

/* The calls below act on a name: each is the system's own call on the name in SOURCE. */
#define ON_NAME(call)       \
    char full[PATH_MAX];    \
    share_path(full, path); \
    return (call) == 0 ? 0 : -errno

/* Each builds the source path, returns 0 on success and -errno on failure. */
static int share_unlink(const char* path) { ON_NAME(unlink(full)); }
static int share_mkdir(const char* path, mode_t mode) { ON_NAME(mkdir(full, mode)); }
static int share_rmdir(const char* path) { ON_NAME(rmdir(full)); }
static int share_mknod(const char* path, mode_t mode, dev_t device) { ON_NAME(mknod(full, mode, device)); }
static int share_chmod(const char* path, mode_t mode, struct fuse_file_info* fi) {
    (void)fi;
    ON_NAME(chmod(full, mode));
}
static int share_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
    /* An open file is cut through its descriptor, otherwise by name. */
    if (fi != NULL) return ftruncate((int)fi->fh, size) == 0 ? 0 : -errno;
    ON_NAME(truncate(full, size));
}
static int share_utimens(const char* path, const struct timespec times[2], struct fuse_file_info* fi) {
    (void)fi;
    /* AT_SYMLINK_NOFOLLOW sets a symlink's own times rather than its target's. */
    ON_NAME(utimensat(AT_FDCWD, full, times, AT_SYMLINK_NOFOLLOW));
}
/* The link's target is stored as given; only the link's own name is mapped into the source folder. */
static int share_symlink(const char* target, const char* path) { ON_NAME(symlink(target, full)); }

static int share_readlink(const char* path, char* into, size_t size) {
    char full[PATH_MAX];
    share_path(full, path);
    /* readlink writes no terminator, so one byte is held back for the '\0' FUSE expects; a longer
       target is cut to size-1 bytes. */
    const ssize_t got = readlink(full, into, size - 1);
    if (got < 0) return -errno;
    into[got] = '\0';
    return 0;
}

static int share_rename(const char* from, const char* to, unsigned int flags) {
    /* Flags such as RENAME_NOREPLACE or RENAME_EXCHANGE are refused, since plain rename cannot
       honour them. */
    if (flags != 0) return -EINVAL;
    char full_from[PATH_MAX], full_to[PATH_MAX];
    share_path(full_from, from);
    share_path(full_to, to);
    return rename(full_from, full_to) == 0 ? 0 : -errno;
}

static const struct fuse_operations operations = {
    .init = share_init,
    .getattr = share_getattr,
    .readdir = share_readdir,
    .open = share_open,
    .create = share_create,
    .read = share_read,
    .write = share_write,
    .release = share_release,
    .unlink = share_unlink,
    .mkdir = share_mkdir,
    .rmdir = share_rmdir,
    .mknod = share_mknod,
    .chmod = share_chmod,
    .truncate = share_truncate,
    .utimens = share_utimens,
    .symlink = share_symlink,
    .readlink = share_readlink,
    .rename = share_rename,
};

/* SOURCE and MOUNTPOINT are the first two arguments; everything from index 3 on goes to FUSE as
   options. */
int main(int argc, char** argv) {
    if (argc < 3) {
        fputs("usage: wide_inode_share SOURCE MOUNTPOINT [FUSE OPTIONS]\n", stderr);
        return 2;
    }
    return share_main(argc, argv, 3, &operations);
}
