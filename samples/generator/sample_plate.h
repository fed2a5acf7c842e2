// The sample part: a plate that carries one of each feature the add-in programs.
#pragma once

#include <string>

#include <TopoDS_Shape.hxx>

namespace samples {

// The plate in the host's centimetres.
TopoDS_Shape samplePlate();

// Writes the plate as STEP (millimetres) to `path`.
void writeSamplePlate(const std::string& path);

// Where the committed sample lives in the source tree.
inline const char* samplePlatePath() { return KELVANE_SAMPLE_PART; }

}  // namespace samples
