// The active setup as the rough agent sees it, the bodies of its models and the flat end mills it works with.
#include "core/pockets/pockets.h"
#include "core/pockets/tool_read.h"
#include "core/rough/rough.h"
#include "core/shared/setup_context.h"
#include "core/shared/tool_library.h"

namespace core::rough {

std::optional<CamContext> _rough_get_cam_context(const host::Ptr<host::Application>& app) {
  if (!app) return std::nullopt;
  auto document = app->activeDocument();
  if (!document) return std::nullopt;
  auto products = document->products();
  auto cam = products ? host::cast<host::CAM>(products->itemByProductType("CAMProductType")) : nullptr;
  if (!cam) return std::nullopt;
  auto setup = active_setup(cam);
  if (!setup) return std::nullopt;
  CamContext context;
  context.setup = setup;
  host::Point3D origin;
  host::Vector3D x_axis, y_axis;
  setup->workCoordinateSystem().getAsCoordinateSystem(origin, x_axis, y_axis, context.setup_z_axis);
  context.modelToWcsTransform = model_to_setup_transform(setup);
  context.vectorTransform = vector_transform_of(context.modelToWcsTransform);
  context.cam_product = cam;
  return context;
}

std::vector<host::Ptr<host::BRepBody>> _rough_get_all_bodies(const host::Ptr<host::ObjectCollection>& models) {
  return pockets::_through_get_all_bodies(models);
}

std::vector<host::Ptr<host::Tool>> _rough_get_all_flat_endmills(const host::Ptr<host::ToolLibrary>& toolLib) {
  return flat_end_mills(toolLib);
}

double _rough_get_tool_diameter_mm(const host::Ptr<host::Tool>& tool) {
  return pockets::read_tool_diameter(tool) * 10.0;
}

}  // namespace core::rough
