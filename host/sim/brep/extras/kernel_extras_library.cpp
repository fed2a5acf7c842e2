// The library behind host/sim/brep/kernel_extras.h: the kernel calls themselves, exported by plain names for dlsym.
// Kernel failures pass through to the caller as they are.
#include <tbb/global_control.h>
#include <BOPTools_AlgoTools3D.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <IntTools_Context.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>

extern "C" __attribute__((visibility("default"))) int kelvane_kernel_point_in_face(const TopoDS_Face& face,
                                                                                   gp_Pnt& point, gp_Pnt2d& uv) {
  Handle(IntTools_Context) context = new IntTools_Context();
  return BOPTools_AlgoTools3D::PointInFace(face, point, uv, context);
}

extern "C" __attribute__((visibility("default"))) void kelvane_kernel_mesh_face(const TopoDS_Face& face,
                                                                                double deflection) {
  BRepMesh_IncrementalMesh(face, deflection, false, 0.5, false);
}

extern "C" __attribute__((visibility("default"))) void kelvane_kernel_mesh_shape(const TopoDS_Shape& shape,
                                                                                 double deflection, double angle,
                                                                                 bool parallel) {
  // The mesher's parallel loops run on the threading library's own workers, beside the host's pool (a worker per
  // processor but one): two of them at most, so that the process never runs more threads than its processors
  // and two. The same mesh on any number of threads.
  static tbb::global_control beside(tbb::global_control::max_allowed_parallelism, 3);
  BRepMesh_IncrementalMesh(shape, deflection, false, angle, parallel);
}
