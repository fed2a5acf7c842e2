// Writes the sample part: kelvane-sample-parts [OUTPUT] (default: the committed samples/parts/sample_plate.step).
#include <cstdio>
#include <exception>

#include "samples/generator/sample_plate.h"

int main(int argc, char** argv) {
  const char* out = argc > 1 ? argv[1] : samples::samplePlatePath();
  try {
    samples::writeSamplePlate(out);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kelvane-sample-parts: %s\n", e.what());
    return 1;
  }
  std::printf("wrote %s\n", out);
  return 0;
}
