#include "core/shared/setup_context.h"

namespace kelvane::core {

host::Ptr<host::Setup> active_setup(const host::Ptr<host::CAM>& cam) {
  if (!cam) return nullptr;
  auto setups = cam->setups();
  if (!setups) return nullptr;
  for (size_t i = 0; i < setups->count(); ++i) {
    auto setup = setups->item(i);
    if (setup && setup->isActive()) return setup;
  }
  return nullptr;
}

namespace {

struct Frame {
  host::Point3D origin;
  host::Vector3D x_axis, y_axis, z_axis;
};

Frame setup_frame(const host::Ptr<host::Setup>& setup) {
  if (!setup) throw host::HostError("no setup");
  Frame f;
  setup->workCoordinateSystem().getAsCoordinateSystem(f.origin, f.x_axis, f.y_axis, f.z_axis);
  return f;
}

host::Matrix3D inverse_of(const Frame& f) {
  host::Matrix3D matrix = host::Matrix3D::create();
  matrix.setWithCoordinateSystem(f.origin, f.x_axis, f.y_axis, f.z_axis);
  host::Matrix3D inverse = matrix.copy();
  // A host frame is orthonormal, so the inverse always exists.
  inverse.invert();
  return inverse;
}

}  // namespace

host::Matrix3D model_to_setup_transform(const host::Ptr<host::Setup>& setup) { return inverse_of(setup_frame(setup)); }

host::Matrix3D vector_transform_of(const host::Matrix3D& pt_transform) {
  host::Matrix3D vectors = pt_transform.copy();
  vectors.setTranslation({0, 0, 0});
  return vectors;
}

std::optional<CamContext> active_setup_context(const host::Ptr<host::Application>& app) {
  if (!app) return std::nullopt;
  auto document = app->activeDocument();
  if (!document) return std::nullopt;
  auto products = document->products();
  auto cam = products ? host::cast<host::CAM>(products->itemByProductType("CAMProductType")) : nullptr;
  if (!cam) return std::nullopt;
  auto setup = active_setup(cam);
  if (!setup) return std::nullopt;
  const Frame frame = setup_frame(setup);
  const host::Matrix3D to_setup = inverse_of(frame);
  return CamContext{setup, frame.z_axis, to_setup, vector_transform_of(to_setup), cam, app};
}

std::optional<HoleCamContext> _get_cam_context() { return active_setup_context(host::Application::get()); }

double _get_body_bbox_max_z_wcs(const host::Ptr<host::BRepBody>& body, const host::Matrix3D& pt_transform) {
  if (!body) throw host::HostError("no body");
  auto box = body->boundingBox();
  if (!box) return -99999.0;
  const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
  double max_z = -99999.0;
  for (int corner = 0; corner < 8; ++corner) {
    host::Point3D p =
        host::Point3D::create(corner & 1 ? hi.x : lo.x, corner & 2 ? hi.y : lo.y, corner & 4 ? hi.z : lo.z);
    p.transformBy(pt_transform);
    if (p.z > max_z) max_z = p.z;
  }
  return max_z;
}

host::Vector3D setup_z_in_model(const host::Matrix3D& vec_transform) {
  host::Matrix3D to_model = vec_transform.copy();
  if (!to_model.invert()) return host::Vector3D::create(0, 0, 1);
  host::Vector3D z = host::Vector3D::create(0, 0, 1);
  z.transformBy(to_model);
  z.normalize();
  return z;
}

}  // namespace kelvane::core
