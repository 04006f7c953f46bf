#include "report/writers/timing_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "report/text/text_encoding.h"
#include "report/writers/report_text.h"

namespace quendrel {

namespace {

constexpr int columns = area_right - area_left;
constexpr std::int64_t longest_scale_us = 1000000000000000;
constexpr int area_height = area_bottom - area_top;

// What falls in one pixel column.
struct Column {
    bool has_span = false;
    std::int64_t low_us = 0, high_us = 0;
    bool gap = false, uncertain = false, step_back = false, undecoded = false, displaced = false;
    // The findings in the column: the first one's line, and how many there are.
    std::string title;
    std::int64_t findings = 0;
};

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least `us` (and at least 1).
std::int64_t round_up(std::int64_t us) {
    for (std::int64_t power = 1;; power *= 10) {
        for (std::int64_t tenths : {10, 20, 25, 50}) {
            const std::int64_t candidate = power * tenths / 10;
            if (candidate >= us && candidate > 0) return candidate;
        }
        if (power > INT64_MAX / 100) return us;
    }
}

// A tick step of 1, 2 or 5 times a power of ten giving at most `most` steps up to `top`.
std::int64_t tick_step(std::int64_t top, std::int64_t most) {
    for (std::int64_t power = 1;; power *= 10) {
        for (std::int64_t times : {1, 2, 5}) {
            if (top / (power * times) <= most) return power * times;
        }
        if (power > INT64_MAX / 100) return top;
    }
}

// Microseconds as milliseconds with as many decimals as the step needs.
std::string milliseconds(std::int64_t us, std::int64_t step_us) {
    int decimals = 0;
    for (std::int64_t unit = 1000; decimals < 3 && step_us % unit != 0; unit /= 10) ++decimals;
    std::string text = number(us / 1000);
    if (decimals > 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", int(us % 1000));
        text += std::string(fraction, std::size_t(decimals) + 1);
    }
    return text;
}

struct Scale {
    std::int64_t top_us = 1;
    int y(std::int64_t us) const {
        const std::int64_t clipped = std::min(std::max<std::int64_t>(us, 0), top_us);
        // In 128-bit steps would be exact; a double is exact enough for 410 pixels.
        return area_bottom - int(std::llround(double(clipped) * area_height / double(top_us)));
    }
};

void gather(std::vector<Column>* plot, const Listing& listing, const Frame_Timing& timing, std::int64_t axis_images,
            std::int64_t* largest_us, std::int64_t cap_us) {
    const auto column_of = [&](std::int64_t image) -> Column& {
        return (*plot)[std::size_t(image_column(image, axis_images) - area_left)];
    };
    for (std::int64_t i = 0; i < images_listed(listing); ++i)
        if (!listing.decoded[std::size_t(i)]) column_of(i + 1).undecoded = true;
    Span_Walk walk;
    while (const std::optional<Span> next = next_span(listing, &walk)) {
        const Span& span = *next;
        if (!span.measurable) continue;
        Column& column = column_of(span.to);
        column.low_us = column.has_span ? std::min(column.low_us, span.us) : span.us;
        column.high_us = column.has_span ? std::max(column.high_us, span.us) : span.us;
        column.has_span = true;
        if (span.us <= cap_us) *largest_us = std::max(*largest_us, std::min(span.us, longest_scale_us));
    }
    const auto note = [&](std::int64_t image, const std::string& line) {
        Column& column = column_of(image);
        if (column.findings++ == 0) column.title = line;
    };
    for (const Span& gap : timing.gaps) {
        column_of(gap.to).gap = true;
        note(gap.to, gap_line(gap));
    }
    for (const Span& open : timing.uncertain) {
        column_of(open.to).uncertain = true;
        note(open.to, uncertain_line(open));
    }
    for (const Span& step : timing.steps_back) {
        column_of(step.to).step_back = true;
        note(step.to, step_back_line(step));
    }
    for (const Displaced_Stamp& stamp : timing.displaced) {
        column_of(stamp.image).displaced = true;
        note(stamp.image, displaced_line(stamp));
    }
    for (std::size_t p = 1; p < timing.parts.size(); ++p)
        note(timing.parts[p].first_image, rate_change_line(timing, p));
}

// Each marked column's strip mark with its title, which a browser shows on hover: the column's
// first finding, and how many more it holds.
std::string strip_marks(const std::vector<Column>& plot) {
    std::string svg;
    for (int c = 0; c < columns; ++c) {
        const Column& column = plot[std::size_t(c)];
        if (column.findings == 0) continue;
        const char* colour = column.gap         ? "#d62728"
                             : column.step_back ? "#9467bd"
                             : column.uncertain ? "#ff7f0e"
                             : column.displaced ? "#17becf"
                                                : "#8c564b";
        const int top = column.gap || column.step_back || column.uncertain ? gap_strip_top : gap_strip_top + 4;
        std::string title = column.title;
        if (column.findings > 1) title += " (and " + number(column.findings - 1) + " more here)";
        svg += "<path d=\"M" + number(area_left + c) + ".5 " + number(top) + "V" + number(gap_strip_bottom) +
               "\" stroke=\"" + colour + "\" stroke-width=\"3\"><title>" + xml_text(title) + "</title></path>\n";
    }
    return svg;
}

// At most `most` characters of the text, and an ellipsis where some were left out.
std::string shortened(const std::string& text, std::size_t most) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < text.size() && characters < most; ++characters) {
        std::size_t length = 1;
        next_utf8_character(text, at, &length);
        at += length;
    }
    return at < text.size() ? text.substr(0, at) + "\xe2\x80\xa6" : text;
}

