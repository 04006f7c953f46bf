/*
 * Builds one JSON object per input for scripts, along with the smaller object for an input that
 * could not be read. json_answer first gathers every image that a finding will report a time for
 * and gets all their times since the first image in one call. It then adds the fields in a fixed
 * order: counts, end, exit, rate and jitter, then the finding lists. Numbers that do not exist or
 * do not apply are written as null. Wording and limits are shared with the text report through
 * end_text, seconds_text and quendrel_exit_text.
 */
#include "report/writers/json_answer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "report/text/text_encoding.h"
#include "report/writers/report_text.h"

namespace quendrel {

namespace {

// A double as a JSON number with `decimals` decimals, or null where it is none.
std::string fixed(double value, int decimals) {
    // NaN and the infinities become null, since JSON has no such numbers. An interval of 0 µs
    // makes 1e6/0 infinite and so gives null.
    if (!std::isfinite(value)) return "null";
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string seconds(double us) {
    // Where seconds_text would print "(out of range)", this gives null so the value stays a JSON
    // literal.
    if (!(std::fabs(us) < 9e18)) return "null";
    return seconds_text(us);
}

const char* end_kind(End_Kind end) {
    // The three ends that produce no listing all share "not_listed", and end_none gives "none".
    switch (end) {
        case end_normal: return "normal";
        case end_damaged: return "damaged";
        case end_read_error: return "read_error";
        case end_head_error: return "not_listed";
        case end_reopen_failed: return "not_listed";
        case end_no_file: return "not_listed";
        case end_none: break;
    }
    return "none";
}

// How quendrel ended where the report ran it, or null.
std::string quendrel_exit(const Quendrel_Exit& exit) {
    const char* how = exit.how == Quendrel_Exit::signal      ? "signal"
                      : exit.how == Quendrel_Exit::exception ? "exception"
                                                             : "status";
    // The null literal is unquoted: a run that never happened has no exit object.
    if (exit.how == Quendrel_Exit::not_run) return "null";
    return std::string("{\"how\": \"") + how + "\", \"value\": " + number(exit.value) +
           ", \"as_listed\": " + (exit.as_listed ? "true" : "false") +
           ", \"detail\": " + json_string(quendrel_exit_text(exit)) + "}";
}

// Only images gathered at the start of json_answer are in `times`. Any other image gets null.
std::string time_of(const std::map<std::int64_t, double>& times, std::int64_t image) {
    const auto found = times.find(image);
    return found == times.end() ? std::string("null") : seconds(found->second);
}

std::string span_fields(const Span& span, const std::map<std::int64_t, double>& times) {
    return "\"from_image\": " + number(span.from) + ", \"to_image\": " + number(span.to) +
           ", \"span_s\": " + seconds_text(span.us) + ", \"time_s\": " + time_of(times, span.from);
}

// `counts` without `range` adds a single frames_missing, as for gaps. `range` adds the low and
// high bounds, as for uncertain counts. Steps back pass neither flag.
std::string spans(const std::vector<Span>& list, const std::map<std::int64_t, double>& times, bool counts, bool range) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Span& s = list[i];
        out += (i == 0 ? "{" : ", {") + span_fields(s, times);
        if (counts && !range) out += ", \"frames_missing\": " + number(s.missing_low);
        if (range)
            out += ", \"frames_missing_low\": " + number(s.missing_low) +
                   ", \"frames_missing_high\": " + number(s.missing_high);
        out += "}";
    }
    return out + "]";
}

std::string strings(const std::vector<std::string>& list) {
    std::string out = "[";
    for (std::size_t i = 0; i < list.size(); ++i) out += (i == 0 ? "" : ", ") + json_string(list[i]);
    return out + "]";
}

}  // namespace

std::string json_failure(const std::string& name, int status, const std::string& why) {
    return "{\"file\": " + (name.empty() ? std::string("null") : json_string(name)) +
           ", \"status\": " + number(status) + ", \"notes\": [" + json_string(why) + "]}";
}

