// The stock of a setup as a Z-map: over the setup's XY, each cell holds the height of the material's top at the
// cell's centre (setup coordinates, mm). Tools sweep it along toolpaths and lower it where they pass. Cells are kept
// in square tiles that copies share until one of them is cut, and a tile cut to one height (a floor, a faced top)
// holds that height alone: a program's stock states cost what their cut tiles hold. Internal to host/sim.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "host/sim/toolpaths/toolpath.h"

namespace sim::stock {

// ---- tools

// The cutting part of a tool seen from the side: how high its edge stands above its lowest point at a distance
// from its axis. Flat, ball and bull-nose mills have a corner radius; drills, spot drills and chamfer mills a point.
struct ToolShape {
  double radiusMm = 0;      // half the cutting diameter
  double cornerMm = 0;      // 0 flat, radiusMm a ball
  double tipHalfAngle = 0;  // radians from the axis; 0 when the tool has no point
  double tipRadiusMm = 0;   // the flat end of a point (a chamfer mill's tip)

  bool flat() const { return cornerMm <= 0 && tipHalfAngle <= 0; }
  // Height of the cutting edge above the tool's lowest point at `r` (0 <= r <= radiusMm) from its axis.
  double heightAt(double r) const;
  bool operator==(const ToolShape&) const = default;
};

// ---- the map

// Where the cells lie: cell (i, j) has its centre at (x0 + (i + 0.5) cell, y0 + (j + 0.5) cell).
struct Grid {
  double x0 = 0, y0 = 0;
  double cellMm = 1;
  int nx = 0, ny = 0;
  double topZ = 0;  // the untouched stock's top
  bool operator==(const Grid&) const = default;
  double x(int i) const { return x0 + (i + 0.5) * cellMm; }
  double y(int j) const { return y0 + (j + 0.5) * cellMm; }
};

class ZMap {
 public:
  static constexpr int kTile = 64;  // cells along a tile's side

  explicit ZMap(const Grid& grid);

  const Grid& grid() const { return grid_; }
  // The height of a cell; of the cell that holds (x, y) (nullopt outside the map).
  double at(int i, int j) const;
  std::optional<double> heightAt(double x, double y) const;
  // Every cell's height in rows of nx (j * nx + i).
  std::vector<float> heights() const;
  // The material the map holds between `floorZ` and the cells' tops, mm³.
  double volumeAboveMm3(double floorZ) const;

  // Lowers the cells to the lowest point of the tool swept along the polylines (its tip on the path), on up to
  // `threads` threads; the result does not depend on their number.
  void cut(const std::vector<std::vector<PathPoint>>& paths, const ToolShape& tool, size_t threads);

  // How many tiles hold cells of their own (not one height): what the map costs beyond its table.
  size_t detailedTiles() const;

 private:
  struct Tile;
  struct Segment;
  using TilePtr = std::shared_ptr<const Tile>;

  int tilesX() const { return (grid_.nx + kTile - 1) / kTile; }
  int tilesY() const { return (grid_.ny + kTile - 1) / kTile; }
  void cutTile(size_t t, const std::vector<Segment>& segments, const std::vector<uint32_t>& picked,
               const ToolShape& tool);

  Grid grid_;
  std::vector<TilePtr> tiles_;  // null: untouched, at the stock's top
};

}  // namespace sim::stock
