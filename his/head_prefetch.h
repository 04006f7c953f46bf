// Where the next records' heads will lie, so that their pages can be fetched in the background
// while the records before them are listed: on a network share or a spinning disk each page is a
// round trip, and asking for many at once is what the storage is fast at.
#pragma once

#include <cstdint>

namespace quendrel {

// How many records ahead the heads are asked for, where records keep one length. On a share
// that answers each request after 1 ms, 32 requests in flight keep the listing from waiting on
// any but the first (see bench/README.md).
constexpr int head_prefetch_window = 32;

// A new window starts this small and grows by one record for every head found where it was
// guessed, so that a guess that fails at once costs few pages.
constexpr int head_prefetch_first_window = 4;

// Where record lengths vary (comments of other lengths), the head of a record k ahead lies within
// k times the largest variation seen of its guessed place, either way, and that band, with the
// head's own bytes after it, is asked for. The window is as many records as keep the band's width
// of uncertainty (2 k times the variation) within this size, so that a listing still reads little
// more than its heads. Where lengths vary more, nothing is asked for: each head is read as it comes.
constexpr std::int64_t head_prefetch_band = 4096;

struct Prefetch_Range {
    std::int64_t offset;
    std::int64_t size;
};

// What the heads asked for so far assume.
struct Head_Prefetch {
    std::int64_t stride = 0;      // the record length guessed for every record ahead
    std::int64_t spread = 0;      // the largest difference of a record's length from it
    std::int64_t head_bytes = 0;  // the largest header and comment seen
    int steady = 0;               // records of the guessed length in a row
    int reach = 0;                // records from the next one whose heads are asked for
};

// The next record starts at `start`; the record before it (or, before the first record, the
// first record itself) is `length` bytes long, its header and comment `head_bytes`. Fills `out`
// with the heads to ask for now and returns how many: the far end of the window (two while it
// grows) while the lengths stay within what the window assumed, otherwise a new small window
// from `start`, guessing this record's length. A variation is forgotten after a window of records without one, so that one
// odd record (a first frame with a long comment) does not narrow the window for good.
int plan_head_prefetch(Head_Prefetch* prefetch, std::int64_t start, std::int64_t length, std::int64_t head_bytes,
                       Prefetch_Range out[head_prefetch_window]);

}  // namespace quendrel
