#include "acquisition_properties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "report/reading/listing.h"

namespace acquisition {

quendrel::Listing listing_of(std::string_view text) {
    quendrel::Listing listing;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        quendrel::take_line(&listing, text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return listing;
}

namespace {

using quendrel::Frame_Timing;
using quendrel::Span;

std::string text(const char* format, double a = 0, double b = 0, double c = 0, double d = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b, c, d);
    return buffer;
}

std::string span_text(const char* kind, const Span& s) {
    return std::string(kind) + text(" %.0f..%.0f (%.0f to %.0f missing)", double(s.from), double(s.to),
                                    double(s.missing_low), double(s.missing_high));
}

// The truth laid out for the checks: frames lost through each image, the decoded images on
// either side of each, and how far off a stamp may be and still be on its place.
struct Index {
    // Per ordinal: the frames lost before images 1 to it, the decoded image at or before it and
    // at or after it (0 for none), and whether it is decoded with its stamp on its place.
    std::vector<std::int64_t> lost_through;
    std::vector<std::int64_t> decoded_at_or_before, decoded_at_or_after;
    std::vector<bool> on_place;
    // The stamps' spread at the first rate, and from the image where the rate changes, as a
    // share of the interval; the tick's half and the printed microsecond.
    double sigma_us = 0, sigma_after_change_us = 0, beside_us = 0;
    std::int64_t change_at = 0;
    double jitter = 0;  // the stamps' spread around their places, in intervals, the tick's too
};

double sigma_at(const Index& x, std::int64_t image) {
    return x.change_at >= 1 && image >= x.change_at ? x.sigma_after_change_us : x.sigma_us;
}
// A stamp within this of its place is on it.
double near_us(const Index& x, std::int64_t image) { return 3 * sigma_at(x, image) + x.beside_us; }
// One beyond this is a true outlier of the jitter.
double outlier_us(const Index& x, std::int64_t image) { return 4 * sigma_at(x, image) + x.beside_us; }
// One beyond this (and 0.3 interval) must be told.
double far_us(const Index& x, std::int64_t image) { return 6 * sigma_at(x, image) + x.beside_us; }

Index index_of(const Case& c) {
    const Acquisition& a = c.acquisition;
    const auto n = std::int64_t(a.images.size());
    Index x;
    x.sigma_us = a.stamp_sigma_us;
    x.change_at = c.parameters.change_at;
    // The stamps jitter by a share of the period they are taken at.
    x.sigma_after_change_us =
        c.parameters.change_fps > 0 ? a.stamp_sigma_us * c.parameters.rate_fps / c.parameters.change_fps : 0;
    x.beside_us = a.tick_us / 2 + 2;
    const double spread_us =
        c.parameters.stamper == no_steady_clock ? c.parameters.stamp_jitter * a.interval_us : a.stamp_sigma_us;
    x.jitter = std::sqrt(spread_us * spread_us + a.tick_us * a.tick_us / 12) / a.interval_us;
    x.lost_through.assign(std::size_t(n + 2), 0);
    x.decoded_at_or_before.assign(std::size_t(n + 2), 0);
    x.decoded_at_or_after.assign(std::size_t(n + 2), 0);
    x.on_place.assign(std::size_t(n + 2), false);
    for (std::int64_t k = 1; k <= n; ++k) {
        const Image_Truth& t = a.images[std::size_t(k - 1)];
        x.lost_through[std::size_t(k)] = x.lost_through[std::size_t(k - 1)] + t.lost_before;
        x.decoded_at_or_before[std::size_t(k)] = t.decoded ? k : x.decoded_at_or_before[std::size_t(k - 1)];
        x.on_place[std::size_t(k)] = t.decoded && !t.repeated && std::fabs(t.offset_us) <= near_us(x, k);
    }
    for (std::int64_t k = n; k >= 1; --k)
        x.decoded_at_or_after[std::size_t(k)] =
            a.images[std::size_t(k - 1)].decoded ? k : x.decoded_at_or_after[std::size_t(k + 1)];
    return x;
}

std::int64_t lost_in(const Index& x, const Span& s) {
    const auto size = std::int64_t(x.lost_through.size()) - 2;
    if (s.from < 0 || s.to > size || s.from > s.to) return -1;
    return x.lost_through[std::size_t(s.to)] - x.lost_through[std::size_t(s.from)];
}

bool within(const Span& s, std::int64_t image) { return s.from < image && image < s.to; }

// 1: every frame lost between decoded images inside a gaps or uncertain line; each gaps line's
// count the truth; each range holding it.
void check_gaps(const Case& c, const Index& x, std::vector<Violation>* out) {
    const Frame_Timing& t = c.timing;
    std::vector<Span> lines = t.gaps;
    lines.insert(lines.end(), t.uncertain.begin(), t.uncertain.end());
    const auto n = std::int64_t(c.acquisition.images.size());
    for (std::int64_t k = 2; k <= n; ++k) {
        const std::int64_t lost = c.acquisition.images[std::size_t(k - 1)].lost_before;
        const std::int64_t from = x.decoded_at_or_before[std::size_t(k - 1)],
                           to = x.decoded_at_or_after[std::size_t(k)];
        if (lost == 0 || from == 0 || to == 0) continue;
        const bool held =
            std::any_of(lines.begin(), lines.end(), [&](const Span& s) { return s.from <= from && to <= s.to; });
        if (!held)
            out->push_back({no_false_gap, k,
                            text("%.0f frames lost between images %.0f and %.0f are in no gaps or uncertain line",
                                 double(lost), double(from), double(to))});
    }
    for (const Span& s : t.gaps) {
        const std::int64_t truth = lost_in(x, s);
        if (s.missing_low != truth || s.missing_high != truth)
            out->push_back({no_false_gap, s.to, span_text("gaps", s) + text(": truly %.0f lost", double(truth))});
    }
    for (const Span& s : t.uncertain) {
        const std::int64_t truth = lost_in(x, s);
        if (truth < s.missing_low || truth > s.missing_high)
            out->push_back({no_false_gap, s.to, span_text("uncertain", s) + text(": truly %.0f lost", double(truth))});
    }
}

// 2: frames_missing the sum of the gaps; no span in two lines.
void check_counts(const Case& c, std::vector<Violation>* out) {
    const Frame_Timing& t = c.timing;
    std::int64_t sum = 0;
    for (const Span& s : t.gaps) sum += s.missing_low;
    if (sum != t.frames_missing)
        out->push_back(
            {counts_add_up, t.gaps.empty() ? 1 : t.gaps.front().to,
             text("frames_missing %.0f, the gaps lines add up to %.0f", double(t.frames_missing), double(sum))});
    struct Line {
        const char* kind;
        Span span;
    };
    std::vector<Line> lines;
    for (const Span& s : t.gaps) lines.push_back({"gaps", s});
    for (const Span& s : t.uncertain) lines.push_back({"uncertain", s});
    for (const Span& s : t.steps_back) lines.push_back({"steps_back", s});
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.span.from < b.span.from; });
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const Line& before = lines[k - 1];
        const Line& line = lines[k];
        if (line.span.from < before.span.to)
            out->push_back({counts_add_up, line.span.from,
                            span_text(before.kind, before.span) + " overlaps " + span_text(line.kind, line.span)});
    }
}

