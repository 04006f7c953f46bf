// floor N: the system calls of one record's scratch file and nothing else, N times: create, learn
// its identity, write 8 bytes, open it again (the written handle still open), check that it is the
// same file, close both, read 8 bytes, delete. No way of listing N records through a scratch file
// that reads back only the file it created can be faster than this.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 1000000;
    const char name[] = "temp.dat";
    char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (long i = 0; i < rounds; ++i) {
        struct stat created, reopened;
        const int out = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (out < 0 || fstat(out, &created) != 0 || write(out, bytes, 8) != 8) return 1;
        const int in = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (in < 0 || fstat(in, &reopened) != 0 || reopened.st_ino != created.st_ino || close(out) != 0) return 1;
        if (read(in, bytes, 8) != 8 || close(in) != 0 || unlink(name) != 0) return 1;
    }
    std::printf("%ld rounds\n", rounds);
    return 0;
}
