// The shared setup host with one CAM document: a setup over a model box, the sample libraries in APPDATA.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/api/cam.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/sim_host.h"
#include "tests/support/setup_host.h"

namespace camtest {

// Stands in for geometry of a kind the selections tell apart by objectType.
class FakeEntity : public host::Base {
 public:
  explicit FakeEntity(std::string type) : type_(std::move(type)) {}
  std::string objectType() const override { return type_; }
  bool isValid() const override { return valid; }
  bool valid = true;

 private:
  std::string type_;
};

inline host::Ptr<FakeEntity> face() { return std::make_shared<FakeEntity>(host::BRepFace::classType()); }
inline host::Ptr<FakeEntity> edge() { return std::make_shared<FakeEntity>(host::BRepEdge::classType()); }
inline host::Ptr<FakeEntity> point() { return std::make_shared<FakeEntity>(host::SketchPoint::classType()); }

class CamFixture : public ::testing::Test, public support::SetupHost {
 public:
  CamFixture() : SetupHost(support::headless_library_host_options()) {}
  void SetUp() override {
    doc_ = std::make_shared<sim::SimDocument>("part");
    sim::SetupOptions o;
    // A 100 x 60 x 20 mm block standing on the XY plane.
    o.modelBox = host::BoundingBox3D({0, 0, 0}, {10, 6, 2});
    open(doc_, {}, o);
  }

  host::Ptr<host::ToolLibrary> library(const std::string& path = "Orrimax Tools Library.json") const {
    return host::CAMManager::get()->libraryManager()->toolLibraries()->toolLibraryAtURL(
        host::URL::create("toollibraryroot://Local/" + path));
  }
  // The first tool of the sample library with that type and diameter (mm).
  host::Ptr<host::Tool> tool(const std::string& type, double mm) const {
    auto q = library()->createQuery();
    q->criteria()->add("tool_type", host::ValueInput::createByString(type));
    q->criteria()->add("tool_diameter", host::ValueInput::createByReal(mm / 10.0));
    auto r = q->execute();
    if (r.empty()) throw std::runtime_error("no such sample tool");
    return r.front()->tool();
  }
  host::Ptr<host::OperationInput> input(const std::string& strategy, host::Ptr<host::Tool> t = nullptr) const {
    auto in = setup_->operations()->createInput(strategy);
    if (t) in->setTool(t);
    return in;
  }
  static void set(const host::Ptr<host::CAMParameters>& ps, const std::string& name, const std::string& expr) {
    auto p = ps->itemByName(name);
    if (!p) throw std::runtime_error("no parameter " + name);
    p->setExpression(expr);
  }
  static void selectPocket(const host::Ptr<host::CAMParameters>& ps, const std::string& name,
                           const host::Entities& faces) {
    auto v = host::cast<host::CadContours2dParameterValue>(ps->itemByName(name)->value());
    auto sel = v->getCurveSelections();
    sel->createNewPocketSelection()->setInputGeometry(faces);
    v->applyCurveSelections(sel);
  }
  void pump(int n) const {
    for (int i = 0; i < n; ++i) host::doEvents();
  }

  std::shared_ptr<sim::SimDocument> doc_;
};

}  // namespace camtest
