#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/number_text.h"
#include "surface3d/freeform_mill/mill_module.h"

namespace kelvane::freeform {

// The module's own folder goes first on the search path so that its claims registry is the one of the
// `surfacing` package. No guard: without the registry this module fails to load.
FreeformMillModule::FreeformMillModule(host::ModuleInfo info) : FreeformMill(std::move(info)) {
  CURRENT_DIR = moduleInfo().dir;
  if (!CURRENT_DIR.empty()) {
    std::error_code ec;
    auto real = std::filesystem::canonical(CURRENT_DIR, ec);
    if (!ec) CURRENT_DIR = real.string();
  }
  auto& loader = host::loader();
  if (!CURRENT_DIR.empty() && !loader.hasPath(CURRENT_DIR)) loader.insertPath(0, CURRENT_DIR);
  claims = loader.loadedAs<Finish3dClaims>("surfacing.finish3d_claims");
  if (!claims) claims = loader.loadAs<Finish3dClaims>("finish3d_claims");
}

std::optional<CamContext> FreeformMillModule::_get_cam_context(const host::Ptr<host::Application>& app) const {
  try {
    if (!app) return std::nullopt;
    auto doc = app->activeDocument();
    if (!doc) return std::nullopt;
    auto products = doc->products();
    if (!products) return std::nullopt;
    host::Ptr<host::CAM> cam;
    for (size_t i = 0; i < products->count(); ++i) {
      auto product = products->item(i);
      if (product && product->objectType() == host::CAM::classType()) {
        cam = host::cast<host::CAM>(product);
        break;
      }
    }
    if (!cam) return std::nullopt;
    auto setups = cam->setups();
    if (!setups) return std::nullopt;
    SetupPtr setup;
    for (size_t i = 0; i < setups->count(); ++i) {
      auto candidate = setups->item(i);
      if (candidate && candidate->isActive()) {
        setup = candidate;
        break;
      }
    }
    if (!setup) return std::nullopt;
    CamContext ctx;
    ctx.cam = cam;
    ctx.setup = setup;
    ctx.wcs = setup->workCoordinateSystem();
    host::Point3D origin;
    host::Vector3D x_axis, y_axis, z_axis;
    ctx.wcs.getAsCoordinateSystem(origin, x_axis, y_axis, z_axis);
    host::Matrix3D frame = host::Matrix3D::create();
    frame.setWithCoordinateSystem(origin, x_axis, y_axis, z_axis);
    ctx.pt_transform = frame.copy();
    ctx.pt_transform.invert();
    ctx.vec_transform = ctx.pt_transform.copy();
    ctx.vec_transform.setCell(0, 3, 0.0);
    ctx.vec_transform.setCell(1, 3, 0.0);
    ctx.vec_transform.setCell(2, 3, 0.0);
    ctx.z_axis = host::Vector3D::create(0, 0, 1);
    return ctx;
  } catch (...) {
    // A CAM product, setup or work coordinate system the host cannot give (a HostError) is no active setup: the
    // callers then do nothing.
    return std::nullopt;
  }
}

void FreeformMillModule::use_context(const CamContext& ctx) {
  VEC_TRANSFORM = ctx.vec_transform;
  PT_TRANSFORM = ctx.pt_transform;
  STOCK_TOP_MM.reset();
  try {
    if (auto box = ctx.setup ? ctx.setup->stockBox() : nullptr) {
      const host::Point3D lo = box->minPoint(), hi = box->maxPoint();
      // Every corner: a stock box is square to the model, not necessarily to the setup.
      for (int i = 0; i < 8; ++i) {
        host::Point3D corner = host::Point3D::create(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
        corner.transformBy(ctx.pt_transform);
        STOCK_TOP_MM = std::max(STOCK_TOP_MM.value_or(corner.z * 10.0), corner.z * 10.0);
      }
    }
  } catch (const host::HostError&) {
    // A stock the host cannot give limits no tool's length: the host still checks it when it computes the cut.
    STOCK_TOP_MM.reset();
  }
}

std::vector<FaceOrToken> FreeformMillModule::claim_list(const Faces& faces) { return {faces.begin(), faces.end()}; }

Faces FreeformMillModule::faces_of(const std::vector<FaceOrToken>& items) {
  Faces out;
  out.reserve(items.size());
  for (const auto& item : items)
    if (const auto* face = std::get_if<FacePtr>(&item)) out.push_back(*face);
  return out;
}

std::vector<std::string> tokens_of(const Faces& faces) {
  std::vector<std::string> out;
  out.reserve(faces.size());
  for (const auto& face : faces)
    if (face) out.push_back(face->entityToken());
  return out;
}

std::set<std::string> token_set_of(const Faces& faces) {
  std::set<std::string> out;
  for (const auto& face : faces)
    if (face) out.insert(face->entityToken());
  return out;
}

std::string bottom_offset_text(double depth_limit) {
  // Two decimals, rounded toward the group: the bottom then lies below the group's lowest point by at most the
  // 0.3 mm allowance, never more.
  const double offset = std::floor((depth_limit + 0.3) * 100.0 + 1e-6) / 100.0;
  return "-" + kelvane::fixed_text(offset, 2) + " mm";
}

std::string mm_text(double value) { return kelvane::real_text(value) + " mm"; }

}  // namespace kelvane::freeform

KELVANE_MODULE(kelvane::freeform::FreeformMillModule)
