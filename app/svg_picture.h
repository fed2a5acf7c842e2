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

// Writes the SVG file; throws UsageError when the file cannot be written.
void write_svg(const std::string& path, const host::Ptr<host::Setup>& setup, const FaceFamilies& families);

}  // namespace driver

namespace driver {

// The faces each operation of the setup machines (its face lists, the faces of its curve selections and its
// machining surface groups; edges and the silhouette are not faces), grouped by operation family.
FaceFamilies operation_families(const host::Ptr<host::Setup>& setup);

}  // namespace driver
