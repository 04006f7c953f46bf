// page_cache evict FILE: writes out what the file has in the page cache and drops it from there,
// as if it had never been read (cold storage).
// page_cache resident FILE: prints the number of the file's pages in the page cache, and the
// number of pages it has.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "evict") != 0 && std::strcmp(argv[1], "resident") != 0)) {
        std::fputs("usage: page_cache evict|resident FILE\n", stderr);
        return 2;
    }
    const int fd = open(argv[2], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    if (std::strcmp(argv[1], "evict") == 0) {
        // Only clean pages can be dropped.
        if (fdatasync(fd) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
            std::perror("evict");
            return 1;
        }
        return 0;
    }
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t length = std::size_t(st.st_size);
    const std::size_t pages = (length + std::size_t(page) - 1) / std::size_t(page);
    if (pages == 0) {
        std::printf("0 0\n");
        return 0;
    }
    void* map = mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    std::vector<unsigned char> in_core(pages);
    if (map == MAP_FAILED || mincore(map, length, in_core.data()) != 0) {
        std::perror("mincore");
        return 1;
    }
    std::size_t resident = 0;
    for (unsigned char flags : in_core) resident += flags & 1;
    std::printf("%zu %zu\n", resident, pages);
    return 0;
}
