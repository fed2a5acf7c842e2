// The labelled MFCAD cubes programmed by the driver, from above and from below: every pocket, blind slot
// and blind step floor that a vertical tool reaches is in some operation's selection (or named in the run's list
// of what no tool of the library can make), and no selected floor is one it cannot reach.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include "host/sim/brep/brep_document.h"
#include "host/sim/sim_host.h"
#include "tests/integration/driver_run.h"
#include "tests/support/testdata.h"

namespace {

const std::set<std::string> kFloorFeatures = {"rectangular_pocket",     "triangular_pocket",
                                              "6sides_pocket",          "rectangular_blind_slot",
                                              "rectangular_blind_step", "triangular_blind_step"};

// The faces' places (1-based, in the body's face order) that any selection of any operation holds.
void collectSelected(const nlohmann::ordered_json& items, std::set<int>& faces) {
  for (const auto& item : items) {
    if (item.contains("items")) collectSelected(item["items"], faces);
    if (!item.contains("selections")) continue;
    for (const auto& [param, list] : item["selections"].items())
      for (const auto& selection : list)
        for (const auto& f : selection["faces"])
          if (f.is_number()) faces.insert(f.get<int>());
  }
}

// A face looking up the setup's Z (model space) that no face of its body covers from above.
struct FloorLook {
  bool up = false, reachable = false;
};
FloorLook look(const host::Ptr<host::BRepBody>& body, const host::Ptr<host::BRepFace>& face, const host::Vector3D& z) {
  FloorLook l;
  if (face->geometry()->surfaceType() != host::SurfaceTypes::PlaneSurfaceType) return l;
  host::Point3D p = face->pointOnFace();
  host::Vector3D n;
  face->evaluator()->getNormalAtPoint(p, n);
  l.up = n.dotProduct(z) > 0.9999;
  if (!l.up) return l;
  host::Point3D start = p;
  start.translateBy(host::Vector3D::create(z.x * 0.01, z.y * 0.01, z.z * 0.01));
  auto hits = body->findBRepUsingRay(start, z, host::BRepEntityTypes::BRepFaceEntityType);
  l.reachable = !hits || hits->count() == 0;
  return l;
}

TEST(MfcadSelections, ReachableFloorsAreMachinedAndUnreachableOnesAreNot) {
  std::ifstream in(kelvane_test::testdata("mfcad/labels.json"));
  ASSERT_TRUE(in) << "labels.json is missing";
  const auto labels = nlohmann::json::parse(in);
  size_t floors_checked = 0;
  for (const auto& path : kelvane_test::testdataFiles("mfcad", ".step")) {
    const std::string model = std::filesystem::path(path).stem().string();
    ASSERT_TRUE(labels.contains(model)) << model;
    for (bool flipped : {false, true}) {
      SCOPED_TRACE(model + (flipped ? " from below" : " from above"));
      // The run as a user starts it; its --json tree is what scripts read.
      const auto json = std::filesystem::temp_directory_path() / ("kelvane_mfcad_" + std::to_string(::getpid()) + "_" +
                                                                  model + (flipped ? "_below" : "") + ".json");
      const auto run = integration::driver("run '" + path + "' --scale 10" + (flipped ? " --flip" : "") + " --json '" +
                                           json.string() + "'");
      ASSERT_TRUE(integration::programmed(run)) << run.output;
      std::ifstream tree_file(json);
      const auto tree = nlohmann::ordered_json::parse(tree_file);
      std::filesystem::remove(json);
      std::set<int> selected;
      for (const auto& setup : tree["setups"]) collectSelected(setup["items"], selected);

      // The part as the driver opened it: the same file at the same scale gives the same face order.
      sim::SimHost host;
      auto doc = sim::openStepDocument(path, {.scale = 10.0});
      auto body = sim::designOf(doc)->rootComponent()->bRepBodies().at(0);
      const host::Vector3D z = host::Vector3D::create(0, 0, flipped ? -1 : 1);
      int place = 0;
      for (const auto& face : body->faces()) {
        ++place;
        const std::string name = sim::SimDesign::stepName(face);
        const std::string label = labels[model].at(std::stoul(name)).get<std::string>();
        const FloorLook l = look(body, face, z);
        if (!l.up) continue;
        const bool in_selection = selected.count(place) > 0;
        // A floor no tool of the library fits or reaches is named in the run's closing list instead.
        const bool listed = run.output.find("floor " + face->entityToken() + " at Z") != std::string::npos;
        if (kFloorFeatures.count(label) && l.reachable) {
          ++floors_checked;
          EXPECT_TRUE(in_selection || listed)
              << "reachable " << label << " floor, face " << name << " (place " << place << ")";
        }
        if (!l.reachable) {
          EXPECT_FALSE(in_selection) << "unreachable " << label << " face " << name << " selected";
        }
      }
    }
  }
  EXPECT_GT(floors_checked, 0u);
}

}  // namespace
