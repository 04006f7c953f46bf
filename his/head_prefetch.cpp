#include "his/head_prefetch.h"

namespace quendrel {

namespace {

int window_of(const Head_Prefetch& p) {
    if (p.spread == 0) return head_prefetch_window;
    const std::int64_t records = head_prefetch_band / (2 * p.spread);
    return records < 2 ? 2 : records > head_prefetch_window ? head_prefetch_window : int(records);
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
    const bool first = prefetch->stride == 0;
    if (first) prefetch->stride = length;
    const std::int64_t difference = length > prefetch->stride ? length - prefetch->stride : prefetch->stride - length;
    const bool beyond = difference > prefetch->spread || head_bytes > prefetch->head_bytes;
    if (difference > prefetch->spread) prefetch->spread = difference;
    if (head_bytes > prefetch->head_bytes) prefetch->head_bytes = head_bytes;
    const int window = window_of(*prefetch);
    if (!first && !beyond) {
        out[0] = head_band(*prefetch, start, window - 1);
        return 1;
    }
    // The first window, or a record outside what the window assumed: the heads asked for may be
    // elsewhere, so ask again from where this one really is.
    for (int k = 0; k < window; ++k) out[k] = head_band(*prefetch, start, k);
    return window;
}

}  // namespace quendrel
