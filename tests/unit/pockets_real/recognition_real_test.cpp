// The pocket recognisers on parts nobody here modelled: the sample plate, NIST CTC-02 and the MFCAD cubes
// (scaled x10), seen from the top.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "core/pockets/pockets.h"
#include "host/sim/brep/brep_document.h"
#include "tests/support/testdata.h"
#include "tests/unit/pockets_real/real_parts.h"

using namespace kelvane;

namespace {

namespace fs = std::filesystem;
using pockets_real::real_parts;
using pockets_real::RealPart;
using pockets_real::test_name;

host::Ptr<host::ObjectCollection> models_of(const host::Ptr<sim::SimDesign>& design) {
  auto models = host::ObjectCollection::create();
  for (const auto& b : design->allBodiesInRoot()) models->add(b);
  return models;
}

// The face labels of an MFCAD cube, by face index (each face's file name is its index).
std::vector<std::string> mfcad_labels(const std::string& stem) {
  std::ifstream in(kelvane_test::testdata("mfcad/labels.json"));
  auto all = nlohmann::json::parse(in);
  return all.at(stem).get<std::vector<std::string>>();
}

class RealPartRecognition : public testing::TestWithParam<RealPart> {};

TEST_P(RealPartRecognition, FloorsAndLoopsAreSound) {
  const auto& p = GetParam();
  ASSERT_TRUE(fs::exists(p.path)) << p.path << " is missing";
  auto design = sim::readStepDesign(p.path, {.scale = p.scale});
  auto models = models_of(design);
  const host::Matrix3D identity;

  std::vector<core::pockets::PocketCandidate> floors;
  ASSERT_NO_THROW(floors = core::pockets::_pocket_scan_blind_pockets(models, {0, 0, 1}, identity, identity));
  double top = -1e9;
  for (const auto& b : design->allBodiesInRoot()) top = std::max(top, b->boundingBox()->maxPoint().z);
  for (const auto& c : floors) {
    EXPECT_GT(c.depth, 0.01);
    EXPECT_LT(c.z_level, top - 0.01);
    EXPECT_LE(c.z_level + c.depth, top + 1e-6);
  }

  core::pockets::ScanResults loops;
  ASSERT_NO_THROW(loops = core::pockets::_through_scan_pockets(models, identity, identity));
  for (const auto* list : {&loops.irregular, &loops.circular})
    for (const auto& item : *list) EXPECT_FALSE(item.loop->isOuter());

  if (p.name.rfind("mfcad_", 0) == 0) {
    // A floor is never a face of the untouched stock.
    const auto labels = mfcad_labels(fs::path(p.path).stem().string());
    for (const auto& c : floors) {
      const std::string idx = sim::SimDesign::stepName(c.face);
      ASSERT_FALSE(idx.empty());
      EXPECT_NE(labels.at(std::stoul(idx)), "stock") << "face " << idx;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RealPartRecognition, testing::ValuesIn(real_parts()), test_name);

}  // namespace
