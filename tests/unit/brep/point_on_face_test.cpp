// pointOnFace on faces the parameter grid cannot hit: a counterbore ring a micron wide, as some exporters write
// around holes, and faces so small that nothing lies inside them. Each face is searched once, whatever the search
// found. A part read from a file has every face searched as it is read, on the box threads beside the body's box:
// the same points and boxes.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <BRepAlgoAPI_Splitter.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRepLib.hxx>
#include <BRep_Builder.hxx>
#include <BRep_CurveRepresentation.hxx>
#include <BRep_GCurve.hxx>
#include <BRep_ListIteratorOfListOfCurveRepresentation.hxx>
#include <BRep_TEdge.hxx>
#include <BRep_Tool.hxx>
#include <Geom_Plane.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopTools_IndexedDataMapOfShapeListOfShape.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ListOfShape.hxx>
#include <TopoDS.hxx>
#include <gp_Trsf.hxx>

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"
#include "tests/support/part_builder.h"
#include "tests/support/step_read.h"
#include "tests/support/testdata.h"

namespace {

namespace fs = std::filesystem;
using host::Ptr;
using support::PartBuilder;

const sim::SimFace& simFace(const Ptr<host::BRepFace>& f) { return static_cast<const sim::SimFace&>(*f); }

TEST(PointOnFace, FindsAPointOnACounterboreRingAMicronWide) {
  // Hole 6.6 mm, counterbore 6.602 mm: the ring at the counterbore's floor is 1 µm wide.
  auto part = PartBuilder()
                  .box(40, 30, 10)
                  .counterbore({.x = 20, .y = 15, .diameter = 6.6, .boreDiameter = 6.602, .boreDepth = 4})
                  .build();
  Ptr<host::BRepFace> ring;
  for (const auto& f : part.facesOfType(host::SurfaceTypes::PlaneSurfaceType))
    if (f->area() < 1e-3) ring = f;
  ASSERT_TRUE(ring) << "the builder made no sliver ring";
  ASSERT_EQ(ring->loops().size(), 2u);

  host::Point3D p;
  ASSERT_NO_THROW(p = ring->pointOnFace());
  EXPECT_TRUE(ring->isPointOnFace(p));
  EXPECT_NEAR(p.z, 0.6, 1e-9);
  const double r = std::hypot(p.x - 2.0, p.y - 1.5);
  EXPECT_GE(r, 0.33 - 1e-7);
  EXPECT_LE(r, 0.3301 + 1e-7);
  // Kept: the second caller gets the same point without a search.
  EXPECT_EQ(ring->pointOnFace().distanceTo(p), 0.0);
  EXPECT_EQ(simFace(ring).pointSearches(), 1);
}

TEST(PointOnFace, AFaceWithoutAPointIsSearchedOnce) {
  // A part scaled to 1e-9: its faces are far smaller than the classifier's tolerance, so no point lies clearly
  // inside any of them.
  TopoDS_Shape plate = PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 8}).shape();
  gp_Trsf t;
  t.SetScale(gp_Pnt(0, 0, 0), 1e-9);
  auto design = sim::SimDesign::create("Tiny");
  auto body = design->addBody(BRepBuilderAPI_Transform(plate, t, true).Shape());
  int failing = 0;
  for (const auto& f : body->faces()) {
    bool first = true, second = true;
    try {
      f->pointOnFace();
    } catch (const host::HostError&) {
      first = false;
    }
    try {
      f->pointOnFace();
    } catch (const host::HostError&) {
      second = false;
    }
    EXPECT_EQ(first, second) << f->entityToken();
    EXPECT_EQ(simFace(f).pointSearches(), 1) << f->entityToken();
    failing += !first;
  }
  EXPECT_GT(failing, 0) << "every face of the tiny part still has a point: the fixture shows nothing";
}

// ---- searched as the part is read -------------------------------------------------------------------------------

