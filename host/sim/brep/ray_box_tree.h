// A tree over the boxes of a body's faces, so that a ray meets only the faces near its line instead of testing
// every face's box: on a plate with thousands of features each ray otherwise pays for every face of the part.
// Internal to host/sim.
#pragma once

#include <vector>

#include <Bnd_Box.hxx>
#include <gp_Lin.hxx>

namespace sim {

class RayBoxTree {
 public:
  // One box per item, by position. Void boxes are never candidates; open boxes always are.
  explicit RayBoxTree(const std::vector<Bnd_Box>& boxes);

  // The items, ascending, whose box the half-line from the line's location along its direction may meet: every
  // item whose box the line is not out of and that does not lie wholly behind the origin, and perhaps a few more.
  // The tree's boxes are the items' boxes widened by a margin far above rounding, so no such item is missed.
  void candidates(const gp_Lin& line, std::vector<int>& out) const;

 private:
  struct Node {
    double lo[3], hi[3];
    int left = -1, right = -1;  // children, or -1 for a leaf
    int first = 0, count = 0;   // a leaf's items in items_
  };
  int build(int first, int count, const std::vector<Bnd_Box>& boxes);
  bool meets(const Node& node, const gp_Lin& line) const;

  std::vector<Node> nodes_;
  std::vector<int> items_;
  std::vector<int> always_;
  double margin_ = 0;
};

}  // namespace sim
