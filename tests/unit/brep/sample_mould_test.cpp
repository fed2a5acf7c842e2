// The committed sample mould is what its generator writes, and it carries the features it promises: the 3D
// faces (floor fillets around the blend radius limit, dome, bump, draft walls, ramp, groove, a small torus at a
// hole, an undercut) and the 2.5D ones (a flat pocket, holes).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"
#include "samples/generator/sample_mould.h"
#include "tests/support/step_read.h"

namespace {

namespace fs = std::filesystem;
using host::Ptr;

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SampleMould, GeneratorStillWritesTheCommittedFile) {
  auto fresh = (fs::temp_directory_path() / ("kelvane_sample_mould_" + std::to_string(::getpid()) + ".step")).string();
  samples::writeSampleMould(fresh);
  auto committed = slurp(samples::sampleMouldPath());
  ASSERT_FALSE(committed.empty());
  EXPECT_TRUE(slurp(fresh) == committed) << "run kelvane-sample-parts and commit samples/parts/sample_mould.step";
  fs::remove(fresh);
}

// A face as the feature checks see it, lengths in mm.
struct FaceView {
  Ptr<host::Surface> geometry;
  host::Vector3D normal;  // outward, at pointOnFace
  host::Point3D at;       // pointOnFace
};

bool near(double a, double b, double tol = 1e-3) { return std::abs(a - b) <= tol; }

TEST(SampleMould, CarriesEveryPromisedFeature) {
  auto design = support::read_step(samples::sampleMouldPath());
  ASSERT_EQ(design->rootComponent()->bRepBodies().size(), 1u);
  const auto& body = design->rootComponent()->bRepBodies()[0];
  ASSERT_TRUE(body->isSolid());
  auto box = body->boundingBox();
  EXPECT_NEAR(box->maxPoint().x - box->minPoint().x, 24, 1e-6);
  EXPECT_NEAR(box->maxPoint().y - box->minPoint().y, 17, 1e-6);
  EXPECT_NEAR(box->maxPoint().z - box->minPoint().z, 5.8, 1e-6);  // the draft boss stands 18 mm above the top

  std::vector<FaceView> faces;
  for (const auto& f : body->faces()) {
    FaceView v{f->geometry(), {}, f->pointOnFace()};
    ASSERT_TRUE(f->evaluator()->getNormalAtPoint(v.at, v.normal));
    v.at = {v.at.x * 10, v.at.y * 10, v.at.z * 10};
    faces.push_back(v);
  }
  const double draft = std::sin(5.0 * M_PI / 180), ramp = std::cos(std::atan(5.0 / 30.0));
  // A floor fillet: a quarter cylinder lying along a cavity's floor edge, leaning 45 degrees at its middle.
  auto floorFillet = [](double r) {
    return [r](const FaceView& v) {
      auto c = host::cast<host::Cylinder>(v.geometry);
      return c && near(c->radius() * 10, r) && std::abs(c->axis().z) < 1e-9 && near(v.normal.z, std::sqrt(0.5));
    };
  };
  auto holeWall = [](double d) {
    return [d](const FaceView& v) {
      auto c = host::cast<host::Cylinder>(v.geometry);
      return c && near(c->radius() * 20, d) && near(std::abs(c->axis().z), 1) && std::abs(v.normal.z) < 1e-9;
    };
  };
  auto sphere = [](double r) {
    return [r](const FaceView& v) {
      auto s = host::cast<host::Sphere>(v.geometry);
      return s && near(s->radius() * 10, r);
    };
  };
  auto plane = [](std::function<bool(const FaceView&)> also) {
    return [also](const FaceView& v) {
      return v.geometry->surfaceType() == host::SurfaceTypes::PlaneSurfaceType && also(v);
    };
  };
  struct Row {
    const char* what;
    std::function<bool(const FaceView&)> is;
    size_t atLeast;
  };
  const Row rows[] = {
      {"floor fillets R2, below the blend limit", floorFillet(2), 4},
      {"floor fillets R3, at the limit", floorFillet(3), 4},
      {"floor fillets R5", floorFillet(5), 4},
      {"floor fillets R8", floorFillet(8), 4},
      {"corner blends of the R2 and R5 fillets",
       [](const FaceView& v) {
         auto t = host::cast<host::Torus>(v.geometry);
         return t && (near(t->minorRadius() * 10, 2) || near(t->minorRadius() * 10, 5)) && v.at.z < 40;
       },
       8},
      {"spherical dome", sphere(20), 1},
      {"freeform bump",
       [](const FaceView& v) {
         return v.geometry->surfaceType() == host::SurfaceTypes::NurbsSurfaceType && v.at.z > 40;
       },
       1},
      {"draft walls", plane([&](const FaceView& v) { return near(v.normal.z, draft) && v.at.z > 40; }), 4},
      {"gently inclined plane", plane([&](const FaceView& v) { return near(v.normal.z, ramp); }), 1},
      {"groove",
       [](const FaceView& v) {
         auto c = host::cast<host::Cylinder>(v.geometry);
         return c && near(c->radius() * 10, 4) && near(std::abs(c->axis().x), 1) && v.normal.z > 0.99;
       },
       1},
      {"groove ends", sphere(4), 2},
      {"small torus at a hole's mouth",
       [](const FaceView& v) {
         auto t = host::cast<host::Torus>(v.geometry);
         return t && near(t->minorRadius() * 10, 1.5) && near(t->majorRadius() * 10, 6.5);
       },
       1},
      {"undercut walls", plane([](const FaceView& v) { return v.normal.z < -0.1 && v.normal.z > -0.99; }), 2},
      {"flat pocket floor", plane([](const FaceView& v) { return v.normal.z > 0.999 && near(v.at.z, 34); }), 1},
      {"clearance holes", holeWall(6.6), 2},
      {"blind holes", [&](const FaceView& v) { return holeWall(8)(v) || holeWall(5)(v); }, 2},
      {"hole under the torus", holeWall(10), 1},
  };
  for (const auto& r : rows) {
    size_t n = std::count_if(faces.begin(), faces.end(), r.is);
    EXPECT_GE(n, r.atLeast) << r.what;
  }
}

}  // namespace
