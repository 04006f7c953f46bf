// Which heads are asked for ahead, record by record: a window from the first, one more per record
// while the heads are where the window put them, and a new window from where one really is.
#include <gtest/gtest.h>

#include <vector>

#include "his/head_prefetch.h"

namespace {

using quendrel::head_prefetch_window;
using quendrel::Prefetch_Range;

struct Step {
    std::int64_t start, length, head_bytes;
    std::int64_t first_offset, step;  // the ranges expected: from first_offset, `step` apart
    int count;
};

TEST(HeadPrefetch, WindowSlideAndRestart) {
    const int w = head_prefetch_window;
    const Step steps[] = {
        {0, 1000, 100, 0, 1000, w},                      // the first window, from the first record
        {1000, 1000, 100, w * 1000, 0, 1},               // where it was guessed: one more
        {2000, 1000, 100, (w + 1) * 1000, 0, 1},
        {3500, 1500, 600, 3500, 1500, w},                // a longer record before: a new window
        {5000, 1500, 600, 3500 + w * 1500, 0, 1},
        {6490, 1490, 90, 6490, 1490, w},                 // and a shorter one
    };
    quendrel::Head_Prefetch prefetch;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.start);
        Prefetch_Range ranges[head_prefetch_window];
        const int count = quendrel::plan_head_prefetch(&prefetch, step.start, step.length, step.head_bytes, ranges);
        ASSERT_EQ(count, step.count);
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(ranges[i].offset, step.first_offset + i * step.step);
            EXPECT_EQ(ranges[i].size, step.head_bytes);
        }
    }
}

}  // namespace
