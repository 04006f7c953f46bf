#include "his/head_prefetch.h"

namespace quendrel {

namespace {

int window_of(const Head_Prefetch& p) {
    if (p.spread == 0) return head_prefetch_window;
    const std::int64_t records = head_prefetch_band / (2 * p.spread);
    return records < 1 ? 1 : records > head_prefetch_window ? head_prefetch_window : int(records);
}

// The band where the head of the record k ahead of `start` lies.
Prefetch_Range head_band(const Head_Prefetch& p, std::int64_t start, int k) {
    std::int64_t offset = start + k * (p.stride - p.spread);
    if (offset < start) offset = start;
    return {offset, start + k * (p.stride + p.spread) + p.head_bytes - offset};
}

}  // namespace

int plan_head_prefetch(Head_Prefetch* prefetch, std::int64_t start, std::int64_t length,
                       std::int64_t head_bytes, Prefetch_Range out[head_prefetch_window]) {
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
    if (!again) {
        out[0] = head_band(p, start, window_of(p) - 1);
        return 1;
    }
    // The first window, or a record outside what the window assumed: the heads asked for may be
    // elsewhere, so ask again from where this one really is, guessing its length.
    p.stride = length;
    const int window = window_of(p);
    for (int k = 0; k < window; ++k) out[k] = head_band(p, start, k);
    return window;
}

}  // namespace quendrel
