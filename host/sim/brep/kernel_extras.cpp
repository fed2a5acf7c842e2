#include "host/sim/brep/kernel_extras.h"

#include <dlfcn.h>

#include <functional>
#include <string>

#include "host/api/core.h"
#include "host/sim/work_pool.h"

namespace sim {

namespace {
struct Extras {
  int (*pointInFace)(const TopoDS_Face&, gp_Pnt&, gp_Pnt2d&) = nullptr;
  void (*meshFace)(const TopoDS_Face&, double) = nullptr;
  using ForEach = void (*)(int, const std::function<void(int)>&);
  void (*meshShape)(const TopoDS_Shape&, double, double, ForEach) = nullptr;
};

// Loaded once, by the first thread that needs it; kept for the life of the process.
const Extras& extras() {
  static const Extras loaded = [] {
    void* library = dlopen(KELVANE_SIM_EXTRAS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!library) throw host::HostError(std::string("the host's kernel library does not load: ") + dlerror());
    Extras e;
    e.pointInFace = reinterpret_cast<decltype(e.pointInFace)>(dlsym(library, "kelvane_kernel_point_in_face"));
    e.meshFace = reinterpret_cast<decltype(e.meshFace)>(dlsym(library, "kelvane_kernel_mesh_face"));
    e.meshShape = reinterpret_cast<decltype(e.meshShape)>(dlsym(library, "kelvane_kernel_mesh_shape"));
    if (!e.pointInFace || !e.meshFace || !e.meshShape)
      throw host::HostError("the host's kernel library lacks its calls");
    return e;
  }();
  return loaded;
}
}  // namespace

int booleanToolsPointInFace(const TopoDS_Face& face, gp_Pnt& point, gp_Pnt2d& uv) {
  return extras().pointInFace(face, point, uv);
}

void meshFace(const TopoDS_Face& face, double deflection) { extras().meshFace(face, deflection); }

namespace {
// The mesher's faces on the pool's urgent lane, the caller among the threads.
void facesOnThePool(int count, const std::function<void(int)>& each) {
  work::onThreads(static_cast<size_t>(count), work::threads(), [&](size_t i) { each(static_cast<int>(i)); });
}
}  // namespace

void meshShape(const TopoDS_Shape& shape, double deflection, double angle, bool parallel) {
  extras().meshShape(shape, deflection, angle, parallel ? &facesOnThePool : nullptr);
}

}  // namespace sim
