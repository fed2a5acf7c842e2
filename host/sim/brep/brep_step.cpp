// STEP files in and out. The host keeps centimetres; files carry their own length unit.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <unordered_map>
#include <vector>

#include <APIHeaderSection_MakeHeader.hxx>
#include <BRepBndLib.hxx>
#include <BRepBuilderAPI_Transform.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_Printer.hxx>
#include <OSD.hxx>
#include <OSD_Signal.hxx>
#include <STEPControl_Reader.hxx>
#include <STEPControl_Writer.hxx>
#include <Standard_ErrorHandler.hxx>
#include <StepBasic_Product.hxx>
#include <StepData_StepModel.hxx>
#include <StepRepr_RepresentationItem.hxx>
#include <StepShape_Face.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include "common/text_file.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/brep/brep_entities.h"
#include "host/sim/brep/step_scan.h"
#include "host/sim/speed_settings.h"
#include "host/sim/work_pool.h"

namespace sim {

namespace {

// The STEP exchange header starts every STEP file, after optional white space.
bool looksLikeStep(std::istream& in) {
  std::string head(64, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<size_t>(in.gcount()));
  size_t i = head.find_first_not_of(" \t\r\n");
  if (i == std::string::npos) return false;
  if (head.compare(i, 3, "\xEF\xBB\xBF") == 0) i += 3;
  return head.compare(i, 12, "ISO-10303-21") == 0;
}

std::string baseName(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The exchange kernel reports its statistics on standard output; the host's output is its own.
void quietKernel() {
  static const bool done = [] {
    for (Message_SequenceOfPrinters::Iterator it(Message::DefaultMessenger()->Printers()); it.More(); it.Next())
      it.Value()->SetTraceLevel(Message_Fail);
    return true;
  }();
  (void)done;
}

// Shells and faces of the file that belong to no solid: a body holds solids only, so these are left out, and
// the user is told.
std::vector<std::string> outsideSolids(const TopoDS_Shape& shape) {
  int open = 0, closed = 0, openFaces = 0, closedFaces = 0, looseFaces = 0;
  for (TopExp_Explorer ex(shape, TopAbs_SHELL, TopAbs_SOLID); ex.More(); ex.Next()) {
    int faces = 0;
    for (TopExp_Explorer f(ex.Current(), TopAbs_FACE); f.More(); f.Next()) ++faces;
    if (BRep_Tool::IsClosed(ex.Current())) {
      ++closed;
      closedFaces += faces;
    } else {
      ++open;
      openFaces += faces;
    }
  }
  for (TopExp_Explorer ex(shape, TopAbs_FACE, TopAbs_SHELL); ex.More(); ex.Next()) ++looseFaces;
  auto count = [](int n, const char* one) { return std::to_string(n) + " " + one + (n == 1 ? "" : "s"); };
  std::vector<std::string> lines;
  if (open > 0) lines.push_back(count(open, "open shell") + " of " + count(openFaces, "face") + " outside every solid");
  if (closed > 0)
    lines.push_back(count(closed, "closed shell") + " of " + count(closedFaces, "face") + " outside every solid");
  if (looseFaces > 0) lines.push_back(count(looseFaces, "face") + " outside every shell");
  return lines;
}

// The reader's model of a large file takes tens of milliseconds to take down and holds nothing the design keeps
// (the shapes it refers to are the design's own references): it is taken down on the pool's ahead lane while the
// bodies are measured, set up and run. The next STEP read or write waits for it (or takes it down itself when no
// worker has begun), and so does the end of the process.
class ReaderTeardown {
 public:
  ReaderTeardown() = default;
  ReaderTeardown(const ReaderTeardown&) = delete;
  ReaderTeardown& operator=(const ReaderTeardown&) = delete;
  ~ReaderTeardown() { wait(); }

  void wait() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (task_) task_->runOrWait();
    task_.reset();
  }

  void hand(std::unique_ptr<STEPControl_Reader>& reader) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (task_) task_->runOrWait();
    task_.reset();
    // On one processor nothing would take it down before the next read: it goes now, with the memory it holds.
    if (work::workers() > 0) {
      std::shared_ptr<STEPControl_Reader> held(std::move(reader));
      task_ = group_.run(work::Lane::Ahead, [held]() mutable { held.reset(); });
    }
    reader.reset();
  }

