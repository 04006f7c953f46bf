#include "report/writers/frames_csv.h"

#include <algorithm>

#include "report/writers/report_text.h"

namespace quendrel {

const char* const frames_csv_header = "image,frame,frame_open,stamp_s,place_s,finding\n";

namespace {

void add_finding(std::string* finding, const std::string& what) {
    if (!finding->empty()) *finding += ';';
    *finding += what;
}

// The findings of image `image`, from lists sorted by image.
std::string findings_of(const Listing& listing, const Frame_Timing& timing, std::int64_t image) {
    std::string finding;
    const auto displaced = std::lower_bound(timing.displaced.begin(), timing.displaced.end(), image,
                                            [](const Displaced_Stamp& d, std::int64_t i) { return d.image < i; });
    if (displaced != timing.displaced.end() && displaced->image == image)
        add_finding(&finding, displaced->offset_us > 0 ? "late" : "early");
    if (std::binary_search(timing.repeated.begin(), timing.repeated.end(), image)) add_finding(&finding, "repeated");
    if (!listing.decoded[std::size_t(image - 1)]) add_finding(&finding, "undecoded");
    const auto ends_at = [image](const Span& s, std::int64_t i) { return s.to < i; };
    const auto gap = std::lower_bound(timing.gaps.begin(), timing.gaps.end(), image, ends_at);
    if (gap != timing.gaps.end() && gap->to == image) add_finding(&finding, "after gap of " + number(gap->missing_low));
    for (const Span& step : timing.steps_back)
        if (step.to == image) add_finding(&finding, "after step back");
    for (std::size_t p = 1; p < timing.parts.size(); ++p)
        if (timing.parts[p].first_image == image) add_finding(&finding, "rate change");
    return finding;
}

}  // namespace

std::string frames_csv_rows(const Listing& listing, const Frame_Timing& timing, std::int64_t from, std::int64_t to) {
    std::string rows;
    for (std::int64_t image = from; image <= to; ++image) {
        const std::size_t i = std::size_t(image - 1);
        const bool told = i < timing.image_frames.size();
        const Image_Frame frame = told ? timing.image_frames[i] : Image_Frame();
        rows += number(image);
        rows += ',';
        if (frame.has_frame)
            rows += number(frame.frame) + "," + number(frame.open);
        else
            rows += ',';
        rows += ',';
        if (frame.has_stamp) rows += seconds_text(frame.stamp_us);
        rows += ',';
        if (frame.has_place) rows += seconds_text(frame.place_us);
        rows += ',';
        rows += findings_of(listing, timing, image);
        rows += '\n';
    }
    return rows;
}

}  // namespace quendrel
