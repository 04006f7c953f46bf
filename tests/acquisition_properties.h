// Properties that the report's analysis must have on every listing, whatever caused it, checked
// against the acquisition simulator's truth; and what broke them, told so that it can be found.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "acquisition_simulator.h"
#include "report/analysis/frame_timing.h"
#include "report/analysis/image_frames.h"
#include "report/reading/listing.h"

namespace acquisition {

// A simulated acquisition and the analysis of its listing.
struct Case {
    Parameters parameters;
    Acquisition acquisition;
    quendrel::Frame_Timing timing;
    std::vector<quendrel::Image_Frame> frames;  // every image's, as the table of frames tells them
};

// A listing's text as the report reads it, line by line.
quendrel::Listing listing_of(std::string_view text);

Case analysed(const Parameters& parameters);

enum Property {
    no_false_gap = 0,
    counts_add_up,
    late_and_early,
    repeated_stamps,
    the_rate,
    no_status_2,
    no_false_step_back,
    every_frame,
    property_count
};

extern const char* const property_names[property_count];

struct Violation {
    Property property;
    std::int64_t image;  // where to look in the listing
    std::string what;
};

std::vector<Violation> violations(const Case& c);

// The first few offences against one property, with the parameters, the listing and the report's
// findings around the first of them.
std::string offences(const Case& c, const std::vector<Violation>& found, int property);

}  // namespace acquisition
