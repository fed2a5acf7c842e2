// The active setup of a CAM product and the transforms from model space into its coordinates.
#pragma once

#include "host/api/cam.h"

namespace core::pockets {

struct SetupFrame {
  host::Vector3D z_axis;        // the setup's Z in model space
  host::Matrix3D to_setup;      // points
  host::Matrix3D vec_to_setup;  // vectors: the same without translation
};

// The first setup whose isActive is true; null when none is.
host::Ptr<host::Setup> first_active_setup(const host::Ptr<host::CAM>& cam);
SetupFrame setup_frame(const host::Ptr<host::Setup>& setup);

}  // namespace core::pockets