// Images the first header states beyond those listed: the listing stopped short of them.
bool stops_short(const Listing& listing) {
    return listing.has_summary && listing.stated_count > images_listed(listing);
}

// Under the title: the images listed (of those stated, where the listing stops short), how the
// listing ended (and quendrel, where the listing does not explain it), the jitter, the gaps and the
// frames missing.
std::string subtitle(const Listing& listing, const Frame_Timing& timing) {
    std::string text = number(images_listed(listing));
    if (stops_short(listing)) text += " of " + number(listing.stated_count);
    text += " images, " + end_word(listing);
    if (!listing.quendrel_exit.as_listed) text += " (" + quendrel_exit_text(listing.quendrel_exit) + ")";
    if (timing.why_no_interval == nullptr && timing.largest_deviation_at != 0)
        text += "; jitter " + seconds_text(timing.jitter_us) + " s";
    text +=
        "; gaps: " + number(std::int64_t(timing.gaps.size())) + ", frames missing: " + number(timing.frames_missing);
    if (!timing.uncertain.empty()) text += "; uncertain counts: " + number(std::int64_t(timing.uncertain.size()));
    if (!timing.steps_back.empty()) text += "; steps back: " + number(std::int64_t(timing.steps_back.size()));
    if (!timing.repeated.empty()) text += "; repeated time stamps: " + number(std::int64_t(timing.repeated.size()));
    return text;
}

// Seconds into the recording, as short as reads well: 0.35 s, 12.3 s, 3605 s.
std::string seconds_label(double us) {
    char text[32];
    const double s = us / 1e6;
    std::snprintf(text, sizeof text, std::fabs(s) < 10 ? "%.2f s" : std::fabs(s) < 1000 ? "%.1f s" : "%.0f s", s);
    return text;
}

// The gaps with the most frames missing, labelled with their count and their time into the
// recording, in three rows so that neighbours do not cover each other.
std::string gap_labels(const Listing& listing, const Frame_Timing& timing, std::int64_t images) {
    constexpr std::size_t most_labels = 20;
    std::vector<Span> labelled = timing.gaps;
    std::stable_sort(labelled.begin(), labelled.end(),
                     [](const Span& a, const Span& b) { return a.missing_low > b.missing_low; });
    if (labelled.size() > most_labels) labelled.resize(most_labels);
    std::stable_sort(labelled.begin(), labelled.end(), [](const Span& a, const Span& b) { return a.to < b.to; });
    std::vector<std::int64_t> at;
    for (const Span& gap : labelled) at.push_back(gap.from);
    const std::map<std::int64_t, double> times = times_since_first(listing, at);
    std::string svg;
    for (std::size_t i = 0; i < labelled.size(); ++i) {
        const Span& gap = labelled[i];
        const int x = image_column(gap.to, images);
        const std::string text = number(gap.missing_low) + " lost at " + seconds_label(times.at(gap.from));
        svg += "<text x=\"" + number(x + 3) + "\" y=\"" + number(area_top + 14 + 13 * int(i % 3)) +
               "\" font-size=\"11\" fill=\"#d62728\"><title>" + xml_text(gap_line(gap)) + "</title>" + text +
               "</text>\n";
    }
    return svg;
}

