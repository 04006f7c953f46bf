#include "report/analysis/part_frames.h"

#include <algorithm>
#include <cmath>

namespace quendrel {

namespace {

// The lowest count image `k` may have: that of the last image fixed up to it (the run's first
// image's own). Taken image after image.
std::int64_t next_low(const Judged& judged, const std::vector<std::int64_t>& m, std::size_t k,
                      std::int64_t* floor_count) {
    if (judged.fixed[k]) *floor_count = m[k];
    return k == 0 ? m[0] : *floor_count;
}

// The highest count each of the run's images may have: that of the next image fixed after it;
// after the last, what it allows itself.
void highest_counts(const Part_Frames& part, std::size_t r, std::vector<std::int64_t>* high) {
    const Placed& placed = part.placed[r];
    const Judged& judged = part.judged[r];
    const std::vector<std::int64_t>& m = placed.missing;
    const std::size_t n = m.size();
    std::size_t last_fixed = 0;
    for (std::size_t k = 0; k < n; ++k)
        if (judged.fixed[k]) last_fixed = k;
    const std::int64_t tail_floor = judged.fixed[last_fixed] ? m[last_fixed] : m[0];
    high->assign(n, 0);
    std::int64_t ceiling = INT64_MIN;  // none fixed after
    for (std::size_t k = n; k-- > 0;) {
        if (judged.fixed[k]) ceiling = m[k];
        if (k == 0) {
            (*high)[k] = m[0];
        } else if (ceiling != INT64_MIN) {
            (*high)[k] = judged.fixed[k] ? m[k] : ceiling;
        } else {
            const std::int64_t own = judged.on_place[k]
                                         ? judged.bounds[k].high
                                         : std::max(m[k], count_up_to_place(placed.excess[k], part.reach));
            (*high)[k] = std::max(tail_floor, own);
        }
    }
    for (std::size_t k = 1; k < n; ++k)
        if (!judged.fixed[k]) (*high)[k] = std::max((*high)[k], (*high)[k - 1]);
}

std::int64_t frame_at(const Grid_Run& run, const Run_Frame& start, const std::vector<std::int64_t>& m, std::size_t k,
                      std::int64_t low) {
    return start.frame + (run.stamps[k].image - run.stamps[0].image) - run.stamps[k].extra + (low - m[0]);
}

// Image `walk->k`, its low count and frame already set: the one after it, its place, and the
// repeated stamps between them: g of them before an image f frames on hold g + 1 - f frames
// twice, in an order the stamps do not tell, and any frames lost there anywhere among them.
void begin_image(const Part_Frames& part, Part_Frame_Walk* walk) {
    const Grid_Run& run = part.runs[walk->run];
    const std::vector<std::int64_t>& m = part.placed[walk->run].missing;
    const std::size_t k = walk->k, n = run.stamps.size();
    if (k + 1 < n) {
        walk->low_after = next_low(part.judged[walk->run], m, k + 1, &walk->floor_count);
        walk->frame_after = frame_at(run, walk->start, m, k + 1, walk->low_after);
    }
    walk->offset_us = (part.placed[walk->run].excess[k] - double(walk->low)) * part.period;
    std::int64_t g = 0;
    while (walk->repeat + std::size_t(g) < run.repeats.size() && run.repeats[walk->repeat + std::size_t(g)].after == k)
        ++g;
    // After the last stamp nothing tells a frame twice from a stamp not updated: the repeats
    // there are read as frames twice, each open by the frames it may be on.
    const std::int64_t on = k + 1 < n ? walk->frame_after - walk->frame : 1;
    walk->repeats = g;
    walk->next_repeat = 1;
    walk->twice = std::clamp<std::int64_t>(g + 1 - on, 0, g);
    walk->lost = std::max<std::int64_t>(0, on - 1 - g);
}

Decoded_Frame image_frame(const Part_Frames& part, const Part_Frame_Walk& walk) {
    const Grid_Run& run = part.runs[walk.run];
    const std::int64_t image = run.stamps[walk.k].image;
    const std::int64_t open = walk.start.open + walk.high[walk.k] - walk.low + open_for_twice(run, image);
    return decoded_frame(image, walk.frame, open, walk.offset_us, walk.start.known);
}

// The run's first image: where the run starts on the count, and its highest counts.
void enter_run(const Part_Frames& part, Part_Frame_Walk* walk) {
    const std::size_t r = walk->run;
    Run_Frame start = r == 0 ? Run_Frame{} : walk->end;
    if (r > 0 && part.joins[r].counted) {
        start.frame += part.joins[r].frames;
        start.open += part.joins[r].open;
    } else if (r > 0) {
        start.known = false;
    }
    walk->start = start;
    highest_counts(part, r, &walk->high);
    const std::vector<std::int64_t>& m = part.placed[r].missing;
    walk->floor_count = m[0];
    walk->k = 0;
    walk->repeat = 0;
    walk->in_run = true;
    walk->low = next_low(part.judged[r], m, 0, &walk->floor_count);
    walk->frame = frame_at(part.runs[r], start, m, 0, walk->low);
    begin_image(part, walk);
}

}  // namespace

bool next_part_frame(const Part_Frames& part, Part_Frame_Walk* walk, Decoded_Frame* frame) {
    if (walk->counted_at < part.counted.size()) {
        *frame = part.counted[walk->counted_at++];
        return true;
    }
    while (walk->run < part.runs.size()) {
        if (!walk->in_run) {
            if (part.runs[walk->run].stamps.empty()) {
                ++walk->run;
                continue;
            }
            enter_run(part, walk);
            *frame = image_frame(part, *walk);
            return true;
        }
        const Grid_Run& run = part.runs[walk->run];
        if (walk->next_repeat <= walk->repeats) {
            // With frames lost there, each repeat may be a frame twice or a stamp not updated.
            const std::int64_t i = walk->next_repeat++;
            const std::int64_t at = walk->frame + (walk->lost > 0 ? 0 : std::max<std::int64_t>(0, i - walk->twice));
            const std::int64_t open = walk->lost > 0 ? i + walk->lost : std::min(i, walk->twice);
            const std::int64_t image = run.repeats[walk->repeat++].image;
            *frame = decoded_frame(
                image, at, walk->start.open + walk->high[walk->k] - walk->low + open + open_for_twice(run, image),
                walk->offset_us - double(at - walk->frame) * part.period, walk->start.known);
            return true;
        }
        if (walk->k + 1 == run.stamps.size()) {
            walk->end = Run_Frame{walk->frame, walk->start.open + walk->high[walk->k] - walk->low, walk->start.known};
            ++walk->run;
            walk->in_run = false;
            continue;
        }
        ++walk->k;
        walk->low = walk->low_after;
        walk->frame = walk->frame_after;
        begin_image(part, walk);
        *frame = image_frame(part, *walk);
        return true;
    }
    return false;
}

}  // namespace quendrel