// 3: a stamp said late or early is truly off its place that way; one far off between images on
// their places is said, or lies inside a gap's line.
void check_displaced(const Case& c, const Index& x, std::vector<Violation>* out) {
    const Acquisition& a = c.acquisition;
    const Frame_Timing& t = c.timing;
    const auto n = std::int64_t(a.images.size());
    std::vector<bool> said(std::size_t(n + 2), false);
    for (const quendrel::Displaced_Stamp& d : t.displaced) {
        if (d.image < 1 || d.image > n) {
            out->push_back({late_and_early, 1, text("displaced image %.0f is not listed", double(d.image))});
            continue;
        }
        said[std::size_t(d.image)] = true;
        const Image_Truth& truth = a.images[std::size_t(d.image - 1)];
        if (!truth.decoded || std::fabs(truth.offset_us) <= near_us(x, d.image) ||
            (d.offset_us > 0) != (truth.offset_us > 0))
            out->push_back({late_and_early, d.image,
                            text("image %.0f said %+.1f us off its place, truly %+.1f us (on its place within %.1f us)",
                                 double(d.image), d.offset_us, truth.offset_us, near_us(x, d.image))});
    }
    std::vector<Span> lines = t.gaps;
    lines.insert(lines.end(), t.uncertain.begin(), t.uncertain.end());
    std::int64_t on_place_before = 0;
    std::vector<std::int64_t> waiting;  // far off, since the last image on its place
    for (std::int64_t k = 1; k <= n; ++k) {
        const Image_Truth& truth = a.images[std::size_t(k - 1)];
        if (x.on_place[std::size_t(k)]) {
            for (const std::int64_t w : waiting) {
                if (said[std::size_t(w)]) continue;
                if (std::any_of(lines.begin(), lines.end(), [&](const Span& s) { return within(s, w); })) continue;
                const Image_Truth& far = a.images[std::size_t(w - 1)];
                out->push_back({late_and_early, w,
                                text("image %.0f truly %+.3f interval (%+.1f us) off its place, not said", double(w),
                                     far.offset, far.offset_us)});
            }
            waiting.clear();
            on_place_before = k;
            continue;
        }
        // A repeated stamp is property 4's.
        if (on_place_before != 0 && truth.decoded && !truth.repeated && std::fabs(truth.offset) > 0.3 &&
            std::fabs(truth.offset_us) > far_us(x, k))
            waiting.push_back(k);
    }
}