// Beside the plot, on its scale: how many spans lie at each height, so that the interval and
// its multiples show as bars, and their width as the jitter.
std::string span_histogram(const Listing& listing, const Scale& scale, double interval_us) {
    constexpr int rows = area_height / 2;
    std::vector<std::int64_t> counts(rows, 0);
    Span_Walk walk;
    while (const std::optional<Span> next = next_span(listing, &walk)) {
        const Span& span = *next;
        if (!span.measurable || span.us <= 0 || span.us > scale.top_us) continue;
        const int y = scale.y(span.us);
        counts[std::size_t(std::clamp((area_bottom - y) / 2, 0, rows - 1))] += 1;
    }
    const std::int64_t most = *std::max_element(counts.begin(), counts.end());
    std::string svg = "<text x=\"" + number(histogram_left + histogram_width / 2) + "\" y=\"" + number(area_top - 8) +
                      "\" text-anchor=\"middle\" font-size=\"12\">spans of each length</text>\n";
    svg += "<line x1=\"" + number(histogram_left) + ".5\" y1=\"" + number(area_top) + "\" x2=\"" +
           number(histogram_left) + ".5\" y2=\"" + number(area_bottom) + "\" stroke=\"#000000\"/>\n";
    if (most == 0) return svg;
    std::string bars;
    for (int row = 0; row < rows; ++row) {
        const std::int64_t count = counts[std::size_t(row)];
        if (count == 0) continue;
        // The square root of the count, so that a few spans of two intervals still show.
        const int length = std::max(1, int(std::lround(std::sqrt(double(count) / double(most)) * histogram_width)));
        bars += "M" + number(histogram_left + 1) + " " + number(area_bottom - 2 * row - 1) + "h" + number(length);
    }
    svg += "<path d=\"" + bars + "\" stroke=\"#1f77b4\" stroke-width=\"2\" fill=\"none\"/>\n";
    for (int k = 1; interval_us > 0 && k <= 4; ++k) {
        const double us = k * interval_us;
        if (us > double(scale.top_us)) break;
        svg += "<text x=\"" + number(histogram_left + histogram_width + 4) + "\" y=\"" +
               number(scale.y(std::int64_t(std::llround(us))) + 4) + "\" font-size=\"11\">" + number(k) +
               (k == 1 ? " interval" : " intervals") + "</text>\n";
    }
    svg += "<text x=\"" + number(histogram_left + histogram_width / 2) + "\" y=\"" + number(area_bottom + 18) +
           "\" text-anchor=\"middle\" font-size=\"11\">longer bar: more spans</text>\n";
    return svg;
}

// Each part's interval, dashed, across the columns of its images (the last one's to the last image
// listed, or the area's edge); a rate change, a vertical line where the new part starts.
std::string part_lines(const Frame_Timing& timing, const Scale& scale, std::int64_t images, int last_column) {
    std::string svg;
    for (std::size_t p = 0; p < timing.parts.size(); ++p) {
        const Rate_Part& part = timing.parts[p];
        const int from = p == 0 ? area_left : image_column(part.first_image, images);
        const int to =
            p + 1 < timing.parts.size() ? image_column(timing.parts[p + 1].first_image, images) : last_column;
        const std::int64_t us = std::int64_t(std::llround(std::min(part.interval_us, double(longest_scale_us))));
        const std::string y = number(scale.y(us)) + ".5";
        // Over the band of spans: black dashes edged in white, which the band's blue cannot swallow
        // however thick it is, and the band still seen between them.
        svg += "<line x1=\"" + number(from) + "\" y1=\"" + y + "\" x2=\"" + number(to) + "\" y2=\"" + y +
               "\" stroke=\"#ffffff\" stroke-width=\"4\" stroke-dasharray=\"8 4\"/>\n";
        svg += "<line x1=\"" + number(from) + "\" y1=\"" + y + "\" x2=\"" + number(to) + "\" y2=\"" + y +
               "\" stroke=\"#000000\" stroke-width=\"2\" stroke-dasharray=\"8 4\"/>\n";
        if (p == 0) continue;
        const std::string x = number(from) + ".5";
        svg += "<line x1=\"" + x + "\" y1=\"" + number(area_top) + "\" x2=\"" + x + "\" y2=\"" + number(area_bottom) +
               "\" stroke=\"#8c564b\" stroke-width=\"2\" stroke-dasharray=\"3 3\"/>\n";
    }
    return svg;
}

