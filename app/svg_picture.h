// A picture of the setup seen from its +Z: every model face as its outline projected along the setup's Z axis
// (from the host's triangulation), the faces of each named family filled in that family's colour, a legend.
// Each face polygon carries its entity token as its id.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/api/cam.h"

namespace driver {

// family name -> the entity tokens of its faces, in legend order.
using FaceFamilies = std::vector<std::pair<std::string, std::vector<std::string>>>;

// One operation's toolpath as the host computed it: its name and its cuts as polylines in setup X, Y (mm).
struct ToolpathDrawing {
  std::string operation;
  std::vector<std::vector<std::pair<double, double>>> cuts;
};

// Writes the SVG file, the toolpaths over the faces, one colour per operation; throws UsageError when the file
// cannot be written.
void write_svg(const std::string& path, const host::Ptr<host::Setup>& setup, const FaceFamilies& families,
               const std::vector<ToolpathDrawing>& toolpaths = {});

}  // namespace driver

namespace driver {

// The faces each operation of the setup machines (its face lists, the faces of its curve selections and its
// machining surface groups; edges and the silhouette are not faces), grouped by operation family.
FaceFamilies operation_families(const host::Ptr<host::Setup>& setup);

// The toolpaths the host computed for the setup's operations, in operation order; operations without one
// (3D strategies, toolpaths not generated) are left out.
std::vector<ToolpathDrawing> operation_toolpaths(const host::Ptr<host::Setup>& setup);

}  // namespace driver
