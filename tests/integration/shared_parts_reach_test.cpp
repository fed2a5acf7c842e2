// The shared real parts programmed by the driver as a user runs it, from above and from below: the run ends with
// every toolpath valid (what no tool of the library can make is named in its closing list, nothing else fails),
// and no operation selects a face that a tool coming down the setup's Z cannot get to. A face counts as reached
// when some point of it sees the open sky along the setup's Z, looked at from just off the face: a floor under a
// roof, the walls of a tunnel and a face turned away from the tool see none.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/sim/brep/brep_document.h"
#include "host/sim/sim_host.h"
#include "tests/integration/driver_run.h"
#include "tests/support/testdata.h"

namespace {

// The selections that say what an operation machines: check and avoid groups only keep the tool off faces, and
// the boundary of a 3D adaptive roughing only bounds the area it clears from the stock top down (it clears no
// more than the tool gets to, whatever faces the boundary outlines).
bool machines(const std::string& strategy, const std::string& parameter) {
  if (parameter == "checkSurfaceSelectionSets") return false;
  return !(strategy == "adaptive" && parameter == "machiningBoundarySel");
}

void collectSelected(const nlohmann::ordered_json& items, std::map<std::string, std::string>& faces) {
  for (const auto& item : items) {
    if (item.contains("items")) collectSelected(item["items"], faces);
    if (!item.contains("selections")) continue;
    const std::string op = item.value("operation", std::string("?"));
    for (const auto& [param, list] : item["selections"].items()) {
      if (!machines(item.value("strategy", std::string()), param)) continue;
      for (const auto& selection : list)
        if (selection.value("kind", "") != "machining group")
          for (const auto& token : selection.value("entities", nlohmann::json::array()))
            if (token.is_string() && token.get<std::string>().find(".F") != std::string::npos)
              faces.emplace(token.get<std::string>(), op);
    }
  }
}

// Whether a ray from just off the face at a point of it, along `z`, leaves the body.
bool seesSky(const host::Ptr<host::BRepBody>& body, const host::Ptr<host::BRepFace>& face, const host::Point3D& p,
             const host::Vector3D& z) {
  host::Vector3D n;
  if (!face->evaluator()->getNormalAtPoint(p, n)) return false;
  if (n.dotProduct(z) < -0.01) return false;  // turned away from the tool
  const double off = 0.002;                   // cm off the face, and as much up the tool's axis
  host::Point3D start = p;
  start.translateBy(host::Vector3D::create(n.x * off + z.x * off, n.y * off + z.y * off, n.z * off + z.z * off));
  auto hits = body->findBRepUsingRay(start, z, host::BRepEntityTypes::BRepFaceEntityType);
  return !hits || hits->count() == 0;
}

// Some point of the face, of its point on face and a 9 × 9 grid over its parameters, sees the sky.
bool reached(const host::Ptr<host::BRepBody>& body, const host::Ptr<host::BRepFace>& face, const host::Vector3D& z) {
  if (seesSky(body, face, face->pointOnFace(), z)) return true;
  auto eval = face->evaluator();
  const host::BoundingBox2D range = eval->parametricRange();
  const host::Point2D lo = range.minPoint(), hi = range.maxPoint();
  constexpr int kSteps = 9;
  for (int i = 0; i < kSteps; ++i)
    for (int j = 0; j < kSteps; ++j) {
      const host::Point2D uv =
          host::Point2D::create(lo.x + (hi.x - lo.x) * (i + 0.5) / kSteps, lo.y + (hi.y - lo.y) * (j + 0.5) / kSteps);
      host::Point3D p;
      if (!eval->isParameterOnFace(uv) || !eval->getPointAtParameter(uv, p)) continue;
      if (seesSky(body, face, p, z)) return true;
    }
  return false;
}

// What the ray from the face's point on face meets first, for the failure's message.
std::string blocker(const host::Ptr<host::BRepBody>& body, const host::Ptr<host::BRepFace>& face,
                    const host::Vector3D& z) {
  const host::Point3D p = face->pointOnFace();
  host::Vector3D n;
  face->evaluator()->getNormalAtPoint(p, n);
  std::string text = "; at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ", " + std::to_string(p.z) +
                     ") normal (" + std::to_string(n.x) + ", " + std::to_string(n.y) + ", " + std::to_string(n.z) + ")";
  host::Point3D start = p;
  start.translateBy(
      host::Vector3D::create(n.x * 0.002 + z.x * 0.002, n.y * 0.002 + z.y * 0.002, n.z * 0.002 + z.z * 0.002));
  if (auto hits = body->findBRepUsingRay(start, z, host::BRepEntityTypes::BRepFaceEntityType))
    for (size_t i = 0; i < hits->count(); ++i)
      if (auto hit = std::dynamic_pointer_cast<host::BRepFace>(hits->item(i))) text += ", meets " + hit->entityToken();
  return text;
}

struct SharedPart {
  const char* name;
  std::string path;
  double scale;
};

std::vector<SharedPart> sharedParts() {
  std::vector<SharedPart> parts = {
      {"SamplePlate", kelvane_test::sample_part("sample_plate.step"), 1.0},
      {"SampleMould", kelvane_test::sample_part("sample_mould.step"), 1.0},
      {"Ctc02", kelvane_test::ctc02(), 1.0},
      {"Ctc04", kelvane_test::testdata("nist/nist_ctc_04_asme1_rd.stp"), 1.0},
      {"Ftc08", kelvane_test::testdata("nist/nist_ftc_08_asme1_rc.stp"), 1.0},
  };
  // The MFCAD cubes are 10 mm: at ten times their size the library's tools have room in them.
  for (const auto& path : kelvane_test::testdataFiles("mfcad", ".step")) parts.push_back({"Mfcad", path, 10.0});
  return parts;
}

class SharedPartsReach : public testing::TestWithParam<SharedPart> {};

TEST_P(SharedPartsReach, EveryToolpathIsValidAndEverySelectedFaceIsReached) {
  const SharedPart& part = GetParam();
  for (const bool flipped : {false, true}) {
    SCOPED_TRACE(part.path + (flipped ? " from below" : " from above"));
    integration::TempFolder dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string json = dir.file("tree.json");
    const std::string scale = part.scale == 1.0 ? "" : " --scale " + std::to_string(part.scale);
    const auto run = integration::driver("run '" + part.path + "'" + scale + (flipped ? " --flip" : "") +
                                         " --appdata '" + dir.file("appdata") + "' --json '" + json + "'");
    EXPECT_TRUE(integration::programmed(run)) << run.output;
    std::ifstream tree_file(json);
    ASSERT_TRUE(tree_file) << run.output;
    const auto tree = nlohmann::ordered_json::parse(tree_file);
    std::map<std::string, std::string> selected;  // face token, first operation selecting it
    for (const auto& setup : tree["setups"]) collectSelected(setup["items"], selected);

    // The part as the driver opened it: the same file at the same scale gives the same tokens.
    sim::SimHost host;
    auto doc = sim::openStepDocument(part.path, {.scale = part.scale});
    const host::Vector3D z = host::Vector3D::create(0, 0, flipped ? -1 : 1);
    std::set<std::string> seen;
    for (const auto& body : sim::designOf(doc)->rootComponent()->bRepBodies())
      for (const auto& face : body->faces()) {
        const auto it = selected.find(face->entityToken());
        if (it == selected.end()) continue;
        seen.insert(it->first);
        EXPECT_TRUE(reached(body, face, z))
            << it->second << " selects " << it->first << " (STEP face " << sim::SimDesign::stepName(face)
            << "), which no vertical tool reaches" << blocker(body, face, z);
      }
    for (const auto& [token, op] : selected)
      EXPECT_TRUE(seen.count(token)) << op << " selects " << token << ", no face";
  }
}

std::string caseName(const testing::TestParamInfo<SharedPart>& info) {
  std::string name = info.param.name;
  if (name == "Mfcad") {
    const std::string stem = info.param.path.substr(info.param.path.find_last_of('/') + 1);
    name += "_" + stem.substr(0, stem.find('.'));
  }
  for (char& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Parts, SharedPartsReach, testing::ValuesIn(sharedParts()), caseName);

}  // namespace