bool any(const std::vector<Column>& plot, bool Column::*flag) {
    return std::any_of(plot.begin(), plot.end(), [flag](const Column& c) { return c.*flag; });
}

// The legend names only what the picture shows.
std::string legend(const std::vector<Column>& plot, const Listing& listing, const Frame_Timing& timing,
                   bool off_scale) {
    std::string text = "blue: spans";
    if (!timing.parts.empty()) text += "; dashed black: the interval";
    if (timing.parts.size() > 1) text += "; dotted brown: rate changes";
    if (any(plot, &Column::gap)) text += "; red: gaps";
    if (any(plot, &Column::uncertain)) text += "; orange: uncertain counts";
    if (any(plot, &Column::step_back)) text += "; purple: time went back";
    if (any(plot, &Column::displaced)) text += "; teal: late or early stamps";
    if (any(plot, &Column::undecoded)) text += "; grey: undecoded images";
    if (off_scale) text += "; triangles: off the scale";
    if (stops_short(listing)) text += "; hatched: not listed";
    return text;
}

// The images listed, and where the listing stops short, on to the count stated.
std::string x_axis(const Listing& listing, std::int64_t images) {
    std::string svg;
    const std::int64_t step = std::max<std::int64_t>(1, tick_step(images, 8));
    std::vector<std::int64_t> ticks = {1};
    for (std::int64_t at = step; at <= images; at += step)
        if (at > 1) ticks.push_back(at);
    const std::map<std::int64_t, double> times = times_since_first(listing, ticks);
    for (std::int64_t at : ticks) {
        const std::string x = number(image_column(at, images)) + ".5";
        svg += "<line x1=\"" + x + "\" y1=\"" + number(area_bottom + 12) + "\" x2=\"" + x + "\" y2=\"" +
               number(area_bottom + 18) + "\" stroke=\"#000000\"/>\n";
        svg += "<text x=\"" + x + "\" y=\"" + number(area_bottom + 32) + "\" text-anchor=\"middle\">" + number(at) +
               "</text>\n";
        const auto time = times.find(at);
        if (images > 0 && time != times.end())
            svg += "<text x=\"" + x + "\" y=\"" + number(area_bottom + 48) +
                   "\" text-anchor=\"middle\" fill=\"#555555\" font-size=\"11\">" + seconds_label(time->second) +
                   "</text>\n";
    }
    svg += "<text x=\"" + number((area_left + area_right) / 2) + "\" y=\"" + number(area_bottom + 70) +
           "\" text-anchor=\"middle\">image (below it, its time into the recording)</text>\n";
    return svg;
}

std::string y_axis(const Scale& scale) {
    std::string svg;
    const std::int64_t step = tick_step(scale.top_us, 8);
    for (std::int64_t at = 0; at <= scale.top_us; at += step) {
        const std::string y = number(scale.y(at)) + ".5";
        svg += "<line x1=\"" + number(area_left) + "\" y1=\"" + y + "\" x2=\"" + number(area_right) + "\" y2=\"" + y +
               "\" stroke=\"#e0e0e0\"/>\n";
        svg += "<text x=\"" + number(area_left - 8) + "\" y=\"" + number(scale.y(at) + 4) + "\" text-anchor=\"end\">" +
               milliseconds(at, step) + "</text>\n";
    }
    svg += "<text transform=\"translate(24 " + number((area_top + area_bottom) / 2) +
           ") rotate(-90)\" text-anchor=\"middle\">span from the decoded image before (ms)</text>\n";
    return svg;
}

// Where the listing is not complete, how it ends in words: the images the first header states that
// it never reached and why, or else the image it ends at.
std::string end_label(const Listing& listing) {
    const std::int64_t listed = images_listed(listing);
    const std::string word = end_word(listing);
    if (!stops_short(listing))
        return listed == 0 || listing_complete(listing) ? std::string()
                                                        : "the listing ends at image " + number(listed) + ": " + word;
    std::string label = "not listed: images " + number(listed + 1) + " to " + number(listing.stated_count);
    if (word != "not listed") label += ", " + word + " at " + number(listed + 1);
    return label;
}

