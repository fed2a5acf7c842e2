// The real parts the pocket agents are tried on: the sample plate, NIST CTC-02 and the MFCAD cubes (x10).
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "tests/support/testdata.h"

namespace pockets_real {

struct RealPart {
  std::string name;
  std::string path;
  double scale;
};

inline void PrintTo(const RealPart& p, std::ostream* os) { *os << p.name; }

inline std::vector<RealPart> real_parts() {
  std::vector<RealPart> parts{{"sample_plate", KELVANE_SAMPLE_PART, 1.0}, {"ctc_02", kelvane_test::ctc02(), 1.0}};
  for (const auto& f : kelvane_test::testdataFiles("mfcad", ".step"))
    parts.push_back({"mfcad_" + std::filesystem::path(f).stem().string(), f, 10.0});
  return parts;
}

inline std::string test_name(const testing::TestParamInfo<RealPart>& info) {
  std::string n = info.param.name;
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

}  // namespace pockets_real