// 4: each truly repeated stamp in `repeated` (but where a drain on a tick repeats stamps too), in
// no step back; nothing else there.
void check_repeated(const Case& c, std::vector<Violation>* out) {
    const Acquisition& a = c.acquisition;
    const Frame_Timing& t = c.timing;
    const auto n = std::int64_t(a.images.size());
    const bool ticked = c.parameters.tick != no_tick;
    std::vector<bool> in(std::size_t(n + 2), false);
    for (const std::int64_t r : t.repeated) {
        if (r < 2 || r > n) {
            out->push_back({repeated_stamps, 1, text("repeated image %.0f cannot repeat one before it", double(r))});
            continue;
        }
        in[std::size_t(r)] = true;
        const Image_Truth& truth = a.images[std::size_t(r - 1)];
        const Image_Truth& before = a.images[std::size_t(r - 2)];
        if (truth.repeated && truth.decoded) continue;
        const bool tied_in_drain = ticked && truth.decoded && before.decoded && truth.value == before.value &&
                                   (truth.drained || before.drained);
        if (!tied_in_drain)
            out->push_back({repeated_stamps, r, text("image %.0f said repeated, but its stamp is its own", double(r))});
    }
    for (std::int64_t k = 2; k <= n; ++k) {
        const Image_Truth& truth = a.images[std::size_t(k - 1)];
        if (!truth.repeated || !truth.decoded) continue;
        for (const Span& s : t.steps_back) {
            if (s.from < k && k <= s.to)
                out->push_back(
                    {repeated_stamps, k, text("repeated image %.0f is in ", double(k)) + span_text("steps_back", s)});
        }
        const Image_Truth& before = a.images[std::size_t(k - 2)];
        if (ticked && (truth.drained || before.drained)) continue;
        if (!in[std::size_t(k)])
            out->push_back({repeated_stamps, k,
                            text("image %.0f truly repeats image %.0f's stamp, not said", double(k), double(k - 1))});
    }
}

// 5: a steady clock's rate within what the listing leaves open, or 1e-4.
void check_rate(const Case& c, std::vector<Violation>* out) {
    const Frame_Timing& t = c.timing;
    const double truth = c.acquisition.true_rate_fps;
    if (c.parameters.stamper == no_steady_clock || truth <= 0) return;
    if (t.why_no_interval != nullptr || t.interval_us <= 0) {
        out->push_back({the_rate, 1, text("no interval, truly %.6f frames per second", truth)});
        return;
    }
    const double measured = 1e6 / t.interval_us;
    const double allowed = std::max(t.rate_spread, 1e-4);
    if (std::fabs(measured / truth - 1) > allowed)
        out->push_back({the_rate, t.first_decoded,
                        text("rate %.6f, truly %.6f (%+.1f ppm, allowed %.1f ppm)", measured, truth,
                             (measured / truth - 1) * 1e6, allowed * 1e6)});
}