// The images never listed, hatched behind everything else in the plotting area, from the first
// one's column on; the first column edged.
std::string not_listed_area(const Listing& listing, std::int64_t axis_images) {
    if (!stops_short(listing)) return {};
    const std::int64_t listed = images_listed(listing);
    const int from = listed == 0 ? area_left : image_column(listed + 1, axis_images);
    std::string svg =
        "<defs><pattern id=\"not-listed\" width=\"8\" height=\"8\" patternUnits=\"userSpaceOnUse\" "
        "patternTransform=\"rotate(45)\"><rect width=\"8\" height=\"8\" fill=\"#fff4dc\"/><path d=\"M0 0V8\" "
        "stroke=\"#e8b04a\" stroke-width=\"3\"/></pattern></defs>\n";
    svg += "<rect x=\"" + number(from) + "\" y=\"" + number(area_top + 1) + "\" width=\"" + number(area_right - from) +
           "\" height=\"" + number(area_height - 1) + "\" fill=\"url(#not-listed)\"><title>" +
           xml_text(end_label(listing)) + "</title></rect>\n";
    svg += "<path d=\"M" + number(from) + " " + number(area_top) + "V" + number(area_bottom) +
           "\" stroke=\"#7a4a00\" stroke-width=\"2\"/>\n";
    return svg;
}

// The end's words over everything, on a white edge: in the hatched part where they have room
// (about 8 pixels a character), else against the plotting area's right edge.
std::string end_words(const Listing& listing, std::int64_t axis_images) {
    const std::string label = end_label(listing);
    if (label.empty()) return {};
    const std::int64_t listed = images_listed(listing);
    const int from = !stops_short(listing) ? area_right
                     : listed == 0         ? area_left
                                           : image_column(listed + 1, axis_images);
    const int room = area_right - from;
    const bool inside = room >= 8 * int(label.size()) + 16;
    return "<text x=\"" + number(inside ? from + room / 2 : area_right - 6) + "\" y=\"" + number(area_top + 70) +
           "\" text-anchor=\"" + (inside ? "middle" : "end") +
           "\" fill=\"#7a4a00\" font-weight=\"bold\" stroke=\"#ffffff\" stroke-width=\"4\" "
           "paint-order=\"stroke\">" +
           xml_text(label) + "</text>\n";
}

// One path for every column with the flag: a vertical stroke from y1 to y2 at the column's centre.
std::string column_marks(const std::vector<Column>& plot, bool Column::*flag, int y1, int y2, const char* style) {
    std::string d;
    for (int c = 0; c < columns; ++c)
        if (plot[std::size_t(c)].*flag) d += "M" + number(area_left + c) + ".5 " + number(y1) + "V" + number(y2);
    if (d.empty()) return {};
    return "<path d=\"" + d + "\" " + style + "/>\n";
}

// A small triangle at the top (pointing up) or bottom (pointing down) edge of every flagged column.
std::string edge_marks(const std::vector<bool>& flags, bool top, const char* fill) {
    std::string d;
    for (int c = 0; c < columns; ++c) {
        if (!flags[std::size_t(c)]) continue;
        const int x = area_left + c;
        d += top ? "M" + number(x - 4) + " " + number(area_top - 1) + "h9l-4.5 -8z"
                 : "M" + number(x - 4) + " " + number(area_bottom + 1) + "h9l-4.5 8z";
    }
    if (d.empty()) return {};
    return "<path d=\"" + d + "\" fill=\"" + fill + "\"/>\n";
}

}  // namespace

int image_column(std::int64_t image, std::int64_t images) {
    if (images <= 1) return area_left + columns / 2;
    return area_left + int((image - 1) * (columns - 1) / (images - 1));
}

