// The Remover as `kelvane-sim remover` runs it on the sample plate: every drill point of the default run lies
// inside the outline of the top face that was selected (on the face, or over a pocket cut into it).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "host/sim/brep/brep_document.h"
#include "host/sim/sim_host.h"
#include "tests/integration/driver_run.h"
#include "tests/support/testdata.h"

namespace {

TEST(RemoverPoints, TheDefaultRunDrillsInsideTheSelectedTopFace) {
  const std::string part = kelvane_test::sample_part("sample_plate.step");
  const auto json =
      std::filesystem::temp_directory_path() / ("kelvane_remover_" + std::to_string(::getpid()) + ".json");
  const auto run = integration::driver("remover --json '" + json.string() + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Chain Drill operations created successfully!"), std::string::npos) << run.output;
  std::ifstream in(json);
  const auto tree = nlohmann::ordered_json::parse(in);
  std::filesystem::remove(json);

  sim::SimHost host;
  auto doc = sim::openStepDocument(part);
  auto body = sim::designOf(doc)->rootComponent()->bRepBodies().at(0);
  host::Ptr<host::BRepFace> top;
  double top_z = -1e9;  // the plate's top: the highest up-facing plane
  for (const auto& face : body->faces()) {
    if (face->geometry()->surfaceType() != host::SurfaceTypes::PlaneSurfaceType) continue;
    host::Vector3D n;
    face->evaluator()->getNormalAtPoint(face->pointOnFace(), n);
    if (n.z > 0.9999 && face->pointOnFace().z > top_z) {
      top = face;
      top_z = face->pointOnFace().z;
    }
  }
  ASSERT_TRUE(top);
  // The outline as segments in X and Y: the crossing test needs no order.
  std::vector<std::pair<host::Point3D, host::Point3D>> outline;
  for (const auto& loop : top->loops()) {
    if (!loop->isOuter()) continue;
    for (const auto& edge : loop->edges()) {
      std::vector<host::Point3D> strokes;
      ASSERT_TRUE(edge->evaluator()->getStrokes(0.001, strokes));
      for (size_t i = 1; i < strokes.size(); ++i) outline.emplace_back(strokes[i - 1], strokes[i]);
    }
  }
  // An edge's end point, moved square to its edge, lies on the next edge: on the outline counts as within.
  auto on_outline = [&](double x, double y) {
    for (const auto& [a, b] : outline) {
      const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
      const double t = len2 > 0 ? std::clamp(((x - a.x) * dx + (y - a.y) * dy) / len2, 0.0, 1.0) : 0.0;
      if (std::hypot(a.x + t * dx - x, a.y + t * dy - y) < 1e-6) return true;
    }
    return false;
  };
  auto within_outline = [&](double x, double y) {
    if (on_outline(x, y)) return true;
    bool inside = false;
    for (const auto& [a, b] : outline)
      if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    return inside;
  };

  size_t points = 0;
  for (const auto& item : tree["setups"][0]["items"]) {
    if (!item.contains("selections") || !item["selections"].contains("holePoints")) continue;
    for (const auto& selection : item["selections"]["holePoints"])
      for (const auto& p : selection["points"]) {
        ++points;
        EXPECT_TRUE(within_outline(p[0].get<double>(), p[1].get<double>()))
            << item["operation"] << " drills at " << p.dump();
      }
  }
  EXPECT_GT(points, 0u);
}

// Machined from below, the Remover drills around the setup's top face, which is the model's bottom: every drill
// point lies at the model's lowest height, where the setup's stock top is.
TEST(RemoverPoints, AFlippedSetupIsDrilledAroundItsOwnTopFace) {
  const integration::TempFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const auto run = integration::driver("remover --flip --json '" + folder.file("tree.json") + "'");
  ASSERT_EQ(run.status, 0) << run.output;
  std::ifstream in(folder.file("tree.json"));
  const auto tree = nlohmann::ordered_json::parse(in);

  sim::SimHost host;
  auto doc = sim::openStepDocument(kelvane_test::sample_part("sample_plate.step"));
  const double bottom_z = sim::designOf(doc)->rootComponent()->bRepBodies().at(0)->boundingBox()->minPoint().z;
  size_t points = 0;
  for (const auto& item : tree["setups"][0]["items"]) {
    if (!item.contains("selections") || !item["selections"].contains("holePoints")) continue;
    for (const auto& selection : item["selections"]["holePoints"])
      for (const auto& p : selection["points"]) {
        ++points;
        EXPECT_NEAR(p[2].get<double>(), bottom_z, 1e-6) << item["operation"] << " drills at " << p.dump();
      }
  }
  EXPECT_GT(points, 0u);
}

}  // namespace
