#include "host/sim/brep/ray_box_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Precision.hxx>

namespace sim {

namespace {
// Items per leaf: below this a split saves less than it costs.
constexpr int kLeafItems = 4;

double centre(const Bnd_Box& b, int axis) {
  double lo[3], hi[3];
  b.Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
  return 0.5 * (lo[axis] + hi[axis]);
}
}  // namespace

RayBoxTree::RayBoxTree(const std::vector<Bnd_Box>& boxes) {
  double scale = 0;
  for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
    const Bnd_Box& b = boxes[i];
    if (b.IsVoid()) continue;
    if (b.IsWhole() || b.IsOpen()) {
      always_.push_back(i);
      continue;
    }
    items_.push_back(i);
    double x0, y0, z0, x1, y1, z1;
    b.Get(x0, y0, z0, x1, y1, z1);
    for (double v : {x0, y0, z0, x1, y1, z1}) scale = std::max(scale, std::abs(v));
  }
  // Rounding in the kernel's box test and in the tree's own is some 1e-16 of the coordinates; the margin is
  // millions of times that, and still far below any feature.
  margin_ = 1e-9 * scale + Precision::Confusion();
  if (!items_.empty()) build(0, static_cast<int>(items_.size()), boxes);
}

int RayBoxTree::build(int first, int count, const std::vector<Bnd_Box>& boxes) {
  const int at = static_cast<int>(nodes_.size());
  nodes_.emplace_back();
  Node node;
  for (int k = 0; k < 3; ++k) {
    node.lo[k] = std::numeric_limits<double>::infinity();
    node.hi[k] = -std::numeric_limits<double>::infinity();
  }
  for (int i = first; i < first + count; ++i) {
    double lo[3], hi[3];
    boxes[items_[i]].Get(lo[0], lo[1], lo[2], hi[0], hi[1], hi[2]);
    for (int k = 0; k < 3; ++k) {
      node.lo[k] = std::min(node.lo[k], lo[k] - margin_);
      node.hi[k] = std::max(node.hi[k], hi[k] + margin_);
    }
  }
  if (count <= kLeafItems) {
    node.first = first;
    node.count = count;
    nodes_[at] = node;
    return at;
  }
  int axis = 0;
  for (int k = 1; k < 3; ++k)
    if (node.hi[k] - node.lo[k] > node.hi[axis] - node.lo[axis]) axis = k;
  const int half = count / 2;
  std::nth_element(items_.begin() + first, items_.begin() + first + half, items_.begin() + first + count,
                   [&](int a, int b) { return centre(boxes[a], axis) < centre(boxes[b], axis); });
  node.left = build(first, half, boxes);
  node.right = build(first + half, count - half, boxes);
  nodes_[at] = node;
  return at;
}

bool RayBoxTree::meets(const Node& node, const gp_Lin& line) const {
  const double o[3] = {line.Location().X(), line.Location().Y(), line.Location().Z()};
  const double d[3] = {line.Direction().X(), line.Direction().Y(), line.Direction().Z()};
  // Wholly behind the origin: the corner furthest along the direction is behind it (as a face's own test asks).
  double far = 0, at = 0;
  for (int k = 0; k < 3; ++k) {
    far += (d[k] > 0 ? node.hi[k] : node.lo[k]) * d[k];
    at += o[k] * d[k];
  }
  if (far < at - Precision::Confusion()) return false;
  // The line against the box's slabs.
  double tmin = -std::numeric_limits<double>::infinity(), tmax = std::numeric_limits<double>::infinity();
  for (int k = 0; k < 3; ++k) {
    if (d[k] == 0) {
      if (o[k] < node.lo[k] || o[k] > node.hi[k]) return false;
      continue;
    }
    double t1 = (node.lo[k] - o[k]) / d[k], t2 = (node.hi[k] - o[k]) / d[k];
    if (t1 > t2) std::swap(t1, t2);
    tmin = std::max(tmin, t1);
    tmax = std::min(tmax, t2);
    if (tmin > tmax) return false;
  }
  return true;
}

void RayBoxTree::candidates(const gp_Lin& line, std::vector<int>& out) const {
  out.assign(always_.begin(), always_.end());
  if (!nodes_.empty()) {
    std::vector<int> stack{0};
    while (!stack.empty()) {
      const Node& node = nodes_[stack.back()];
      stack.pop_back();
      if (!meets(node, line)) continue;
      if (node.left < 0) {
        out.insert(out.end(), items_.begin() + node.first, items_.begin() + node.first + node.count);
        continue;
      }
      stack.push_back(node.right);
      stack.push_back(node.left);
    }
  }
  std::sort(out.begin(), out.end());
}

}  // namespace sim
