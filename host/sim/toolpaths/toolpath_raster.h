// Fields over a window of a setup's stock grid, for the toolpaths planned on it: exact distances to a set of cells,
// cells inside a region, the lowest value within a disc, and the iso-lines of a field as polylines. Cells are
// squares whose centres carry the values. Internal to host/sim.
#pragma once

#include <cstdint>
#include <vector>

#include "host/sim/toolpaths/toolpath_geometry.h"

namespace sim::toolpath::raster {

// Cells (i, j), 0 <= i < nx, 0 <= j < ny, of side h, the centre of (i, j) at (x0 + (i + 0.5) h, y0 + (j + 0.5) h);
// a field holds one value per cell, row after row (j * nx + i).
struct Window {
  double x0 = 0, y0 = 0, h = 1;
  int nx = 0, ny = 0;
  size_t size() const { return static_cast<size_t>(nx) * static_cast<size_t>(ny); }
  size_t at(int i, int j) const { return static_cast<size_t>(j) * nx + i; }
  double x(int i) const { return x0 + (i + 0.5) * h; }
  double y(int j) const { return y0 + (j + 0.5) * h; }
};

using Mask = std::vector<uint8_t>;
using Field = std::vector<float>;

inline constexpr float kFar = 1e30f;

// The distance (mm) from each cell's centre to the nearest centre of a cell of `of`; kFar when `of` is empty.
Field distanceTo(const Window& w, const Mask& of);
// The cells whose nearest cell of `of` lies farther than r (mm): distanceTo(w, of)[c] > r, cell by cell.
Mask fartherThan(const Window& w, const Mask& of, double r);
// The cells whose centres lie inside the region (Clipper paths in micrometres, normalised or not: even-odd).
Mask inside(const Window& w, const Paths& region);
// The lowest value over the cells whose centres lie within r (mm) of each cell's centre.
Field lowestWithin(const Window& w, const Field& v, double r);

// A polyline in setup XY (mm), closed when its last point is its first.
struct Line {
  int level = 0;  // the iso-value's index
  std::vector<std::pair<double, double>> points;
};
// The lines where `f` takes the values first + k * step (k = 0, 1 …), each kept only where `clip` interpolates
// below `clipBelow` (split where it does not). Lines come level by level, each in a fixed order.
std::vector<Line> isoLines(const Window& w, const Field& f, double first, double step, const Field& clip,
                           double clipBelow);

double lengthMm(const Line& l);

}  // namespace sim::toolpath::raster