 private:
  std::mutex mutex_;
  work::Group group_;
  std::optional<work::Task> task_;
};

// Made on first use, after the kernel's own statics: taken down before them at the process's end.
ReaderTeardown& readerTeardown() {
  static ReaderTeardown teardown;
  return teardown;
}

// While a read runs, the kernel's handlers take the faults a file can provoke in its reader (an access through
// the null object a reference of the wrong kind leaves): on the reading thread they end at the read's
// OCC_CATCH_SIGNALS as a Standard_Failure. The kernel sets handlers for more signals than these (an interrupt
// among them, which it would only note): those keep the process's own. The last read to end puts the faults'
// handlers back as they were.
class KernelFaultsCaught {
 public:
  KernelFaultsCaught() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (users_++ > 0) return;
    std::array<struct sigaction, NSIG> before{};
    for (int s = 1; s < NSIG; ++s) ::sigaction(s, nullptr, &before[static_cast<size_t>(s)]);
    OSD::SetSignal(OSD_SignalMode_Set, false);
    for (int s = 1; s < NSIG; ++s) {
      if (isFault(s))
        saved_[static_cast<size_t>(s)] = before[static_cast<size_t>(s)];
      else
        ::sigaction(s, &before[static_cast<size_t>(s)], nullptr);
    }
  }
  ~KernelFaultsCaught() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (--users_ > 0) return;
    for (int s : kFaults) ::sigaction(s, &saved_[static_cast<size_t>(s)], nullptr);
  }
  KernelFaultsCaught(const KernelFaultsCaught&) = delete;
  KernelFaultsCaught& operator=(const KernelFaultsCaught&) = delete;

 private:
  static constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};
  static bool isFault(int s) {
    for (int f : kFaults)
      if (f == s) return true;
    return false;
  }
  static inline std::mutex mutex_;
  static inline int users_ = 0;
  static inline std::array<struct sigaction, NSIG> saved_{};
};

std::string oneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Why a part of this box (centimetres, before `scale`) is no part to machine, or nothing: past these bounds the
// toolpaths' rings and the reach rays grow without end.
std::optional<std::string> outOfBounds(const TopoDS_Shape& shape, double scale) {
  Bnd_Box box;
  BRepBndLib::Add(shape, box, false);
  if (box.IsVoid()) return std::nullopt;
  char text[160];
  if (box.IsOpenXmin() || box.IsOpenXmax() || box.IsOpenYmin() || box.IsOpenYmax() || box.IsOpenZmin() ||
      box.IsOpenZmax())
    return "the part has no bounds";
  double x0, y0, z0, x1, y1, z1;
  box.Get(x0, y0, z0, x1, y1, z1);
  double farthest = 0;
  for (double v : {x0, y0, z0, x1, y1, z1}) farthest = std::max(farthest, std::abs(v) * 10.0 * scale);
  const double across = std::hypot(x1 - x0, y1 - y0, z1 - z0) * 10.0 * scale;
  if (!std::isfinite(farthest) || farthest > kMaxPartCoordinateMm) {
    if (std::isfinite(farthest))
      std::snprintf(text, sizeof text, "a point of the part lies %g mm from the origin, beyond %g mm", farthest,
                    kMaxPartCoordinateMm);
    else
      std::snprintf(text, sizeof text, "a point of the part lies beyond %g mm from the origin", kMaxPartCoordinateMm);
    return std::string(text);
  }
  if (!std::isfinite(across) || across > kMaxPartDiagonalMm) {
    std::snprintf(text, sizeof text, "the part is %g mm across its box's diagonal, beyond %g mm", across,
                  kMaxPartDiagonalMm);
    return std::string(text);
  }
  return std::nullopt;
}

}  // namespace

