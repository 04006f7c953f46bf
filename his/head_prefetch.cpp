#include "his/head_prefetch.h"

namespace quendrel {

int plan_head_prefetch(Head_Prefetch* prefetch, std::int64_t start, std::int64_t length,
                       std::int64_t head_bytes, Prefetch_Range out[head_prefetch_window]) {
    int count = 0;
    if (start == prefetch->next_expected) {
        prefetch->farthest += prefetch->stride;
        out[count++] = {prefetch->farthest, head_bytes};
    } else {
        // The first window, or a head that is not where it was guessed (comments of another
        // length): start again from where it really is.
        prefetch->stride = length;
        for (int i = 0; i < head_prefetch_window; ++i) out[count++] = {start + i * length, head_bytes};
        prefetch->farthest = start + (head_prefetch_window - 1) * length;
    }
    prefetch->next_expected = start + prefetch->stride;
    return count;
}

}  // namespace quendrel
