/* What the FUSE file systems of the tests and the benchmark share: the folder they serve, and
 * their start. */
#pragma once

#define FUSE_USE_VERSION 31
#include <fuse.h>

/* The folder served, as an absolute path. */
extern const char* share_source;

/* OUT (PATH_MAX bytes) becomes the path in the served folder of PATH, a path in the share. */
void share_path(char* out, const char* path);

/* Serves the folder argv[1] at the mount point argv[2], with FUSE's options from argv[first_option]
 * on; returns the program's exit status. */
int share_main(int argc, char** argv, int first_option, const struct fuse_operations* operations);