host::Ptr<SimDesign> readStepDesign(const std::string& path, const StepReadOptions& options) {
  if (!(options.scale > 0)) throw StepImportError("the scale must be a positive number");
  // Only a regular file is read: a FIFO or a device in the part's place would hang the reader or never end.
  kelvane::FileError openError;
  const int fd = kelvane::open_regular_file(path, openError);
  if (fd < 0) throw StepImportError("cannot open STEP file: " + path + " (" + openError.text + ")");
  const std::unique_ptr<int, void (*)(int*)> closer(new int(fd), [](int* f) {
    ::close(*f);
    delete f;
  });
  {
    std::string head(64, '\0');
    const ssize_t n = ::read(fd, head.data(), head.size());
    head.resize(n > 0 ? static_cast<size_t>(n) : 0);
    std::istringstream in(head);
    if (!looksLikeStep(in)) throw StepImportError("not a STEP file: " + path);
  }
  if (auto problem = stepFileProblem(fd)) throw StepImportError("cannot read STEP file: " + path + ": " + *problem);
  // The kernel opens the file by name: it is given the file already opened, never what the name may have
  // become since.
  const std::string opened = "/proc/self/fd/" + std::to_string(fd);
  const std::string readPath = ::access(opened.c_str(), R_OK) == 0 ? opened : path;
  quietKernel();
  readerTeardown().wait();
  auto held = std::make_unique<STEPControl_Reader>();
  STEPControl_Reader& reader = *held;
  TopoDS_Shape shape;
  std::unordered_map<const TopoDS_TShape*, std::string> names;
  bool faulted = false;
  std::string message;
  try {
    const KernelFaultsCaught faults;
    OCC_CATCH_SIGNALS
    if (reader.ReadFile(readPath.c_str()) != IFSelect_RetDone) throw StepImportError("cannot read STEP file: " + path);
    // Whatever unit the file was written in, shapes arrive in centimetres (the unit is given in millimetres).
    reader.SetSystemLengthUnit(10.0);
    reader.TransferRoots();
    shape = reader.OneShape();
    Handle(XSControl_TransferReader) tr = reader.WS()->TransferReader();
    Handle(Transfer_TransientProcess) tp = tr->TransientProcess();
    Handle(Interface_InterfaceModel) model = reader.Model();
    for (int i = 1; i <= model->NbEntities(); ++i) {
      Handle(StepShape_Face) face = Handle(StepShape_Face)::DownCast(model->Value(i));
      if (face.IsNull() || face->Name().IsNull() || face->Name()->Length() == 0) continue;
      // The transfer may have healed one file face into several faces: each keeps the file's name.
      TopoDS_Shape s = TransferBRep::ShapeResult(tp, face);
      for (TopExp_Explorer ex(s, TopAbs_FACE); ex.More(); ex.Next())
        names[ex.Current().TShape().get()] = face->Name()->ToCString();
    }
  } catch (const OSD_Signal& e) {
    faulted = true;
    message = e.GetMessageString();
  } catch (const Standard_Failure& e) {
    throw StepImportError(oneLine("cannot read STEP file: " + path + ": " + e.GetMessageString()));
  }
  if (faulted) {
    // The fault left the reader half way through its work, past destructors it never ran: taking it down could
    // fault again, so it is left as it is.
    (void)held.release();
    throw StepImportError(
        oneLine("cannot read STEP file: " + path + ": the reader failed on its content (" + message + ")"));
  }
  int solids = 0;
  for (TopExp_Explorer ex(shape, TopAbs_SOLID); ex.More(); ex.Next()) ++solids;
  if (shape.IsNull() || solids == 0) throw StepImportError("no solid in STEP file: " + path);
  if (auto why = occtGuard("bounds", [&] { return outOfBounds(shape, options.scale); }))
    throw StepImportError("cannot machine " + path + ": " + *why);

  if (options.scale != 1.0) {
    std::unordered_map<const TopoDS_TShape*, std::string> scaled;
    occtGuard("scale", [&] {
      gp_Trsf t;
      t.SetScale(gp_Pnt(0, 0, 0), options.scale);
      BRepBuilderAPI_Transform xf(shape, t, true);
      for (TopExp_Explorer ex(shape, TopAbs_FACE); ex.More(); ex.Next()) {
        auto it = names.find(ex.Current().TShape().get());
        if (it != names.end()) scaled[xf.ModifiedShape(ex.Current()).TShape().get()] = it->second;
      }
      shape = xf.Shape();
    });
    names = std::move(scaled);
  }

  std::string name = baseName(path);
  auto design = SimDesign::create(name);
  design->setDroppedFromFile(outsideSolids(shape));
  for (TopExp_Explorer ex(shape, TopAbs_SOLID); ex.More(); ex.Next()) {
    auto body = std::static_pointer_cast<SimBody>(design->addBody(ex.Current()));
    body->setReadFromFile();
    if (names.empty()) continue;
    std::vector<std::string> faceNames(static_cast<size_t>(body->faceCount()));
    for (int i = 1; i <= body->faceCount(); ++i) {
      auto it = names.find(body->faceAt(i)->face().TShape().get());
      if (it != names.end()) faceNames[static_cast<size_t>(i - 1)] = it->second;
    }
    body->setFaceNames(std::move(faceNames));
  }
  // A setup asks the bodies' boxes first: their faces are measured here and on the pool's urgent lane while the
  // ahead lane takes the reader's model down (which only drops its references to the shapes), then the bodies are
  // handed on.
  std::vector<std::shared_ptr<SimBody>> bodies;
  for (const auto& b : design->rootComponent()->bRepBodies()) bodies.push_back(std::static_pointer_cast<SimBody>(b));
  // The bodies are built first: freeing the reader's millions of small objects beside that allocation slows both.
  if (speed().threads.ahead) {
    readerTeardown().hand(held);
    // Every write a read of the bodies would make, made once: from here on the work below only reads.
    try {
      SimBody::settle(bodies);
    } catch (...) {
      // Out of memory, say: the bodies stay open, each read writes as it goes and nothing is worked ahead.
    }
    // Every face's point on face (a run asks them all, one at a time), the body's box measured beside. The
    // faces' kernel classifiers are not built ahead: a run asks for few of them (on NIST CTC-02 36 of 191, on a
    // plate of 1,000 features 990 of 6,581), each built in well under a millisecond when asked, so building the
    // rest cost several times the processor time it could save.
    for (const auto& body : bodies) {
      bool measured = false;
      auto box = [&] {
        measured = true;
        try {
          body->prepareBoundingBox();
        } catch (...) {
          // Whatever was not measured is measured when the box is asked, and fails there as it would.
        }
      };
      try {
        body->preparePointsOnFaces(box);
      } catch (...) {
        // Whatever was not searched is searched when asked.
      }
      if (!measured) box();
    }
    // The boxes the bodies' boxes left out, and the curved faces' areas, are asked later one by one: computed
    // from now on, beside whatever follows.
    try {
      SimBody::measureFacesAhead(bodies);
    } catch (...) {
      // Nothing computed ahead: each is computed when asked.
    }
  }
  held.reset();
  return design;
}

