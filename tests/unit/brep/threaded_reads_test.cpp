// Any thread may read any entity of a settled body: every cache an entity fills on first ask is filled once,
// whichever thread asks first, and read by all. Several threads walk every entity of one body at once, each
// asking first what another asks at the same moment, and must read what one thread reads of the same part alone,
// bit for bit.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/api/brep.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/speed_settings.h"
#include "tests/support/part_builder.h"
#include "tests/support/step_read.h"
#include "tests/support/testdata.h"

namespace {

using host::Ptr;

// Exact: two reads agree only when every bit does.
std::string bits(double v) {
  char out[40];
  std::snprintf(out, sizeof out, "%a", v);
  return out;
}
std::string bits(const host::Point3D& p) { return bits(p.x) + "," + bits(p.y) + "," + bits(p.z); }
std::string bits(const host::Vector3D& v) { return bits(v.x) + "," + bits(v.y) + "," + bits(v.z); }
std::string bits(const Ptr<host::BoundingBox3D>& b) {
  return b ? bits(b->minPoint()) + "/" + bits(b->maxPoint()) : std::string("none");
}

// A token without its body's prefix: the reference is another body.
std::string local(const std::string& token) { return token.substr(token.find('.') + 1); }
template <class T>
std::string tokens(const std::vector<Ptr<T>>& list) {
  std::string out;
  for (const auto& e : list) out += " " + (e ? local(e->entityToken()) : std::string("-"));
  return out;
}

// What the call gives, or the failure it throws.
std::string either(const std::function<std::string()>& read) {
  try {
    return read();
  } catch (const host::HostError& e) {
    return std::string("fails: ") + e.what();
  }
}

std::string readFace(const host::BRepFace& f) {
  std::ostringstream row;
  row << local(f.entityToken()) << " type " << static_cast<int>(f.geometry()->surfaceType());
  row << " area " << either([&] { return bits(f.area()); });
  row << " centroid " << either([&] { return bits(f.centroid()); });
  row << " box " << either([&] { return bits(f.boundingBox()); });
  const std::string point = either([&] {
    const host::Point3D p = f.pointOnFace();
    host::Vector3D n;
    host::Point2D uv;
    const auto ev = f.evaluator();
    const bool normal = ev->getNormalAtPoint(p, n), param = ev->getParameterAtPoint(p, uv);
    return bits(p) + " on " + std::to_string(f.isPointOnFace(p)) + " normal " + (normal ? bits(n) : "-") + " uv " +
           (param ? bits(uv.x) + "," + bits(uv.y) : "-");
  });
  row << " point " << point;
  const auto ev = f.evaluator();
  const host::BoundingBox2D range = ev->parametricRange();
  const host::Point2D mid{0.5 * (range.minPoint().x + range.maxPoint().x),
                          0.5 * (range.minPoint().y + range.maxPoint().y)};
  host::Point3D at;
  row << " range " << bits(range.minPoint().x) << "," << bits(range.maxPoint().y) << " mid "
      << (ev->getPointAtParameter(mid, at) ? bits(at) : "-") << " inside " << ev->isParameterOnFace(mid);
  for (const auto& l : f.loops()) {
    row << " loop" << (l->isOuter() ? "+" : "") << " " << bits(l->boundingBox());
    for (const auto& c : l->coEdges())
      row << " " << local(c->edge()->entityToken()) << (c->isOpposedToEdge() ? "-" : "+");
  }
  row << " edges" << tokens(f.edges()) << " vertices" << tokens(f.vertices());
  row << " tangent" << tokens(f.tangentiallyConnectedFaces());
  return row.str();
}

std::string readEdge(const host::BRepEdge& e) {
  std::ostringstream row;
  row << local(e.entityToken()) << " curve " << static_cast<int>(e.geometry()->curveType());
  row << " length " << either([&] { return bits(e.length()); });
  row << " box " << bits(e.boundingBox()) << " mid " << bits(e.pointOnEdge());
  host::Point3D s, t;
  row << " ends " << (e.evaluator()->getEndPoints(s, t) ? bits(s) + ";" + bits(t) : "-");
  row << " from" << tokens(std::vector<Ptr<host::BRepVertex>>{e.startVertex(), e.endVertex()});
  row << " faces" << tokens(e.faces()) << " co-edges";
  for (const auto& c : e.coEdges()) {
    const auto partner = c->partner();
    row << " " << local(c->face()->entityToken()) << (c->isOpposedToEdge() ? "-" : "+")
        << (partner ? local(partner->face()->entityToken()) : "");
  }
  return row.str();
}

std::string readVertex(const host::BRepVertex& v) {
  return local(v.entityToken()) + " " + bits(v.geometry()) + " edges" + tokens(v.edges()) + " faces" +
         tokens(v.faces());
}

// One row per entity, by the entity's place in the body; the walk starts at entity `start` of each list and goes
// round, the rows land in their places whatever the order.
std::vector<std::string> readBody(const host::BRepBody& body, double start) {
  std::vector<std::string> rows;
  auto walk = [&](size_t n, const std::function<std::string(size_t)>& read) {
    const size_t base = rows.size(), first = static_cast<size_t>(start * static_cast<double>(n));
    rows.resize(base + n);
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (first + k) % n;
      rows[base + i] = read(i);
    }
  };
  rows.push_back("body box " + bits(body.boundingBox()) + " area " + bits(body.area()) + " volume " +
                 bits(body.volume()));
  walk(body.faces().size(), [&](size_t i) { return readFace(*body.faces()[i]); });
  walk(body.edges().size(), [&](size_t i) { return readEdge(*body.edges()[i]); });
  walk(body.vertices().size(), [&](size_t i) { return readVertex(*body.vertices()[i]); });
  // Rays down through a grid over the body's box, and the distances between neighbouring edges.
  const auto box = body.boundingBox();
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  walk(25, [&](size_t i) {
    const host::Point3D from{lo.x + (hi.x - lo.x) * (0.1 + 0.2 * static_cast<double>(i % 5)),
                             lo.y + (hi.y - lo.y) * (0.1 + 0.2 * static_cast<double>(i / 5)), hi.z + 1};
    std::vector<host::Point3D> points;
    const auto hits =
        body.findBRepUsingRay(from, {0, 0, -1}, host::BRepEntityTypes::BRepFaceEntityType, -1.0, true, &points);
    std::string row = "ray " + std::to_string(i);
    for (size_t h = 0; h < points.size(); ++h)
      row +=
          " " + local(std::dynamic_pointer_cast<host::BRepFace>(hits->item(h))->entityToken()) + "@" + bits(points[h]);
    return row;
  });
  const auto& edges = body.edges();
  walk(std::min<size_t>(edges.size(), 40), [&](size_t i) {
    return either([&] {
      const auto d = host::measureManager()->measureMinimumDistance(edges[i], edges[(i + 7) % edges.size()]);
      return "distance " + std::to_string(i) + " " + bits(d->value());
    });
  });
  return rows;
}