// 6: with stamps within 3 % and every stamp decoded, no range and an interval; with no cause of
// displaced stamps (a drift or a slew is none), none said but a true outlier of the jitter.
void check_status_2(const Case& c, const Index& x, std::vector<Violation>* out) {
    const Parameters& p = c.parameters;
    const Frame_Timing& t = c.timing;
    if (x.jitter > 0.03) return;
    const bool all_decoded = std::all_of(c.acquisition.images.begin(), c.acquisition.images.end(),
                                         [](const Image_Truth& i) { return i.decoded; });
    if (all_decoded) {
        if (t.why_no_interval != nullptr)
            out->push_back({no_status_2, 1, std::string("no interval: ") + t.why_no_interval});
        for (const Span& s : t.uncertain) {
            // A repeated stamp with frames lost beside it is a frame twice or a stamp not updated:
            // the listing cannot tell which, nor so the count.
            bool repeat_beside_loss = false;
            for (std::int64_t i = s.from + 1; i < s.to && !repeat_beside_loss; ++i)
                repeat_beside_loss = c.acquisition.images[std::size_t(i - 1)].repeated;
            // A listing that ends inside a stall's burst: nothing after it tells what it lost.
            bool ends_in_burst = s.to == std::int64_t(c.acquisition.images.size());
            for (std::int64_t i = s.from + 1; i <= s.to && ends_in_burst; ++i)
                ends_in_burst = c.acquisition.images[std::size_t(i - 1)].drained;
            // Frames lost where the rate changed (at the span's end, or the image after it: the
            // new rate may fit the one span as well as the old): at which rate they were made is
            // not told.
            const bool lost_at_change = p.change_at >= 1 && s.from < p.change_at && p.change_at <= s.to + 1 &&
                                        x.lost_through[std::size_t(s.to)] > x.lost_through[std::size_t(s.from)];
            if (!repeat_beside_loss && !ends_in_burst && !lost_at_change)
                out->push_back({no_status_2, s.to, span_text("uncertain", s)});
        }
    }
    const bool stalls_move_stamps = p.stamper == pc_stamps && (p.stall_fraction > 0 || !p.stalls.empty());
    const bool stale = p.stale_fraction > 0 || !p.stale_images.empty();
    if (stalls_move_stamps || stale) return;
    const auto n = std::int64_t(c.acquisition.images.size());
    for (const quendrel::Displaced_Stamp& d : t.displaced) {
        const double truly =
            d.image >= 1 && d.image <= n ? c.acquisition.images[std::size_t(d.image - 1)].offset_us : 0;
        if (std::fabs(truly) <= outlier_us(x, d.image))
            out->push_back({no_status_2, d.image,
                            text("image %.0f said %+.1f us off, truly %+.1f us, with no cause but the jitter",
                                 double(d.image), d.offset_us, truly)});
    }
}

// 7: no clock in the simulator ever goes back.
void check_steps_back(const Case& c, std::vector<Violation>* out) {
    for (const Span& s : c.timing.steps_back) out->push_back({no_false_step_back, s.to, span_text("steps_back", s)});
}