void waitForStepReader() { readerTeardown().wait(); }

void writeStep(const TopoDS_Shape& shape, const std::string& path, const std::string& productName) {
  quietKernel();
  readerTeardown().wait();
  occtGuard("writeStep", [&] {
    gp_Trsf t;
    t.SetScale(gp_Pnt(0, 0, 0), 10.0);  // centimetres to the file's millimetres
    TopoDS_Shape mm = BRepBuilderAPI_Transform(shape, t, true).Shape();
    STEPControl_Writer writer;
    Interface_Static::SetCVal("write.step.unit", "MM");
    Interface_Static::SetCVal("write.step.product.name", productName.c_str());
    if (writer.Transfer(mm, STEPControl_AsIs) != IFSelect_RetDone)
      throw host::HostError("writeStep: the shape cannot be written");
    // The translator numbers its products across the process's writes: name them plainly, so a file does not
    // depend on what was written before it.
    Handle(StepData_StepModel) model = writer.Model();
    for (int i = 1; i <= model->NbEntities(); ++i)
      if (auto product = Handle(StepBasic_Product)::DownCast(model->Value(i))) {
        product->SetId(new TCollection_HAsciiString(productName.c_str()));
        product->SetName(new TCollection_HAsciiString(productName.c_str()));
      }
    // A fixed header, so the same shape always gives the same file.
    APIHeaderSection_MakeHeader header(writer.Model());
    header.SetName(new TCollection_HAsciiString(productName.c_str()));
    header.SetTimeStamp(new TCollection_HAsciiString("2026-01-01T00:00:00"));
    header.SetAuthorValue(1, new TCollection_HAsciiString("Kelvane"));
    header.SetOrganizationValue(1, new TCollection_HAsciiString("Kelvane"));
    header.SetOriginatingSystem(new TCollection_HAsciiString("Kelvane sample generator"));
    header.SetPreprocessorVersion(new TCollection_HAsciiString("Kelvane"));
    header.SetAuthorisation(new TCollection_HAsciiString(""));
    if (writer.Write(path.c_str()) != IFSelect_RetDone) throw host::HostError("writeStep: cannot write " + path);
  });
}

}  // namespace sim
