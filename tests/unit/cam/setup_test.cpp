// Setups: the work coordinate system of upright and flipped setups, as the add-in turns it into its point and
// vector transforms; stock; the active flag.
#include "cam_fixture.h"

namespace camtest {
namespace {

using Setups = CamFixture;

struct Transforms {
  host::Matrix3D point;   // model -> setup: the inverse of the WCS
  host::Matrix3D vector;  // the same without translation
};

Transforms transformsOf(const host::Setup& s) {
  Transforms t;
  t.point = s.workCoordinateSystem();
  EXPECT_TRUE(t.point.invert());
  t.vector = t.point.copy();
  t.vector.setCell(0, 3, 0.0);
  t.vector.setCell(1, 3, 0.0);
  t.vector.setCell(2, 3, 0.0);
  return t;
}

host::Ptr<host::Setup> makeSetup(const std::shared_ptr<sim::SimCAM>& cam, bool flipped, double offsetMm) {
  sim::SetupOptions o;
  o.modelBox = host::BoundingBox3D({0, 0, 0}, {10, 6, 2});
  o.flipped = flipped;
  o.stockOffsetMm = offsetMm;
  return sim::addSetup(cam, {}, o);
}

struct PointCase {
  host::Point3D model;
  host::Point3D setup;
};

TEST_F(Setups, FlippedSetupLooksUpFromBelowTheModel) {
  auto s = makeSetup(cam_, true, 0.0);
  host::Point3D origin;
  host::Vector3D x, y, z;
  s->workCoordinateSystem().getAsCoordinateSystem(origin, x, y, z);
  EXPECT_TRUE(origin.isEqualTo({5, 3, 0}));
  EXPECT_TRUE(z.isEqualTo({0, 0, -1}));
  EXPECT_TRUE(x.crossProduct(y).isEqualTo(z));

  Transforms t = transformsOf(*s);
  const PointCase points[] = {
      {{5, 3, 0}, {0, 0, 0}},     // the origin: centre of the stock face the setup sees on top
      {{5, 3, 2}, {0, 0, -2}},    // the model's top is the setup's bottom
      {{5, 3, -1}, {0, 0, 1}},    // below the model is above the setup's stock top
      {{10, 6, 2}, {5, -3, -2}},  // Y turns with Z
  };
  for (const auto& c : points) {
    host::Point3D p = c.model.copy();
    p.transformBy(t.point);
    EXPECT_TRUE(p.isEqualTo(c.setup, 1e-12)) << p.x << " " << p.y << " " << p.z;
  }
  const PointCase vectors[] = {{{0, 0, 1}, {0, 0, -1}}, {{1, 0, 0}, {1, 0, 0}}, {{0, 1, 0}, {0, -1, 0}}};
  for (const auto& c : vectors) {
    host::Vector3D v{c.model.x, c.model.y, c.model.z};
    v.transformBy(t.vector);
    EXPECT_TRUE(v.isEqualTo({c.setup.x, c.setup.y, c.setup.z}, 1e-12));
    // The point transform moves vectors the same way: translation never applies to them.
    host::Vector3D w{c.model.x, c.model.y, c.model.z};
    w.transformBy(t.point);
    EXPECT_TRUE(w.isEqualTo(v, 1e-12));
  }
}

TEST_F(Setups, UprightSetupHasItsOriginAtTheStockTop) {
  auto s = makeSetup(cam_, false, 5.0);
  host::Point3D origin;
  host::Vector3D x, y, z;
  s->workCoordinateSystem().getAsCoordinateSystem(origin, x, y, z);
  EXPECT_TRUE(origin.isEqualTo({5, 3, 2.5}));
  EXPECT_TRUE(z.isEqualTo({0, 0, 1}));
  auto stock = s->stockBox();
  EXPECT_TRUE(stock->minPoint().isEqualTo({-0.5, -0.5, -0.5}));
  EXPECT_TRUE(stock->maxPoint().isEqualTo({10.5, 6.5, 2.5}));
  // The box is a copy: changing it changes nothing in the setup.
  stock->setMaxPoint({0, 0, 0});
  EXPECT_TRUE(s->stockBox()->maxPoint().isEqualTo({10.5, 6.5, 2.5}));
  Transforms t = transformsOf(*s);
  host::Point3D top{5, 3, 2};
  top.transformBy(t.point);
  EXPECT_TRUE(top.isEqualTo({0, 0, -0.5}, 1e-12));
  auto flip = s->parameters()->itemByName("wcs_orientation_flipZ");
  ASSERT_TRUE(flip);
  EXPECT_FALSE(host::cast<host::BooleanParameterValue>(flip->value())->value());
}

TEST_F(Setups, OneSetupIsActiveAtATimeAndNamesFindThem) {
  auto second = makeSetup(cam_, false, 0.0);
  EXPECT_FALSE(setup_->isActive());
  EXPECT_TRUE(second->isActive());
  setup_->activate();
  EXPECT_TRUE(setup_->isActive());
  EXPECT_FALSE(second->isActive());
  auto setups = cam_->setups();
  EXPECT_EQ(setups->count(), 2u);
  EXPECT_EQ(setups->item(0), setup_);
  EXPECT_EQ(setups->itemByName("Setup2"), second);
  EXPECT_FALSE(setups->itemByName("Setup3"));
  EXPECT_FALSE(setups->item(2));
}

TEST_F(Setups, TheDocumentOffersTheCamProductByType) {
  auto p = doc_->products()->itemByProductType("CAMProductType");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->objectType(), host::CAM::classType());
  EXPECT_EQ(sim::camOf(doc_), cam_);  // made once per document
  EXPECT_TRUE(host::cast<host::CAM>(p));
}

}  // namespace
}  // namespace camtest
