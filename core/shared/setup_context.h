// The active setup and the transforms through which every recogniser measures in setup coordinates.
#pragma once

#include <optional>

#include "host/api/brep.h"
#include "host/api/cam.h"

namespace kelvane::core {

// The active setup with its two work coordinate transforms, as every agent measures in it.
struct CamContext {
  host::Ptr<host::Setup> setup;
  host::Vector3D setup_z_axis;         // model coordinates
  host::Matrix3D modelToWcsTransform;  // model points -> setup points
  host::Matrix3D vectorTransform;      // model vectors -> setup vectors (no translation)
  host::Ptr<host::CAM> cam_product;
  host::Ptr<host::Application> app;
};
using HoleCamContext = CamContext;

// The first setup whose isActive is true in the CAM product of the active document; null when there is none.
host::Ptr<host::Setup> active_setup(const host::Ptr<host::CAM>& cam);

// Model to setup points: the inverse of the matrix built from the setup's origin and axes.
host::Matrix3D model_to_setup_transform(const host::Ptr<host::Setup>& setup);
// Model to setup vectors: the point transform without its translation.
host::Matrix3D vector_transform_of(const host::Matrix3D& pt_transform);
// The setup's Z axis in model coordinates, from the vector transform; the model's Z when it is singular.
host::Vector3D setup_z_in_model(const host::Matrix3D& vec_transform);

// The context of the active setup of the active document's CAM product; absent without an application, an
// active document, its products, a CAM product or an active setup.
std::optional<CamContext> active_setup_context(const host::Ptr<host::Application>& app);

// The active setup's context for the hole agents; absent as active_setup_context.
std::optional<HoleCamContext> _get_cam_context();

// The highest of the eight corners of the body's box in setup coordinates (cm); -99999.0 without a box.
double _get_body_bbox_max_z_wcs(const host::Ptr<host::BRepBody>& body, const host::Matrix3D& pt_transform);

}  // namespace kelvane::core