std::string timing_plot(const Listing& listing, const Frame_Timing& timing) {
    std::vector<Column> plot(columns);
    const bool has_interval = timing.why_no_interval == nullptr;
    // A span far above the interval (a gap of many frames) is clipped at the top edge rather than
    // flatten the rest.
    // The scale reaches at most about 30 years, so that no sum of its steps can overflow; spans
    // beyond it are clipped like any other off the scale.
    double longest_interval_us = timing.interval_us;
    for (const Rate_Part& part : timing.parts) longest_interval_us = std::max(longest_interval_us, part.interval_us);
    const std::int64_t interval_us =
        has_interval ? std::int64_t(std::llround(std::min(longest_interval_us, double(longest_scale_us)))) : 0;
    const std::int64_t cap_us = has_interval ? 5 * interval_us : longest_scale_us;
    // The axis runs on to the count stated where the listing stops short of it.
    const std::int64_t images = stops_short(listing) ? listing.stated_count : images_listed(listing);
    std::int64_t largest_us = 0;
    gather(&plot, listing, timing, images, &largest_us, cap_us);
    Scale scale;
    scale.top_us = round_up(std::max(has_interval ? interval_us * 5 / 2 : 1, largest_us + largest_us / 20));
    std::vector<bool> clipped(columns), below(columns);
    bool off_scale = false;
    for (int c = 0; c < columns; ++c) {
        clipped[std::size_t(c)] = plot[std::size_t(c)].has_span && plot[std::size_t(c)].high_us > scale.top_us;
        below[std::size_t(c)] = plot[std::size_t(c)].has_span && plot[std::size_t(c)].low_us <= 0;
        off_scale = off_scale || clipped[std::size_t(c)] || below[std::size_t(c)];
    }

    std::string title = listing.name.empty() ? std::string("quendrel listing") : shortened(listing.name, 120);
    if (has_interval) {
        char rate[64];
        std::snprintf(rate, sizeof rate, ": %.3f frames per second", 1e6 / timing.interval_us);
        title += rate;
    } else {
        title += ": no interval";
    }
    std::string svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
        number(plot_width) + "\" height=\"" + number(plot_height) + "\" viewBox=\"0 0 " + number(plot_width) + " " +
        number(plot_height) +
        "\" font-family=\"DejaVu Sans, Arial, sans-serif\" font-size=\"13\">\n"
        "<rect width=\"" +
        number(plot_width) + "\" height=\"" + number(plot_height) +
        "\" fill=\"#ffffff\"/>\n"
        "<text x=\"" +
        number(plot_width / 2) + "\" y=\"26\" text-anchor=\"middle\" font-size=\"17\">" + xml_text(title) +
        "</text>\n"
        "<text x=\"" +
        number(plot_width / 2) + "\" y=\"48\" text-anchor=\"middle\" fill=\"#555555\">" +
        xml_text(subtitle(listing, timing)) +
        "</text>\n"
        "<text x=\"" +
        number(plot_width / 2) + "\" y=\"" + number(plot_height - 8) +
        "\" text-anchor=\"middle\" fill=\"#555555\" font-size=\"12\">" + legend(plot, listing, timing, off_scale) +
        "</text>\n";
    svg += y_axis(scale);
    svg += x_axis(listing, images);
    svg += "<rect x=\"" + number(area_left) + ".5\" y=\"" + number(area_top) + ".5\" width=\"" + number(columns - 1) +
           "\" height=\"" + number(area_height) + "\" fill=\"none\" stroke=\"#000000\"/>\n";
    svg += not_listed_area(listing, images);
    // The marks of gaps go behind the spans, across the whole height of their column.
    svg += column_marks(plot, &Column::uncertain, area_top, area_bottom, "stroke=\"#ff7f0e\"");
    svg += column_marks(plot, &Column::gap, area_top, area_bottom, "stroke=\"#d62728\"");
    svg += column_marks(plot, &Column::step_back, area_top, area_bottom, "stroke=\"#9467bd\"");
    std::string spans;
    for (int c = 0; c < columns; ++c) {
        const Column& column = plot[std::size_t(c)];
        if (!column.has_span) continue;
        // At least 3 pixels high: a browser draws nothing for a path of no length.
        const int low = scale.y(column.low_us), high = scale.y(column.high_us);
        const int middle = (low + high) / 2;
        spans += "M" + number(area_left + c) + ".5 " + number(std::max(low, middle + 1)) + "V" +
                 number(std::min(high, middle - 2));
    }
    // Few images get larger points, each in a column of its own.
    const char* const width = images * 4 <= columns ? "5" : "2";
    if (!spans.empty())
        svg += "<path d=\"" + spans + "\" stroke=\"#1f77b4\" stroke-width=\"" + width +
               "\" stroke-linecap=\"square\" fill=\"none\"/>\n";
    const std::int64_t listed = images_listed(listing);
    if (has_interval)
        svg += part_lines(timing, scale, images, stops_short(listing) ? image_column(listed, images) : area_right);
    svg += edge_marks(clipped, true, "#555555");
    svg += strip_marks(plot);
    svg += gap_labels(listing, timing, images);
    svg += end_words(listing, images);
    svg += edge_marks(below, false, "#9467bd");
    svg += span_histogram(listing, scale, has_interval ? timing.interval_us : 0);
    svg += column_marks(plot, &Column::undecoded, area_bottom + 1, area_bottom + 9,
                        "stroke=\"#999999\" stroke-width=\"2\"");
    svg += "</svg>\n";
    return svg;
}

}  // namespace quendrel
