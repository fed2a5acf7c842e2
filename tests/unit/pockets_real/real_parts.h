// The real parts the pocket agents are tried on: the sample plate, NIST CTC-02 and the MFCAD cubes (x10).
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace pockets_real {

struct RealPart {
  std::string name;
  std::string path;
  double scale;
};

inline void PrintTo(const RealPart& p, std::ostream* os) { *os << p.name; }

inline std::vector<RealPart> real_parts() {
  std::vector<RealPart> parts{{"sample_plate", KELVANE_SAMPLE_PART, 1.0},
                              {"ctc_02", std::string(KELVANE_TESTDATA_DIR) + "/nist/nist_ctc_02_asme1_ap242.stp", 1.0}};
  const std::filesystem::path mfcad = std::filesystem::path(KELVANE_TESTDATA_DIR) / "mfcad";
  if (std::filesystem::exists(mfcad)) {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(mfcad))
      if (e.path().extension() == ".step") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (const auto& f : files) parts.push_back({"mfcad_" + f.stem().string(), f.string(), 10.0});
  }
  return parts;
}

inline std::string test_name(const testing::TestParamInfo<RealPart>& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

}  // namespace pockets_real
