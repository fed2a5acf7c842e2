// The committed sample part is what its generator writes, and it carries the features it promises.
// Temporary files carry the process id: several test runs may share /tmp.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"
#include "samples/generator/sample_plate.h"
#include "tests/support/step_read.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SamplePart, GeneratorStillWritesTheCommittedFile) {
  auto fresh = (fs::temp_directory_path() / ("kelvane_sample_plate_" + std::to_string(::getpid()) + ".step")).string();
  samples::writeSamplePlate(fresh);
  auto committed = slurp(samples::samplePlatePath());
  ASSERT_FALSE(committed.empty());
  EXPECT_TRUE(slurp(fresh) == committed) << "run kelvane-sample-parts and commit samples/parts/sample_plate.step";
  fs::remove(fresh);
}

TEST(SamplePart, CarriesEveryPromisedFeature) {
  auto design = support::read_step(samples::samplePlatePath());
  ASSERT_EQ(design->rootComponent()->bRepBodies().size(), 1u);
  const auto& body = design->rootComponent()->bRepBodies()[0];
  auto box = body->boundingBox();
  EXPECT_NEAR(box->maxPoint().x - box->minPoint().x, 20, 1e-6);
  EXPECT_NEAR(box->maxPoint().y - box->minPoint().y, 14, 1e-6);
  EXPECT_NEAR(box->maxPoint().z - box->minPoint().z, 2.5, 1e-6);

  std::vector<double> holeDiametersMm;
  int tori = 0, cones = 0;
  for (const auto& f : body->faces()) {
    auto g = f->geometry();
    if (auto c = host::cast<host::Cylinder>(g)) {
      host::Vector3D n;
      ASSERT_TRUE(f->evaluator()->getNormalAtPoint(f->pointOnFace(), n));
      // A hole wall faces its axis; vertical walls only.
      auto toAxis = f->pointOnFace().vectorTo(c->origin());
      toAxis.z = 0;
      if (std::abs(c->axis().z) > 0.999 && n.dotProduct(toAxis) > 0) holeDiametersMm.push_back(20 * c->radius());
    }
    tori += g->surfaceType() == host::SurfaceTypes::TorusSurfaceType;
    cones += g->surfaceType() == host::SurfaceTypes::ConeSurfaceType;
  }
  auto has = [&](double lo, double hi) {
    return std::any_of(holeDiametersMm.begin(), holeDiametersMm.end(), [&](double d) { return d >= lo && d <= hi; });
  };
  struct Row {
    const char* what;
    double lo, hi;
  };
  const Row rows[] = {
      {"M5 tap drill", 4.232, 4.236}, {"M6 tap drill", 5.033, 5.037},  {"M7 tap drill", 6.033, 6.037},
      {"M8 tap drill", 6.828, 6.832}, {"M10 tap drill", 8.524, 8.528}, {"clearance hole", 6.59, 6.61},
      {"counterbore", 10.99, 11.01},  {"bore", 20.0, 100.0},
  };
  for (const auto& r : rows) EXPECT_TRUE(has(r.lo, r.hi)) << r.what;
  EXPECT_GE(cones, 4) << "drill points and chamfered mouths";
  EXPECT_GE(tori, 1) << "filleted pocket floor";
}

}  // namespace
