// Work the host begins on threads of their own once a setup's bodies exist (their ray tables) may only read
// shapes nothing writes to meanwhile: a body read from a file stores its planes' edge curves as it is read,
// where the run would otherwise add them on first use. What the work gives must be what the same work gives
// when first asked, bit for bit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <BRepAdaptor_Surface.hxx>
#include <BRep_Tool.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"
#include "tests/support/step_read.h"
#include "tests/support/testdata.h"

namespace {

using host::Ptr;

// CTC-02: written by a CAD system whose planes carry no curves of their edges.
struct ReadPart {
  Ptr<sim::SimDesign> design = support::read_step(kelvane_test::ctc02());
  Ptr<host::BRepBody> body = design->rootComponent()->bRepBodies().at(0);
  sim::SimBody& sim() const { return static_cast<sim::SimBody&>(*body); }
  std::shared_ptr<sim::SimBody> simPtr() const { return std::static_pointer_cast<sim::SimBody>(body); }
};

// Edges of planes whose curve in the plane the kernel would have to project again on each use.
size_t planeEdgesWithoutCurves(const Ptr<host::BRepBody>& body) {
  size_t missing = 0;
  for (const auto& f : body->faces()) {
    const TopoDS_Face& face = std::static_pointer_cast<sim::SimFace>(f)->face();
    if (BRepAdaptor_Surface(face, false).GetType() != GeomAbs_Plane) continue;
    for (TopExp_Explorer ex(face, TopAbs_EDGE); ex.More(); ex.Next()) {
      double first = 0, last = 0;
      Standard_Boolean stored = false;
      BRep_Tool::CurveOnSurface(TopoDS::Edge(ex.Current()), face, first, last, &stored);
      missing += !stored;
    }
  }
  return missing;
}

TEST(WorkAhead, ABodyReadFromAFileIsSettledForReadingAhead) {
  sim::SpeedScope settings;
  settings.set(sim::SpeedSettings::reference());
  const ReadPart reference;
  EXPECT_GT(planeEdgesWithoutCurves(reference.body), 100u) << "the file should carry no curves in its planes";
  EXPECT_FALSE(sim::SimBody::settle({reference.simPtr()}))
      << "the reference host stores nothing and begins nothing ahead";
  settings.set(sim::SpeedSettings::fast());
  const ReadPart fast;
  EXPECT_EQ(planeEdgesWithoutCurves(fast.body), 0u);
  EXPECT_TRUE(sim::SimBody::settle({fast.simPtr()}));
  for (const auto& f : fast.body->faces())
    EXPECT_TRUE(std::static_pointer_cast<sim::SimFace>(f)->face().Checked()) << "no later read checks a face";
}

struct Hit {
  std::string face;
  double x, y, z;
  bool operator==(const Hit&) const = default;
};

// Rays across the part's box from above, below, a side and askew, hits as faces and points.
std::vector<std::vector<Hit>> castAll(const ReadPart& part) {
  const auto box = part.body->boundingBox();
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  const double margin = 1.0;
  std::vector<std::pair<host::Point3D, host::Vector3D>> rays;
  constexpr int kSteps = 16;
  for (int i = 0; i <= kSteps; ++i)
    for (int j = 0; j <= kSteps; ++j) {
      const double fx = lo.x + (hi.x - lo.x) * i / kSteps, fy = lo.y + (hi.y - lo.y) * j / kSteps;
      const double fz = lo.z + (hi.z - lo.z) * j / kSteps;
      rays.push_back({{fx, fy, hi.z + margin}, {0, 0, -1}});
      rays.push_back({{fx, fy, lo.z - margin}, {0, 0, 1}});
      rays.push_back({{hi.x + margin, fy, fz}, {-1, 0, 0}});
      rays.push_back({{fx, fy, hi.z + margin}, {0.3, -0.2, -1}});
    }
  std::vector<std::vector<Hit>> all;
  for (const auto& [origin, direction] : rays) {
    std::vector<host::Point3D> points;
    const auto hits =
        part.body->findBRepUsingRay(origin, direction, host::BRepEntityTypes::BRepFaceEntityType, -1, false, &points);
    std::vector<Hit> row;
    for (size_t i = 0; i < hits->count(); ++i) {
      const std::string token = host::cast<host::BRepFace>(hits->item(i))->entityToken();
      row.push_back({token.substr(token.find('.') + 1), points[i].x, points[i].y, points[i].z});
    }
    all.push_back(std::move(row));
  }
  return all;
}

// The table a ray needs begun on a thread right after the body is read: the first ray waits for it and takes it
// over, and every ray meets what it meets with the table built on the first ray and on the reference host.
TEST(WorkAhead, RaysOfATableBuiltAheadAreThoseOfTheTableBuiltOnTheFirstRay) {
  sim::SpeedScope settings;
  settings.set(sim::SpeedSettings::reference());
  const auto reference = castAll(ReadPart());
  settings.set(sim::SpeedSettings::fast());
  const auto onFirstRay = castAll(ReadPart());
  const ReadPart ahead;
  ahead.sim().prepareRaysAhead();
  const auto taken = castAll(ahead);
  EXPECT_EQ(ahead.sim().intersectorBuilds(), 1);
  ASSERT_EQ(taken.size(), reference.size());
  ASSERT_EQ(onFirstRay.size(), reference.size());
  size_t hitting = 0;
  for (size_t i = 0; i < reference.size(); ++i) {
    hitting += !reference[i].empty();
    EXPECT_EQ(taken[i], reference[i]) << "ray " << i;
    EXPECT_EQ(onFirstRay[i], reference[i]) << "ray " << i;
  }
  EXPECT_GT(hitting, reference.size() / 2) << "most rays should meet the part";
}

}  // namespace
