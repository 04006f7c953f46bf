// A picture of the frame timing as an SVG file: the span of every image from the decoded image
// before it, against the image's number, with each part's interval, the gaps, the steps back, the
// late and early stamps, the rate changes, the undecoded images and the images that the first
// header states but the listing never reached marked. At most a few shapes per pixel column,
// whatever the number of images.
#pragma once

#include <cstdint>
#include <string>

#include "report/analysis/frame_timing.h"
#include "report/reading/listing.h"

namespace quendrel {

// The plot's size and its plotting area, in pixels: narrow enough for a browser window 1400 pixels
// wide, with its scroll bar and a page's margins.
constexpr int plot_width = 1360, plot_height = 610;
constexpr int area_left = 90, area_right = 1100, area_top = 80, area_bottom = 490;
// Beside the plotting area, the histogram of the spans on the same scale.
constexpr int histogram_left = 1125, histogram_width = 130;
// Above the plotting area, a strip of red ticks marks the columns that hold a gap.
constexpr int gap_strip_top = 58, gap_strip_bottom = 69;

// The pixel column (within the whole picture) where an image is drawn, for `images` images on the
// axis: those listed, or as many as the first header states where the listing stops short.
int image_column(std::int64_t image, std::int64_t images);

// The SVG text.
std::string timing_plot(const Listing& listing, const Frame_Timing& timing);

}  // namespace quendrel
