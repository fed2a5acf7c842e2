// A read body's curved faces have their boxes (those its own box left out) and their mass properties computed ahead
// on threads of their own: every face must still answer exactly its box (faceBox), the kernel's area and centroid of
// the face alone, whether it asks before, during or after its turn, on one thread or several, or after the threads were
// stopped; each is computed once; and everything the threads would write is written before they start, so the
// host's later calls on the body write nothing.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <vector>

#include <BRepGProp.hxx>
#include <BRepTools.hxx>
#include <BRep_TEdge.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"
#include "tests/support/testdata.h"

namespace {

using Corners = std::array<double, 6>;
Corners corners(const host::Ptr<host::BoundingBox3D>& b) {
  if (!b) return {};
  const host::Point3D lo = b->minPoint(), hi = b->maxPoint();
  return {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
}

// A face's area and centroid, bit for bit; the centroid zero where the face has none.
using Mass = std::array<double, 4>;
Mass massOf(const host::Ptr<host::BRepFace>& face) {
  const double area = face->area();
  if (!(area > 0)) return {area, 0, 0, 0};
  const host::Point3D c = face->centroid();
  return {area, c.x, c.y, c.z};
}
Mass kernelMassOf(const TopoDS_Face& face) {
  GProp_GProps props;
  BRepGProp::SurfaceProperties(face, props);
  if (!(props.Mass() > 0)) return {props.Mass(), 0, 0, 0};
  const gp_Pnt c = props.CentreOfMass();
  return {props.Mass(), c.X(), c.Y(), c.Z()};
}

struct Part {
  std::string name;
  std::string path;
};
void PrintTo(const Part& p, std::ostream* os) { *os << p.name; }

// The part's one body, read with `threads` threads measuring ahead.
struct Read {
  host::Ptr<sim::SimDocument> document;
  sim::SimBody* body = nullptr;
};
Read read(const std::string& path, unsigned threads) {
  sim::SpeedSettings settings = sim::speed();
  settings.threads.costlyFaces = threads;
  Read r;
  {
    const sim::SpeedScope scope(settings);
    r.document = sim::openStepDocument(path);
  }
  // The reader's own data is freed on a thread of its own: done before the test drops the part, so that the
  // sanitizers see no free racing the test's reads.
  sim::waitForStepReader();
  const auto& bodies = sim::designOf(r.document)->rootComponent()->bRepBodies();
  if (bodies.size() == 1) r.body = static_cast<sim::SimBody*>(bodies[0].get());
  return r;
}

// How many curve representations each edge of the body carries, in body order.
std::vector<int> representations(const sim::SimBody& body) {
  std::vector<int> out;
  for (TopExp_Explorer ex(body.occtShape(), TopAbs_EDGE); ex.More(); ex.Next())
    out.push_back(static_cast<const BRep_TEdge*>(ex.Current().TShape().get())->Curves().Extent());
  return out;
}

class CostlyFacesAhead : public testing::TestWithParam<Part> {
 protected:
  void SetUp() override {
    // Without threads: which faces the body's box leaves out, and each face's box as faceBox gives it alone.
    const Read plain = read(GetParam().path, 0);
    ASSERT_NE(plain.body, nullptr);
    EXPECT_EQ(plain.body->facesAhead(), nullptr);
    for (int i = 1; i <= plain.body->faceCount(); ++i) {
      const auto& face = plain.body->faceAt(i);
      leftOut += face->boxKept() ? 0 : 1;
      kernel.push_back(corners(sim::faceBox(face->face())));
      asked.push_back(corners(face->boundingBox()));
      kernelMass.push_back(kernelMassOf(face->face()));
      askedMass.push_back(massOf(face));
    }
    ASSERT_GT(leftOut, 0u) << "the part leaves no face out of its box";
    EXPECT_EQ(asked, kernel);
    EXPECT_EQ(askedMass, kernelMass);
  }
  size_t leftOut = 0;
  std::vector<Corners> kernel, asked;
  std::vector<Mass> kernelMass, askedMass;
};

using Job = sim::CostlyFacesAhead::Job;

TEST_P(CostlyFacesAhead, EveryFaceAnswersItsBoxAndTheKernelsAreaWhenEverItAsks) {
  size_t masses = 0;  // mass properties computed ahead: every curved face's
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    // Asked after every face was measured ahead.
    {
      const Read r = read(GetParam().path, threads);
      ASSERT_NE(r.body, nullptr);
      auto* ahead = r.body->facesAhead();
      ASSERT_NE(ahead, nullptr);
      ahead->wait();
      EXPECT_EQ(ahead->done(Job::Box), leftOut);
      EXPECT_EQ(ahead->taken(Job::Box), 0u);
      EXPECT_GE(ahead->done(Job::MassProperties), leftOut);
      EXPECT_EQ(ahead->taken(Job::MassProperties), 0u);
      masses = ahead->done(Job::MassProperties);
      std::vector<Corners> got;
      std::vector<Mass> gotMass;
      for (int i = 1; i <= r.body->faceCount(); ++i) {
        EXPECT_TRUE(r.body->faceAt(i)->boxKept()) << "face " << i;
        got.push_back(corners(r.body->faceAt(i)->boundingBox()));
        gotMass.push_back(massOf(r.body->faceAt(i)));
      }
      EXPECT_EQ(got, kernel);
      EXPECT_EQ(gotMass, kernelMass);
    }
    // Asked at once, last face first: faces not begun are taken back, those under way waited for; none twice.
    {
      const Read r = read(GetParam().path, threads);
      ASSERT_NE(r.body, nullptr);
      std::vector<Corners> got(static_cast<size_t>(r.body->faceCount()));
      std::vector<Mass> gotMass(got.size());
      for (int i = r.body->faceCount(); i >= 1; --i) {
        gotMass[static_cast<size_t>(i - 1)] = massOf(r.body->faceAt(i));
        got[static_cast<size_t>(i - 1)] = corners(r.body->faceAt(i)->boundingBox());
      }
      EXPECT_EQ(got, kernel);
      EXPECT_EQ(gotMass, kernelMass);
      auto* ahead = r.body->facesAhead();
      ASSERT_NE(ahead, nullptr);
      ahead->wait();
      EXPECT_EQ(ahead->done(Job::Box) + ahead->taken(Job::Box), leftOut);
      EXPECT_EQ(ahead->done(Job::MassProperties) + ahead->taken(Job::MassProperties), masses);
    }
  }
  // Stopped at once (as before the host meshes a face): every face measures what is left when asked.
  const Read r = read(GetParam().path, 3);
  ASSERT_NE(r.body, nullptr);
  r.body->stopFacesAhead();
  EXPECT_EQ(r.body->facesAhead(), nullptr);
  std::vector<Corners> got;
  std::vector<Mass> gotMass;
  for (int i = 1; i <= r.body->faceCount(); ++i) {
    got.push_back(corners(r.body->faceAt(i)->boundingBox()));
    gotMass.push_back(massOf(r.body->faceAt(i)));
  }
  EXPECT_EQ(got, kernel);
  EXPECT_EQ(gotMass, kernelMass);
}

TEST_P(CostlyFacesAhead, LeaveNothingForLaterCallsToWrite) {
  // The threads read the faces' edges while the host goes on: what the host's own calls would write there (the
  // planes' edge curves, the faces' check) must all be written before they start.
  const Read r = read(GetParam().path, 3);
  ASSERT_NE(r.body, nullptr);
  ASSERT_NE(r.body->facesAhead(), nullptr);
  const auto before = representations(*r.body);
  for (int i = 1; i <= r.body->faceCount(); ++i) {
    const TopoDS_Face& f = r.body->faceAt(i)->face();
    EXPECT_TRUE(f.Checked()) << "face " << i;
    sim::keepPlaneCurves(f);
  }
  EXPECT_EQ(representations(*r.body), before);
  r.body->facesAhead()->wait();
}

INSTANTIATE_TEST_SUITE_P(ReadParts, CostlyFacesAhead,
                         testing::Values(Part{"R103Lever", kelvane_test::testdata("freeform/r103_lever.stp")},
                                         Part{"SchenkelCatia", kelvane_test::testdata("freeform/schenkel_catia.stp")}),
                         [](const testing::TestParamInfo<Part>& param_info) { return param_info.param.name; });

}  // namespace
