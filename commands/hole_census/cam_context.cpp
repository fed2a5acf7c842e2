// The active setup of the open document, with its work coordinate system as a transform from model
// coordinates and its Z axis.
#include "commands/hole_census/hole_census_module.h"

namespace kelvane::hole_census {

CamContextResult get_cam_context(const host::Ptr<host::Application>& app) {
  if (!app) throw host::HostError("the host gave no application");
  // Left unchecked because the analysis tests it for null before showing its failure message.
  auto ui = app->userInterface();
  auto doc = app->activeDocument();
  if (!doc) return {std::nullopt, "Please open a model file."};
  auto products = doc->products();
  if (!products) throw host::HostError("the document gave no products");
  auto cam = host::cast<host::CAM>(products->itemByProductType("CAMProductType"));
  if (!cam) return {std::nullopt, "CAM Product not accessible."};

  // The first active setup wins and null entries are skipped; with none active this stays null and
  // becomes the user's message below.
  host::Ptr<host::Setup> setup;
  if (auto setups = cam->setups()) {
    for (size_t i = 0; i < setups->count(); ++i) {
      auto candidate = setups->item(i);
      if (candidate && candidate->isActive()) {
        setup = candidate;
        break;
      }
    }
  } else {
    throw host::HostError("the CAM product gave no setups");
  }
  if (!setup) return {std::nullopt, "Please activate a CAM Setup."};

  host::Point3D origin;
  host::Vector3D x_axis, y_axis, z_axis;
  setup->workCoordinateSystem().getAsCoordinateSystem(origin, x_axis, y_axis, z_axis);
  auto wcs = host::Matrix3D::create();
  wcs.setWithCoordinateSystem(origin, x_axis, y_axis, z_axis);
  // The matrix built from the origin and axes maps setup coordinates to model ones, so its inverse
  // is what brings model points into the setup. With the origin at model z 5 and unrotated axes, a
  // rim centre at z 7 gets height 2.
  auto model_to_wcs = wcs.copy();
  model_to_wcs.invert();

  auto models = setup->models();
  if (!models) throw host::HostError("the setup gave no models");
  if (models->count() == 0) return {std::nullopt, "No models found in the active setup."};

  return {CamContext{app, ui, doc, cam, setup, z_axis, model_to_wcs}, std::nullopt};
}

}  // namespace kelvane::hole_census
