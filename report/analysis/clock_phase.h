// The camera's clock along a run of images: how far, in frames, the stamps lie from a grid of one
// period, followed slowly, so that a clock that drifts or is slewed moves the grid with it while a
// lost frame (a whole frame) and a late stamp (one image) do not.
#pragma once

#include <cstdint>
#include <vector>

namespace quendrel {

// Images are looked at in blocks of this many: each block's phase is one measurement.
constexpr std::size_t phase_block = 64;

// `excess[i]`: the frames elapsed at image i's stamp on a grid of the rough period less the images
// listed before it; `ordinal[i]`: its ordinal. Returns the clock's phase at each image, in frames,
// continuous along the run (not wrapped), such that excess - phase lies near whole numbers.
// `block`: images per measurement (short ones follow a rough period's error, long ones average
// the stamps' jitter out).
std::vector<double> clock_phase(const std::vector<double>& excess, const std::vector<std::int64_t>& ordinal,
                                std::size_t block = phase_block);

// The phase corrected by how far the stamps on their places (within `on_place` frames of a whole
// number) still lie from it, on average, block by block; late and early stamps take no part.
// `excess` is the frames elapsed less the images listed and less the phase, corrected with it.
void correct_phase(std::vector<double>* excess, std::vector<double>* phase, double on_place,
                   const std::vector<std::int64_t>& ordinal, std::size_t block = phase_block);

}  // namespace quendrel
