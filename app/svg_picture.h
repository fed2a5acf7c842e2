// A picture of the setup seen from its +Z, sized to be read at 1400 pixels wide whatever the part's size: what
// faces the viewer drawn opaque over what lies below it (a face's holes left open, what faces away left out), the
// faces of each family filled in that family's colour (in stripes of each family's colour when several families
// take the face), walls a family takes as coloured lines, the toolpaths over them in one style per operation,
// a legend of families and operations, a scale bar and the setup's axes at its origin.
//
// The SVG's user unit is one pixel at 1400 wide. Each drawn face carries its entity token as its id; the group
// "part" carries the mapping from setup millimetres to the picture, `data-scale` S and `data-origin` "OX OY":
// picture x = OX + S * setup x, picture y = OY - S * setup y.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/api/cam.h"

namespace driver {

// One family of the picture, named as the main dialog names it: what it machines, by entity token.
struct PictureFamily {
  std::string name;
  std::vector<std::string> faces;
  // Edges that bound an opening the family machines (a through pocket's outline): the opening is filled.
  std::vector<std::string> edges = {};
};
// In legend order, which is the order of the stripes on a face several families take.
using FaceFamilies = std::vector<PictureFamily>;

// One operation's toolpath as the host computed it, in setup X, Y (mm).
struct ToolpathDrawing {
  std::string operation;
  std::string tool;  // as the legend names it ("⌀10"); may be empty
  std::vector<std::vector<std::pair<double, double>>> cuts;
  std::vector<std::pair<double, double>> holes;  // hole cycles, at their centres
};

// Writes the SVG file; throws UsageError when the file cannot be written. `what` names the picture in its
// heading ("preview", "program").
void write_svg(const std::string& path, const host::Ptr<host::Setup>& setup, const FaceFamilies& families,
               const std::vector<ToolpathDrawing>& toolpaths = {}, const std::string& what = "");

// The faces each operation of the setup machines (its face lists, the faces of its curve selections and its
// machining surface groups; edges and the silhouette are not faces), grouped by operation family.
FaceFamilies operation_families(const host::Ptr<host::Setup>& setup);

// A family's place in the main dialog's operation list; families of other names come after those.
size_t family_rank(const std::string& name);

// The family an operation belongs to, from its name and strategy, as the main dialog names the families.
std::string operation_family(const std::string& name, const std::string& strategy);

// The toolpaths the host computed for the setup's operations, in operation order; operations without one
// (toolpaths not generated, strategies the host does not compute) are left out.
std::vector<ToolpathDrawing> operation_toolpaths(const host::Ptr<host::Setup>& setup);

}  // namespace driver
