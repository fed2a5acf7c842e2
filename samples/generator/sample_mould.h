// The sample mould: a block whose cavities, dome, bump, draft boss, ramp, groove and undercut slot need 3D
// milling, beside a flat pocket and holes for the 2.5D agents.
#pragma once

#include <string>

#include <TopoDS_Shape.hxx>

namespace samples {

// The mould in the host's centimetres.
TopoDS_Shape sampleMould();

// Writes the mould as STEP (millimetres) to `path`.
void writeSampleMould(const std::string& path);

// Where the committed mould lives in the source tree.
inline const char* sampleMouldPath() { return KELVANE_SAMPLE_MOULD; }

}  // namespace samples
