// A raw OpenCASCADE read-and-transfer of one STEP file in a process of its own, linked to the reader's
// libraries alone: what `kelvane-sim run` is compared with as a whole command (process start included).
// Usage: raw_step_read [FILE]   (default: the sample plate)
#include <cstdio>

#include <IFSelect_ReturnStatus.hxx>
#include <STEPControl_Reader.hxx>
#include <TopoDS_Shape.hxx>

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : KELVANE_SAMPLE_PART;
  STEPControl_Reader reader;
  if (reader.ReadFile(path) != IFSelect_RetDone) {
    std::fprintf(stderr, "cannot read %s\n", path);
    return 1;
  }
  reader.TransferRoots();
  const TopoDS_Shape shape = reader.OneShape();
  return shape.IsNull() ? 1 : 0;
}