// The report's findings within a few images of one.
// Every image whose frame is told: its true frame is that one or within its open frames after; where
// the frame is fixed, its place is where the camera took it, to within the jitter.
void check_frames(const Case& c, const Index& x, std::vector<Violation>* out) {
    const std::vector<quendrel::Image_Frame>& frames = c.frames;
    const std::vector<Image_Truth>& images = c.acquisition.images;
    if (frames.size() != images.size()) {
        out->push_back(Violation{
            every_frame, 1, text("%.0f frames told for %.0f images", double(frames.size()), double(images.size()))});
        return;
    }
    if (c.timing.parts.size() > 1) return;  // frames after a change of rate count in the new periods
    for (std::size_t i = 0; i < images.size(); ++i) {
        const quendrel::Image_Frame& f = frames[i];
        const Image_Truth& truth = images[i];
        const std::int64_t image = std::int64_t(i) + 1;
        if (!f.has_frame) continue;
        if (truth.frame < f.frame || truth.frame > f.frame + f.open) {
            out->push_back(Violation{every_frame, image,
                                     text("image %.0f told as frame %.0f (open %.0f), truly %.0f", double(image),
                                          double(f.frame), double(f.open), double(truth.frame))});
            continue;
        }
        if (!f.has_place || !truth.decoded || c.parameters.stamper == no_steady_clock || !f.has_stamp) continue;
        const double told_offset = f.stamp_us - f.place_us;
        if (std::fabs(told_offset - truth.offset_us) > far_us(x, image) + 0.05 * c.acquisition.interval_us)
            out->push_back(Violation{every_frame, image,
                                     text("image %.0f placed %.1f us from its stamp, truly %.1f us", double(image),
                                          told_offset, truth.offset_us)});
    }
}

std::string findings_near(const Frame_Timing& t, std::int64_t image, std::int64_t context) {
    std::string said;
    const auto near = [&](std::int64_t a, std::int64_t b) { return b >= image - context && a <= image + context; };
    for (const Span& s : t.gaps)
        if (near(s.from, s.to)) said += "    report: " + span_text("gaps", s) + "\n";
    for (const Span& s : t.uncertain)
        if (near(s.from, s.to)) said += "    report: " + span_text("uncertain", s) + "\n";
    for (const Span& s : t.steps_back)
        if (near(s.from, s.to)) said += "    report: " + span_text("steps_back", s) + "\n";
    for (const quendrel::Displaced_Stamp& d : t.displaced)
        if (near(d.image, d.image))
            said += text("    report: displaced %.0f by %+.1f us\n", double(d.image), d.offset_us);
    for (const std::int64_t r : t.repeated)
        if (near(r, r)) said += text("    report: repeated %.0f\n", double(r));
    return said;
}

}  // namespace

const char* const property_names[property_count] = {
    "1. no false gap, none missed",
    "2. the counts add up, no two lines overlap",
    "3. late and early stamps",
    "4. repeated stamps",
    "5. the rate",
    "6. no status-2 reason from what the listing tells",
    "7. no step back where the clock never went back",
    "8. every image's frame and place",
};

Case analysed(const Parameters& parameters) {
    Case c{parameters, simulate(parameters), {}, {}};
    const quendrel::Listing listing = listing_of(c.acquisition.listing);
    c.timing = quendrel::analyse_frame_timing(listing, 0, true);
    quendrel::Frame_Walk walk;
    while (walk.next < listing.decoded.size()) c.frames.push_back(quendrel::next_image_frame(listing, c.timing, &walk));
    return c;
}

std::vector<Violation> violations(const Case& c) {
    const Index x = index_of(c);
    std::vector<Violation> out;
    check_gaps(c, x, &out);
    check_counts(c, &out);
    check_displaced(c, x, &out);
    check_repeated(c, &out);
    check_rate(c, &out);
    check_status_2(c, x, &out);
    check_steps_back(c, &out);
    check_frames(c, x, &out);
    return out;
}

std::string offences(const Case& c, const std::vector<Violation>& found, int property) {
    std::string report = "in: " + describe(c.parameters) + "\n";
    report += text("report: interval %.3f us, rate spread %.2g, jitter %.2f us, ", c.timing.interval_us,
                   c.timing.rate_spread, c.timing.jitter_us) +
              text("%.0f gaps, %.0f uncertain, %.0f displaced, ", double(c.timing.gaps.size()),
                   double(c.timing.uncertain.size()), double(c.timing.displaced.size())) +
              text("%.0f repeated; truly %.6f fps\n", double(c.timing.repeated.size()), c.acquisition.true_rate_fps);
    int shown = 0;
    for (const Violation& v : found) {
        if (v.property != property) continue;
        if (shown++ == 3) break;
        report += "  " + v.what + "\n";
        if (shown == 1) report += lines_around(c.acquisition, v.image, 4) + findings_near(c.timing, v.image, 4);
    }
    return report;
}

}  // namespace acquisition
