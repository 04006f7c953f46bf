// floor N: the system calls of one record's scratch file (create, write 8 bytes, close, open,
// read 8 bytes, close, delete), N times, and nothing else. No way of listing N records through a
// scratch file can be faster than this.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const long rounds = argc > 1 ? std::atol(argv[1]) : 1000000;
    const char name[] = "temp.dat";
    char bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (long i = 0; i < rounds; ++i) {
        const int out = open(name, O_WRONLY | O_CREAT | O_EXCL | O_TRUNC, 0666);
        if (out < 0 || write(out, bytes, 8) != 8 || close(out) != 0) return 1;
        const int in = open(name, O_RDONLY);
        if (in < 0 || read(in, bytes, 8) != 8 || close(in) != 0 || unlink(name) != 0) return 1;
    }
    std::printf("%ld rounds\n", rounds);
    return 0;
}
