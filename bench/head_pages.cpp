// head_pages LOCAL SHARED [THREADS]: what storage allows for reading a HIS file's heads. Finds
// the header and comment of every record in LOCAL (a local copy), then reads the pages that hold
// them from SHARED (the same file on slow storage) with THREADS threads (32) at once, each page
// range once, and prints the wall time in seconds.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "his/his_header.h"

namespace {

struct Range {
    std::int64_t offset, size;
};

// The page ranges of every record's header and comment, passing pixel data as quendrel does.
std::vector<Range> head_pages(const char* path) {
    std::vector<Range> ranges;
    const int fd = open(path, O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return ranges;
    quendrel::HIS_Header header = {};
    std::int64_t at = 0, samples = -1;
    while (pread(fd, header.bytes, sizeof header.bytes, at) == ssize_t(sizeof header.bytes) &&
           quendrel::has_his_magic(header)) {
        const int type = quendrel::pixel_type(header);
        if (samples < 0) samples = quendrel::sample_count(type, quendrel::width(header), quendrel::height(header));
        const std::int64_t head = 64 + quendrel::comment_length(header);
        const std::int64_t first = at / 4096 * 4096, last = (at + head + 4095) / 4096 * 4096;
        ranges.push_back({first, last - first});
        at += head + samples * quendrel::pixel_item_size(type);
        if (at > st.st_size) break;
    }
    close(fd);
    return ranges;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: head_pages LOCAL SHARED [THREADS]\n", stderr);
        return 2;
    }
    const std::vector<Range> ranges = head_pages(argv[1]);
    const int threads = argc > 3 ? std::atoi(argv[3]) : 32;
    const auto start = std::chrono::steady_clock::now();
    const int fd = open(argv[2], O_RDONLY);
    if (fd < 0) {
        std::perror(argv[2]);
        return 1;
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM);  // the pages asked for, and no more
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            std::vector<char> buffer;
            for (std::size_t i; (i = next++) < ranges.size();) {
                buffer.resize(std::size_t(ranges[i].size));
                if (pread(fd, buffer.data(), buffer.size(), ranges[i].offset) < 0) std::perror("pread");
            }
        });
    }
    for (std::thread& t : pool) t.join();
    close(fd);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.4f\n", seconds);
    return 0;
}
