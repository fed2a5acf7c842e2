#include "samples/generator/sample_plate.h"

#include "host/sim/brep/brep_document.h"
#include "tests/support/part_builder.h"

namespace samples {

namespace {
using support::edges::atHeight;
using support::edges::both;

constexpr double kTop = 25;  // plate thickness, mm

// Modelled tap-drill holes: the smallest diameter falls in the metric thread table's row for each size.
struct TappedHole {
  double diameter, x, y, depth;  // depth 0 = through
};
constexpr TappedHole kTapped[] = {
    {4.234, 30, 62, 12},  // M5x0.8
    {5.035, 45, 62, 0},   // M6x1.0
    {6.035, 60, 62, 14},  // M7x1.0
    {6.830, 75, 62, 0},   // M8x1.25
    {8.526, 92, 62, 16},  // M10x1.5
};
}  // namespace

TopoDS_Shape samplePlate() {
  support::PartBuilder b;
  // 200 x 140 mm plate, R10 outline, its top edge rounded all round: the 3D blend.
  b.roundedPlate(200, 140, kTop, 10).fillet(3, atHeight(kTop));

  // Closed pocket with corner radii and an island standing to the top.
  b.pocket({.x = 45, .y = 105, .width = 60, .length = 40, .depth = 10, .cornerRadius = 6});
  b.block(45, 105, 20, 14, kTop - 10.5, kTop, 3);
  // Open pocket running out through the left side.
  b.pocket(
      {.x = 20, .y = 35, .width = 30, .length = 24, .depth = 8, .cornerRadius = 5, .openSide = support::Side::XMin});
  // Through window.
  b.pocket({.x = 110, .y = 105, .width = 30, .length = 22, .cornerRadius = 5, .through = true});
  // Pocket with a filleted floor: its walls run into the floor by R3.
  b.pocket({.x = 162, .y = 105, .width = 40, .length = 30, .depth = 9, .cornerRadius = 6});
  b.fillet(3, both(atHeight(kTop - 9), support::edges::within({142, 90, kTop - 9}, {182, 120, kTop - 9})));

  // Plain through holes and blind holes.
  b.hole({.x = 130, .y = 20, .diameter = 6.6});
  b.hole({.x = 145, .y = 20, .diameter = 6.6});
  b.hole({.x = 160, .y = 20, .diameter = 5.0, .depth = 10, .pointAngle = 118});
  b.hole({.x = 175, .y = 20, .diameter = 8.0, .depth = 12, .pointAngle = 118});
  b.hole({.x = 188, .y = 35, .diameter = 10.0, .depth = 8});
  // Tap-drill holes M5 to M10, the larger ones with chamfered mouths.
  for (const auto& t : kTapped)
    b.hole({.x = t.x,
            .y = t.y,
            .diameter = t.diameter,
            .depth = t.depth,
            .pointAngle = t.depth > 0 ? 118.0 : 0.0,
            .mouthChamfer = t.diameter > 6.5 ? 0.5 : 0.0});
  // Counterbore for an M6 cap screw, and a bore of 24 mm with a chamfered mouth.
  b.counterbore({.x = 130, .y = 55, .diameter = 6.6, .boreDiameter = 11, .boreDepth = 6.4});
  b.hole({.x = 165, .y = 60, .diameter = 24, .mouthChamfer = 1.0});
  return b.shape();
}

void writeSamplePlate(const std::string& path) { sim::writeStep(samplePlate(), path, "Kelvane sample plate"); }

}  // namespace samples
