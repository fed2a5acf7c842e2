// The library behind host/sim/brep/kernel_extras.h: the kernel calls themselves, exported by plain names for dlsym.
// Kernel failures pass through to the caller as they are.
#include <BOPTools_AlgoTools3D.hxx>
#include <BRepMesh_Context.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRepMesh_MeshAlgoFactory.hxx>
#include <IMeshData_Face.hxx>
#include <IMeshData_Model.hxx>
#include <IMeshTools_MeshAlgo.hxx>
#include <IMeshTools_ModelAlgo.hxx>
#include <IntTools_Context.hxx>
#include <Standard_ErrorHandler.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <gp_Pnt.hxx>
#include <gp_Pnt2d.hxx>

#include <functional>

namespace {

using ForEach = void (*)(int count, const std::function<void(int)>& each);

// The mesher's face stage with its loop handed to the caller: each face meshed by the algorithm for its surface, as
// the kernel's own stage does, on whatever threads `for_each_` runs them (the faces go side by side there too, on
// the kernel's workers: the model and its allocator are made for it). The same mesh on any number of threads.
class FacesOnCallersThreads final : public IMeshTools_ModelAlgo {
 public:
  // Watson's triangulation, as the context below.
  explicit FacesOnCallersThreads(ForEach forEach) : factory_(new BRepMesh_MeshAlgoFactory()), for_each_(forEach) {}

 protected:
  Standard_Boolean performInternal(const Handle(IMeshData_Model) & model, const IMeshTools_Parameters& parameters,
                                   const Message_ProgressRange&) override {
    if (model.IsNull()) return Standard_False;
    for_each_(model->FacesNb(), [&](int i) { meshFace(model->GetFace(i), parameters); });
    return Standard_True;
  }

 private:
  void meshFace(const IMeshData::IFaceHandle& face, const IMeshTools_Parameters& parameters) const {
    if (face->IsSet(IMeshData_Failure) || face->IsSet(IMeshData_Reused)) return;
    try {
      OCC_CATCH_SIGNALS
      Handle(IMeshTools_MeshAlgo) algo = factory_->GetAlgo(face->GetSurface()->GetType(), parameters);
      if (algo.IsNull()) {
        face->SetStatus(IMeshData_Failure);
        return;
      }
      algo->Perform(face, parameters, Message_ProgressRange());
    } catch (const Standard_Failure&) {
      // As the kernel's own stage: the face is marked failed, and the mesher reports it.
      face->SetStatus(IMeshData_Failure);
    }
  }

  Handle(IMeshTools_MeshAlgoFactory) factory_;
  ForEach for_each_;
};

}  // namespace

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
                                                                                 ForEach forEach) {
  // The kernel's own stages run on this thread (its parallel loops would take the threading library's workers,
  // beside the host's pool); the faces, nearly all of the work, on the caller's `forEach` when it gives one.
  BRepMesh_IncrementalMesh mesher;
  mesher.SetShape(shape);
  IMeshTools_Parameters& parameters = mesher.ChangeParameters();
  parameters.Deflection = deflection;
  parameters.Angle = angle;
  parameters.Relative = false;
  parameters.InParallel = false;
  Handle(BRepMesh_Context) context = new BRepMesh_Context(IMeshTools_MeshAlgoType_Watson);
  if (forEach) context->SetFaceDiscret(new FacesOnCallersThreads(forEach));
  mesher.Perform(context);
}
