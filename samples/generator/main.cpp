// Writes the sample parts: kelvane-sample-parts (both, over the committed files in samples/parts), or
// kelvane-sample-parts plate|mould OUTPUT.
#include <cstdio>
#include <cstring>
#include <exception>

#include "samples/generator/sample_mould.h"
#include "samples/generator/sample_plate.h"

int main(int argc, char** argv) {
  struct Sample {
    const char* name;
    const char* path;
    void (*write)(const std::string&);
  };
  const Sample samples[] = {{"plate", samples::samplePlatePath(), samples::writeSamplePlate},
                            {"mould", samples::sampleMouldPath(), samples::writeSampleMould}};
  if (argc != 1 && argc != 3) {
    std::fprintf(stderr, "usage: kelvane-sample-parts [plate|mould OUTPUT]\n");
    return 2;
  }
  bool any = false;
  for (const auto& s : samples) {
    if (argc == 3 && std::strcmp(argv[1], s.name) != 0) continue;
    const char* out = argc == 3 ? argv[2] : s.path;
    any = true;
    try {
      s.write(out);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "kelvane-sample-parts: %s: %s\n", s.name, e.what());
      return 1;
    }
    std::printf("wrote %s\n", out);
  }
  if (!any) {
    std::fprintf(stderr, "kelvane-sample-parts: no sample named %s\n", argv[1]);
    return 2;
  }
  return 0;
}
