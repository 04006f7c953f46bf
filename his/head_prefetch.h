// Where the next records' heads will lie, so that their pages can be fetched in the background
// while the records before them are listed: on a network share or a spinning disk each page is a
// round trip, and asking for many at once is what the storage is fast at.
#pragma once

#include <cstdint>

namespace quendrel {

// How many records ahead the heads are asked for. On a share that answers each request after
// 1 ms, 32 requests in flight keep the listing from waiting on any but the first (see README).
constexpr int head_prefetch_window = 32;

struct Prefetch_Range {
    std::int64_t offset;
    std::int64_t size;
};

// The window of heads asked for so far.
struct Head_Prefetch {
    std::int64_t next_expected = -1;  // where the window says the next record starts
    std::int64_t stride = 0;          // the record length the window assumes
    std::int64_t farthest = -1;       // the start of the farthest head asked for
};

// The next record starts at `start`; the record before it (or, before the first record, the
// first record itself) is `length` bytes long, its header and comment `head_bytes`. Fills `out`
// with the heads to ask for now and returns how many: one more at the far end of the window when
// `start` is where the window said, otherwise a whole new window from `start`, assuming every
// record after it has this length.
int plan_head_prefetch(Head_Prefetch* prefetch, std::int64_t start, std::int64_t length,
                       std::int64_t head_bytes, Prefetch_Range out[head_prefetch_window]);

}  // namespace quendrel
