// The search for the largest circle inside a region (room.h), and the answers kept for the regions asked again.
// Apart from room.cpp only the tests include this: they compare the indexed distance with the plain one and give
// the kept answers a key of their own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/shared/room.h"

namespace kelvane::core::room_search {

// The region's segments in a tree of boxes, built once for a search that measures the region at many points. Its
// signed distances are those of every segment of every ring measured in turn, bit for bit, for any region and
// points; it just measures fewer segments, and several points near each other (the four children of a split
// cell) in one walk.
class RegionSegments {
 public:
  explicit RegionSegments(const Region& region);
  double signed_distance(const PlanarPoint& p) const { return signed_distances<1>({p})[0]; }
  template <size_t N>
  std::array<double, N> signed_distances(const std::array<PlanarPoint, N>& points) const;

 private:
  struct Segment {
    PlanarPoint a, b;  // a the ring's point i, b the one before it, as the plain measure takes them
  };
  struct Box {
    double min_x, min_y, max_x, max_y;
  };
  struct Node {
    Box box;               // of every end of its segments
    uint32_t begin, end;   // a leaf's segments
    uint32_t left, right;  // an inner node's children; 0 in a leaf
  };
  uint32_t build(uint32_t begin, uint32_t end);
  // A number never above the squared distance segment_distance_sq gives from any point of `points` to any segment
  // within the node, `slack` the points' share of the rounding allowed.
  double lower_bound_sq(const Node& node, const Box& points, double slack) const;

  const Region* region_ = nullptr;  // measured plainly when the tree would not be exact
  std::vector<Segment> segments_;
  std::vector<Node> nodes_;
  double slack_ = 0;  // the segments' share of the rounding allowed
};

// The largest circle inside the region, found to within `precision`: the pole of inaccessibility.
InscribedCircle search_inscribed_circle(const Region& region, double precision);

// The agents ask for the room of one selection many times over (each candidate tool, each agent that looks at the
// same floor), and the search is the costliest step of the fit test. It is a pure function of the rings'
// coordinates, so an answer is kept by them and given again only for the same numbers bit for bit: the key only
// finds the candidates, the full comparison decides.
class KeptCircles {
 public:
  using KeyOf = uint64_t (*)(const Region& region, double precision);
  static uint64_t key_of(const Region& region, double precision);

  explicit KeptCircles(KeyOf key = key_of) : key_(key) {}
  InscribedCircle find(const Region& region, double precision);

 private:
  static constexpr size_t kMostKept = 4096;
  struct Kept {
    Region region;
    double precision = 0;
    InscribedCircle circle;
  };
  static bool same(const Region& a, const Region& b);

  KeyOf key_;
  std::mutex mutex_;
  std::unordered_multimap<uint64_t, Kept> kept_;
};

}  // namespace kelvane::core::room_search