struct Folder {
  fs::path path;
  Folder() {
    std::string t = (fs::temp_directory_path() / "kelvane-points-ahead-XXXXXX").string();
    path = mkdtemp(t.data()) ? fs::path(t) : fs::path();
  }
  ~Folder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// A STEP file of the part, or a part already on disk; `scale` as the reader applies it.
struct AheadCase {
  std::string name;
  std::function<std::string(const fs::path& folder)> file;
  double scale = 1.0;
};

void PrintTo(const AheadCase& c, std::ostream* os) { *os << c.name; }

std::function<std::string(const fs::path&)> written(std::function<TopoDS_Shape()> shape) {
  return [shape](const fs::path& folder) {
    const std::string path = (folder / "part.step").string();
    sim::writeStep(shape(), path, "Part");
    return path;
  };
}

std::vector<AheadCase> aheadCases() {
  return {
      // A top face with a dozen loops (one classifier per loop), holes, pockets, an island, fillets.
      {"feature_grid", written([] {
         PartBuilder b;
         b.box(130, 100, 25);
         support::addFeatureGrid(b);
         return b.shape();
       })},
      // The grid misses the ring: its point comes from the kernel's own search, after the search ahead.
      {"micron_ring", written([] {
         return PartBuilder()
             .box(40, 30, 10)
             .counterbore({.x = 20, .y = 15, .diameter = 6.6, .boreDiameter = 6.602, .boreDepth = 4})
             .shape();
       })},
      // Faces far below the classifier's tolerance: no point at all.
      {"tiny", written([] { return PartBuilder().box(40, 30, 10).hole({.x = 20, .y = 15, .diameter = 8}).shape(); }),
       1e-9},
      {"sample_plate", [](const fs::path&) { return kelvane_test::sample_part("sample_plate.step"); }},
      {"mfcad", [](const fs::path&) { return kelvane_test::testdata("mfcad/2-2-10-12-13-23.step"); }},
  };
}

using Point = std::array<double, 3>;

// Every face's point on face in body order, null where it has none.
std::vector<std::optional<Point>> pointsOf(const Ptr<host::BRepBody>& body) {
  std::vector<std::optional<Point>> out;
  for (const auto& f : body->faces()) {
    try {
      const host::Point3D p = f->pointOnFace();
      out.push_back(Point{p.x, p.y, p.z});
    } catch (const host::HostError&) {
      out.push_back(std::nullopt);
    }
  }
  return out;
}

// The body's box and every face's box, bit for bit; empty where there is none.
std::vector<std::array<double, 6>> boxesOf(const Ptr<host::BRepBody>& body) {
  std::vector<std::array<double, 6>> out;
  auto add = [&](const Ptr<host::BoundingBox3D>& b) {
    if (!b) return out.push_back({});
    const host::Point3D lo = b->minPoint(), hi = b->maxPoint();
    out.push_back({lo.x, lo.y, lo.z, hi.x, hi.y, hi.z});
  };
  add(body->boundingBox());
  for (const auto& f : body->faces()) add(f->boundingBox());
  return out;
}

class PointsAhead : public testing::TestWithParam<AheadCase> {};

TEST_P(PointsAhead, AreTheReferenceHostsPointsEachSearchedOnce) {
  Folder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string path = GetParam().file(folder.path);
  ASSERT_TRUE(fs::exists(path)) << path;
  // The plain computation: no shortcuts, nothing ahead, every face searched when asked.
  sim::SpeedScope settings(sim::SpeedSettings::reference());
  std::vector<std::optional<Point>> reference;
  std::vector<std::array<double, 6>> referenceBoxes;
  {
    auto design = support::read_step(path, {.scale = GetParam().scale});
    reference = pointsOf(design->rootComponent()->bRepBodies()[0]);
    referenceBoxes = boxesOf(design->rootComponent()->bRepBodies()[0]);
  }
  settings.set(sim::SpeedSettings::fast());
  int without = 0;
  for (const auto& p : reference) without += !p;
  if (GetParam().name == "tiny") {
    EXPECT_GT(without, 0) << "every tiny face has a point: the case shows nothing";
  }
  for (unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    sim::SpeedSettings fast = sim::SpeedSettings::fast();
    fast.threads.faceBoxes = threads;
    settings.set(fast);
    auto design = support::read_step(path, {.scale = GetParam().scale});
    settings.set(sim::SpeedSettings::fast());
    const auto& body = design->rootComponent()->bRepBodies()[0];
    // Searched while the part was read, before anyone asked.
    for (const auto& f : body->faces()) EXPECT_EQ(simFace(f).pointSearches(), 1) << f->entityToken();
    EXPECT_EQ(pointsOf(body), reference);
    // Twice: kept, a face without a point as well.
    EXPECT_EQ(pointsOf(body), reference);
    for (const auto& f : body->faces()) EXPECT_EQ(simFace(f).pointSearches(), 1) << f->entityToken();
    // The boxes measured beside the searches.
    EXPECT_EQ(boxesOf(body), referenceBoxes);
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, PointsAhead, testing::ValuesIn(aheadCases()),
                         [](const testing::TestParamInfo<AheadCase>& param_info) { return param_info.param.name; });

// ---- plane curves made side by side, stored after --------------------------------------------------------------

// What an edge carries, in order: each representation's kind and, for a curve on a surface, the face (by index)
// whose surface it lies on, its range and its ends.
std::vector<std::string> representations(const TopoDS_Edge& e, const TopTools_IndexedMapOfShape& faces) {
  std::vector<std::string> out;
  const auto& edge = *static_cast<const BRep_TEdge*>(e.TShape().get());
  for (BRep_ListIteratorOfListOfCurveRepresentation it(edge.Curves()); it.More(); it.Next()) {
    const Handle(BRep_CurveRepresentation)& r = it.Value();
    std::string text = r->DynamicType()->Name();
    if (r->IsCurveOnSurface()) {
      int on = 0;
      for (int i = 1; i <= faces.Extent() && !on; ++i) {
        TopLoc_Location loc;
        const TopoDS_Face& f = TopoDS::Face(faces(i));
        if (r->IsCurveOnSurface(BRep_Tool::Surface(f, loc), loc.Predivided(e.Location()))) on = i;
      }
      const auto& g = *Handle(BRep_GCurve)::DownCast(r);
      const gp_Pnt2d a = r->PCurve()->Value(g.First()), b = r->PCurve()->Value(g.Last());
      char buffer[256];
      std::snprintf(buffer, sizeof buffer, " face %d [%a %a] (%a %a) (%a %a) %s", on, g.First(), g.Last(), a.X(), a.Y(),
                    b.X(), b.Y(), r->PCurve()->DynamicType()->Name());
      text += buffer;
    }
    out.push_back(text);
  }
  return out;
}

std::vector<std::vector<std::string>> edgeCurves(const TopoDS_Shape& shape) {
  TopTools_IndexedMapOfShape faces, edges;
  TopExp::MapShapes(shape, TopAbs_FACE, faces);
  TopExp::MapShapes(shape, TopAbs_EDGE, edges);
  std::vector<std::vector<std::string>> out;
  for (int i = 1; i <= edges.Extent(); ++i) out.push_back(representations(TopoDS::Edge(edges(i)), faces));
  return out;
}

// Edges between two faces that lie on one and the same plane.
int sharedPlaneEdges(const TopoDS_Shape& shape) {
  TopTools_IndexedDataMapOfShapeListOfShape faces;
  TopExp::MapShapesAndAncestors(shape, TopAbs_EDGE, TopAbs_FACE, faces);
  int shared = 0;
  for (int i = 1; i <= faces.Extent(); ++i) {
    std::vector<const Geom_Surface*> planes;
    for (const auto& f : faces(i)) {
      TopLoc_Location loc;
      const Handle(Geom_Surface)& s = BRep_Tool::Surface(TopoDS::Face(f), loc);
      if (Handle(Geom_Plane)::DownCast(s).IsNull()) continue;
      if (std::find(planes.begin(), planes.end(), s.get()) != planes.end()) {
        ++shared;
        break;
      }
      planes.push_back(s.get());
    }
  }
  return shared;
}

// A plate whose top is split in two along an edge across it: both halves lie on one plane and share the edge. Its
// planes' curves removed, as a STEP file gives them.
TopoDS_Shape splitPlate() {
  PartBuilder plate;
  plate.box(80, 60, 20)
      .hole({.x = 20, .y = 30, .diameter = 10})
      .pocket({.x = 55, .y = 30, .width = 20, .length = 30, .depth = 6, .cornerRadius = 4});
  BRepAlgoAPI_Splitter splitter;
  TopTools_ListOfShape arguments, tools;
  arguments.Append(plate.shape());
  tools.Append(BRepBuilderAPI_MakeEdge(gp_Pnt(4.1, -1, 2), gp_Pnt(4.1, 7, 2)).Edge());
  splitter.SetArguments(arguments);
  splitter.SetTools(tools);
  splitter.Build();
  if (!splitter.IsDone()) return {};
  const TopoDS_Shape shape = splitter.Shape();
  BRep_Builder builder;
  for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
    const TopoDS_Face& f = TopoDS::Face(ex.Current());
    TopLoc_Location loc;
    if (Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(f, loc)).IsNull()) continue;
    for (TopExp_Explorer e(f, TopAbs_EDGE); e.More(); e.Next()) {
      const TopoDS_Edge& edge = TopoDS::Edge(e.Current());
      builder.UpdateEdge(edge, Handle(Geom2d_Curve)(), f, BRep_Tool::Tolerance(edge));
    }
  }
  return shape;
}

