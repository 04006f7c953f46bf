// Which heads are asked for ahead, record by record: a small window from the first, growing by one
// record while the heads are where it put them, and a new window from where one really is when
// one is not; where lengths vary a little, bands wide enough for the variation, and fewer of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "his/head_prefetch.h"

namespace {

using quendrel::head_prefetch_first_window;
using quendrel::head_prefetch_window;
using quendrel::Prefetch_Range;

struct Step {
    std::int64_t start, length, head_bytes;  // the call
    int count;                               // the ranges expected: count of them, from first_*
    std::int64_t first_offset, offset_step, first_size, size_step;
};

TEST(HeadPrefetch, WindowSlideAndRestart) {
    const int f = head_prefetch_first_window;
    // Records that vary by 500 bytes keep each band within the band size for so many records ahead.
    const int n = std::min(f, int(quendrel::head_prefetch_band / 1000));
    const Step steps[] = {
        {0, 1000, 100, f, 0, 1000, 100, 0},                         // the first window, every record 1000 bytes
        {1000, 1000, 100, 2, 1000 + (f - 1) * 1000, 1000, 100, 0},  // as guessed: it moves and grows
        {2000, 1000, 100, 2, 2000 + f * 1000, 1000, 100, 0},
        // A record 500 bytes longer: from here, records of its length, in bands of k x 500 bytes
        // either side.
        {3500, 1500, 600, n, 3500, 1000, 600, 1000},
        {5000, 1500, 600, 1, 5000 + (n - 1) * 1000, 0, 600 + (n - 1) * 1000, 0},
        {6200, 1200, 90, 1, 6200 + (n - 1) * 1000, 0, 600 + (n - 1) * 1000, 0},  // within the bands
        // 1300 bytes off, when even two bands would pass the band size: nothing.
        {9000, 2800, 90, 0, 0, 0, 0, 0},
    };
    quendrel::Head_Prefetch prefetch;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.start);
        Prefetch_Range ranges[head_prefetch_window];
        const int count = quendrel::plan_head_prefetch(&prefetch, step.start, step.length, step.head_bytes, ranges);
        ASSERT_EQ(count, step.count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(ranges[i].offset, step.first_offset + i * step.offset_step) << i;
            EXPECT_EQ(ranges[i].size, step.first_size + i * step.size_step) << i;
        }
    }
}

// Records of one length: every head is asked for once, before it is reached, and the window
// grows to its full size and stays there.
TEST(HeadPrefetch, EveryHeadOnceAndTheWindowGrowsToItsSize) {
    quendrel::Head_Prefetch prefetch;
    std::multiset<std::int64_t> asked;
    const std::int64_t length = 70000;
    const int records = 100;
    for (int r = 0; r < records; ++r) {
        Prefetch_Range ranges[head_prefetch_window];
        const int count = quendrel::plan_head_prefetch(&prefetch, r * length, length, 164, ranges);
        for (int i = 0; i < count; ++i) asked.insert(ranges[i].offset);
        EXPECT_GT(asked.count(r * length), 0u) << "record " << r;
        EXPECT_EQ(*asked.rbegin(), (r + std::min(head_prefetch_window, head_prefetch_first_window + r) - 1) * length);
    }
    for (std::int64_t offset : asked) EXPECT_EQ(asked.count(offset), 1u) << offset;
}

// A first record unlike the rest (a long comment of settings, say) is forgotten after a window of
// records of one length: then a window of exact guesses again.
TEST(HeadPrefetch, AVariationIsForgottenOnceTheLengthsSettle) {
    quendrel::Head_Prefetch prefetch;
    Prefetch_Range ranges[head_prefetch_window];
    ASSERT_EQ(quendrel::plan_head_prefetch(&prefetch, 0, 40000, 30064, ranges), head_prefetch_first_window);
    std::int64_t start = 40000;
    ASSERT_EQ(quendrel::plan_head_prefetch(&prefetch, start, 40000, 164, ranges), 2);
    start += 40000;
    // The second record is 29,900 bytes shorter: no guess is worth its pages.
    ASSERT_EQ(quendrel::plan_head_prefetch(&prefetch, start, 10100, 164, ranges), 0);
    for (int i = 1; i < head_prefetch_window; ++i) {
        start += 10100;
        ASSERT_EQ(quendrel::plan_head_prefetch(&prefetch, start, 10100, 164, ranges), 0) << i;
    }
    start += 10100;
    ASSERT_EQ(quendrel::plan_head_prefetch(&prefetch, start, 10100, 164, ranges), head_prefetch_first_window);
    for (int k = 0; k < head_prefetch_first_window; ++k) {
        EXPECT_EQ(ranges[k].offset, start + k * 10100);
        EXPECT_EQ(ranges[k].size, 164);
    }
}

}  // namespace