// Reads `body` on several threads at once, pairs of them walking from the same entity (so that both ask for the
// same cache at the same moment) and the pairs from different ones, and compares each with `reference`.
void expectSameOnThreads(const Ptr<host::BRepBody>& body, const std::vector<std::string>& reference) {
  constexpr int kThreads = 6;
  std::vector<std::vector<std::string>> read(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] { read[t] = readBody(*body, static_cast<double>(t / 2) / (kThreads / 2)); });
  for (auto& t : threads) t.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(read[t].size(), reference.size()) << "thread " << t;
    for (size_t i = 0; i < reference.size(); ++i) EXPECT_EQ(read[t][i], reference[i]) << "thread " << t;
  }
}

Ptr<sim::SimBody> simBody(const Ptr<host::BRepBody>& b) { return std::static_pointer_cast<sim::SimBody>(b); }

// A plate with every kind of feature (its top face classified loop by loop), filleted edges and a B-spline dome,
// built anew for each body so that no two share a shape.
Ptr<sim::SimBody> madeBody(const Ptr<sim::SimDesign>& design) {
  support::PartBuilder b;
  b.roundedPlate(120, 90, 20, 6);
  support::addFeatureGrid(b);
  b.splineDome(100, 75, 20, 6, 12, 8);
  return simBody(design->addBody(b.shape(), "plate"));
}

TEST(ThreadedReads, EveryEntityOfASettledBodyReadsTheSameOnEveryThread) {
  sim::SpeedScope speed(sim::SpeedSettings::fast());
  sim::installSimMeasureManager();
  auto alone = sim::SimDesign::create("alone");
  const auto one = madeBody(alone);
  ASSERT_TRUE(sim::SimBody::settle({one}));
  const std::vector<std::string> reference = readBody(*one, 0);
  ASSERT_GT(reference.size(), 300u);

  auto shared = sim::SimDesign::create("shared");
  const auto body = madeBody(shared);
  ASSERT_TRUE(sim::SimBody::settle({body}));
  expectSameOnThreads(body, reference);
}

// A real part read from STEP: freeform faces, settled by its read.
TEST(ThreadedReads, EveryEntityOfARealPartReadsTheSameOnEveryThread) {
  sim::SpeedScope speed(sim::SpeedSettings::fast());
  sim::installSimMeasureManager();
  const std::string path = kelvane_test::sample_part("sample_mould.step");
  const auto alone = support::read_step(path);
  const auto one = alone->rootComponent()->bRepBodies().at(0);
  ASSERT_EQ(simBody(one)->shapeState(), sim::SimBody::ShapeState::Settled);
  const std::vector<std::string> reference = readBody(*one, 0);

  const auto shared = support::read_step(path);
  expectSameOnThreads(shared->rootComponent()->bRepBodies().at(0), reference);
}

}  // namespace