TopoDS_Shape samplePlate() {
  const auto design = [] {
    const sim::SpeedScope settings(sim::SpeedSettings::reference());  // nothing stored as it is read
    return support::read_step(kelvane_test::sample_part("sample_plate.step"));
  }();
  return sim::SimDesign::shapeOf(design->rootComponent()->bRepBodies()[0]);
}

TEST(PlaneCurves, MadeApartAndStoredInFaceOrderAreTheKernelsFaceByFace) {
  for (const auto& [name, make] : std::vector<std::pair<std::string, std::function<TopoDS_Shape()>>>{
           {"split plate", splitPlate}, {"sample plate", samplePlate}}) {
    SCOPED_TRACE(name);
    // Two copies, made alike: the kernel stores plane by plane on one, the two parts on the other.
    const TopoDS_Shape kernel = make(), apart = make();
    ASSERT_FALSE(kernel.IsNull());
    for (TopExp_Explorer ex(kernel, TopAbs_FACE); ex.More(); ex.Next()) {
      TopLoc_Location loc;
      if (!Handle(Geom_Plane)::DownCast(BRep_Tool::Surface(TopoDS::Face(ex.Current()), loc)).IsNull())
        for (TopExp_Explorer e(ex.Current(), TopAbs_EDGE); e.More(); e.Next())
          BRepLib::BuildPCurveForEdgeOnPlane(TopoDS::Edge(e.Current()), TopoDS::Face(ex.Current()));
    }
    std::vector<std::vector<sim::PlaneCurve>> made;
    for (TopExp_Explorer ex(apart, TopAbs_FACE); ex.More(); ex.Next())
      made.push_back(sim::missingPlaneCurves(TopoDS::Face(ex.Current())));
    size_t i = 0, count = 0;
    for (TopExp_Explorer ex(apart, TopAbs_FACE); ex.More(); ex.Next(), ++i) {
      count += made[i].size();
      sim::storePlaneCurves(TopoDS::Face(ex.Current()), made[i]);
    }
    EXPECT_GT(count, 0u) << "no plane lacked its curves: the case shows nothing";
    if (name == "split plate") {
      EXPECT_GT(sharedPlaneEdges(apart), 0) << "no edge between two faces on one plane: the case shows nothing";
    }
    EXPECT_EQ(edgeCurves(apart), edgeCurves(kernel));
  }
}

}  // namespace
