/*
 * Keeps the served folder's absolute path, set by share_main before FUSE starts, which share_path
 * then prefixes to each path FUSE gives: "/a/b" under "/tmp/src" becomes "/tmp/src/a/b".
 */
#include "fuse_share.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>

const char* share_source;

void share_path(char* out, const char* path) { snprintf(out, PATH_MAX, "%s%s", share_source, path); }

int share_main(int argc, char** argv, int first_option, const struct fuse_operations* operations) {
    share_source = realpath(argv[1], NULL);
    if (share_source == NULL) {
        perror(argv[1]);
        return 1;
    }
    /* fuse_main sees: the program, the mount point, the options. */
    char* fuse_argv[64];
    int fuse_argc = 0;
    fuse_argv[fuse_argc++] = argv[0];
    fuse_argv[fuse_argc++] = argv[2];
    /* At most 62 entries are taken, leaving room in the 64-slot array. */
    for (int i = first_option; i < argc && fuse_argc < 62; ++i) fuse_argv[fuse_argc++] = argv[i];
    return fuse_main(fuse_argc, fuse_argv, operations, NULL);
}