std::string json_answer(const std::string& name, const Listing& listing, const Frame_Timing& timing, int status,
                        const std::vector<std::string>& notes) {
    // Each finding's time_s looks up its first image here, so this list must cover every image
    // those loops ask for.
    std::vector<std::int64_t> images;
    for (const std::vector<Span>* list : {&timing.gaps, &timing.uncertain, &timing.steps_back})
        for (const Span& s : *list) images.push_back(s.from);
    for (const Displaced_Stamp& d : timing.displaced) images.push_back(d.image);
    for (const Rate_Part& p : timing.parts) images.push_back(p.first_image);
    const std::map<std::int64_t, double> times = times_since_first(listing, images);

    const bool complete = listing_complete(listing);
    const std::string end = end_text(listing);
    const bool has_interval = timing.why_no_interval == nullptr;
    std::string out = "{\"file\": " + (name.empty() ? std::string("null") : json_string(name));
    out += ", \"status\": " + number(status);
    out += ", \"images\": " + number(images_listed(listing));
    out += ", \"stated_images\": " + (listing.has_summary ? number(listing.stated_count) : std::string("null"));
    out += ", \"decoded\": " + number(timing.decoded);
    // A complete listing reads "complete" whatever its end kind. quendrel_code is null only when
    // there was no end line.
    out += ", \"end\": {\"kind\": " + json_string(complete ? "complete" : end_kind(listing.end)) +
           ", \"quendrel_code\": " + (listing.end == end_none ? std::string("null") : number(listing.end_code)) +
           ", \"detail\": " + json_string(end) + "}";
    out += ", \"quendrel_exit\": " + quendrel_exit(listing.quendrel_exit);
    out += ", \"interval_s\": " + (has_interval ? seconds(timing.interval_us) : std::string("null"));
    // The rate is derived from the interval in microseconds: 40000 µs gives 1e6/40000 = 25.000.
    out += ", \"rate_fps\": " + (has_interval ? fixed(1e6 / timing.interval_us, 3) : std::string("null"));
    out += ", \"rate_uncertainty_percent\": " +
           (has_interval && timing.rate_spread > 0 ? fixed(100 * timing.rate_spread, 3) : std::string("null"));
    const bool set = timing.set_rate_fps > 0;
    out += ", \"set_rate_fps\": " + (set ? fixed(timing.set_rate_fps, 3) : std::string("null"));
    // The offset is only given when the listing fits the set rate. For example, 39999 µs at a set
    // rate of 25 gives (25.000625/25 - 1)·1e6 ≈ 25 ppm.
    out += ", \"set_rate_offset_ppm\": " + (set && has_interval && timing.fits_set_rate
                                                ? fixed((1e6 / timing.interval_us / timing.set_rate_fps - 1) * 1e6, 0)
                                                : std::string("null"));
    // A zero image marks jitter as not measured, the same case the text reports as "none
    // measured".
    const bool jitter = has_interval && timing.largest_deviation_at != 0;
    out += ", \"jitter_s\": " + (jitter ? seconds(timing.jitter_us) : std::string("null"));
    out += ", \"largest_deviation_s\": " + (jitter ? seconds(timing.largest_deviation_us) : std::string("null"));
    out += ", \"largest_deviation_image\": " + (jitter ? number(timing.largest_deviation_at) : std::string("null"));
    out += ", \"gap_count\": " + number(std::int64_t(timing.gaps.size()));
    out += ", \"frames_missing\": " + number(timing.frames_missing);
    out += ", \"uncertain_count\": " + number(std::int64_t(timing.uncertain.size()));
    out += ", \"steps_back_count\": " + number(std::int64_t(timing.steps_back.size()));
    out += ", \"late_or_early_count\": " + number(std::int64_t(timing.displaced.size()));
    out += ", \"repeated_count\": " + number(std::int64_t(timing.repeated.size()));
    // Each part after the first is one rate change. Without an interval the count is 0.
    out += ", \"rate_change_count\": " + number(has_interval ? std::int64_t(timing.parts.size()) - 1 : 0);
    out += ", \"gaps\": " + spans(timing.gaps, times, true, false);
    out += ", \"uncertain_counts\": " + spans(timing.uncertain, times, true, true);
    out += ", \"steps_back\": " + spans(timing.steps_back, times, false, false);
    out += ", \"late_or_early_stamps\": [";
    for (std::size_t i = 0; i < timing.displaced.size(); ++i) {
        const Displaced_Stamp& d = timing.displaced[i];
        out += std::string(i == 0 ? "{" : ", {") + "\"image\": " + number(d.image) +
               ", \"late\": " + (d.offset_us > 0 ? "true" : "false") + ", \"offset_s\": " +
               (std::fabs(d.offset_us) >= double(far_span_us) ? std::string("null") : seconds(d.offset_us)) +
               ", \"time_s\": " + time_of(times, d.image) + "}";
    }
    out += "], \"repeated_stamps\": [";
    for (std::size_t i = 0; i < timing.repeated.size(); ++i) out += (i == 0 ? "" : ", ") + number(timing.repeated[i]);
    out += "], \"rate_changes\": [";
    // Part p starts at a rate change. Its from_fps comes from part p - 1, so the loop starts at 1.
    for (std::size_t p = 1; p < timing.parts.size(); ++p) {
        const Rate_Part& part = timing.parts[p];
        out += std::string(p == 1 ? "{" : ", {") + "\"image\": " + number(part.first_image) +
               ", \"from_fps\": " + fixed(1e6 / timing.parts[p - 1].interval_us, 3) +
               ", \"to_fps\": " + fixed(1e6 / part.interval_us, 3) +
               ", \"time_s\": " + time_of(times, part.first_image) + "}";
    }
    out += "], \"notes\": " + strings(notes) + "}";
    return out;
}

}  // namespace quendrel
