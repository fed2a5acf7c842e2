// The Remover as `kelvane-sim remover` runs it on the sample plate: every drill point of the default run lies
// on the top face whose outline was selected, inside the part.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "host/sim/brep_document.h"
#include "host/sim/sim_host.h"
#include "tests/integration/driver_run.h"

namespace {

TEST(RemoverPoints, TheDefaultRunDrillsInsideTheSelectedTopFace) {
  const std::string part = std::string(KELVANE_SOURCE_DIR) + "/samples/parts/sample_plate.step";
  const auto json = std::filesystem::temp_directory_path() / ("kelvane_remover_" + std::to_string(::getpid()) + ".json");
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
  double top_z = -1e9;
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

  size_t points = 0;
  for (const auto& item : tree["setups"][0]["items"]) {
    if (!item.contains("selections") || !item["selections"].contains("holePoints")) continue;
    for (const auto& selection : item["selections"]["holePoints"])
      for (const auto& p : selection["points"]) {
        ++points;
        const auto at = host::Point3D::create(p[0].get<double>(), p[1].get<double>(), top_z);
        EXPECT_TRUE(top->isPointOnFace(at)) << item["operation"] << " drills at " << p.dump();
      }
  }
  EXPECT_GT(points, 0u);
}

}  // namespace
