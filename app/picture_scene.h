// What the picture of a setup draws of the part, seen from the setup's +Z, before it is laid out: the regions that
// face the viewer, the walls a family takes and the openings a family machines, each with the height that orders
// it (what lies higher is drawn later, over it).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/svg_picture.h"

namespace driver::picture {

using Ring = std::vector<std::pair<double, double>>;  // setup X, Y (mm)

struct SceneItem {
  enum class Kind {
    Region,   // the part of a face that faces the viewer: rings filled even-odd, so the face's holes stay open
    Wall,     // a steep face a family takes: its boundary drawn as a line of the family's colour
    Opening,  // an opening a family machines, bounded by its edges: filled
  };
  Kind kind = Kind::Region;
  std::string token;  // the face's entity token; empty for an opening
  std::vector<Ring> rings;
  double depth = 0;              // drawing order, setup Z (mm)
  double height = 0;             // for shading the faces no family takes, setup Z (mm)
  std::vector<size_t> families;  // indices into the picture's families, in their order
};

struct Scene {
  std::vector<SceneItem> items;           // in drawing order
  double x0 = 0, y0 = 0, x1 = 1, y1 = 1;  // the part's extent in setup X, Y (mm)
  double z0 = 0, z1 = 0;                  // lowest and highest setup Z of the regions drawn (mm)
};

// The setup's models as the picture draws them.
Scene build_scene(const host::Ptr<host::Setup>& setup, const FaceFamilies& families);

}  // namespace driver::picture
