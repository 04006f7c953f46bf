#include "his/head_prefetch.h"

namespace quendrel {

namespace {

int window_of(const Head_Prefetch& p) {
    if (p.spread == 0) return head_prefetch_window;
    const std::int64_t records = head_prefetch_band / (2 * p.spread);
    // A window of the next head alone gains nothing: the listing reads it at once.
    return records < 2 ? 0 : records > head_prefetch_window ? head_prefetch_window : int(records);
}

// The band where the head of the record k ahead of `start` lies.
Prefetch_Range head_band(const Head_Prefetch& p, std::int64_t start, int k) {
    std::int64_t offset = start + k * (p.stride - p.spread);
    if (offset < start) offset = start;
    return {offset, start + k * (p.stride + p.spread) + p.head_bytes - offset};
}

}  // namespace

int plan_head_prefetch(Head_Prefetch* prefetch, std::int64_t start, std::int64_t length, std::int64_t head_bytes,
                       Prefetch_Range out[head_prefetch_window]) {
    Head_Prefetch& p = *prefetch;
    const bool first = p.stride == 0;
    if (first) p.stride = length;
    const std::int64_t difference = length > p.stride ? length - p.stride : p.stride - length;
    p.steady = difference == 0 ? p.steady + 1 : 0;
    bool again = first || difference > p.spread || head_bytes > p.head_bytes;
    if (difference > p.spread) p.spread = difference;
    if (head_bytes > p.head_bytes) p.head_bytes = head_bytes;
    if (p.spread > 0 && p.steady >= head_prefetch_window) {
        // The lengths have settled: a full window of exact guesses again.
        p.spread = 0;
        p.head_bytes = head_bytes;
        again = true;
    }
    const int window = window_of(p);
    int count = 0;
    if (!again) {
        // One record on: the far end moves by one, and the window grows by one while it may.
        const int reach = p.reach < window ? p.reach + 1 : window;
        for (int k = p.reach - 1; k < reach; ++k) {
            if (k >= 0) out[count++] = head_band(p, start, k);
        }
        p.reach = reach;
        return count;
    }
    // The first window, or a record outside what the window assumed: the heads asked for may be
    // elsewhere, so ask again from where this one really is, guessing its length.
    p.stride = length;
    p.reach = window < head_prefetch_first_window ? window : head_prefetch_first_window;
    for (int k = 0; k < p.reach; ++k) out[count++] = head_band(p, start, k);
    return count;
}

}  // namespace quendrel
