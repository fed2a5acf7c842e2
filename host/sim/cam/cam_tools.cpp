#include "host/sim/cam/cam_tools.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numbers>
#include <sstream>
#include <system_error>
#include <tuple>

#include "common/text_file.h"
#include "host/sim/cam/json_document.h"
#include "host/sim/kept_results.h"
#include "host/sim/speed_settings.h"
#include "host/sim/work_pool.h"

namespace sim {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

const char kLocalRoot[] = "toollibraryroot://Local";

// One description per tool parameter, shared by every tool read: they never change.
std::shared_ptr<const ParamDef> def(const std::string& name, ParamKind kind, Dimension dim = Dimension::None) {
  static std::mutex mutex;
  static std::map<std::tuple<std::string, ParamKind, Dimension>, std::shared_ptr<const ParamDef>> defs;
  std::lock_guard<std::mutex> lock(mutex);
  auto& kept = defs[{name, kind, dim}];
  if (!kept) {
    auto s = std::make_shared<ParamDef>();
    s->name = name;
    s->title = name;
    s->kind = kind;
    s->dim = dim;
    kept = std::move(s);
  }
  return kept;
}

// How the host names each geometry value of the file format.
struct GeometryKey {
  const char* key;
  const char* parameter;
  Dimension dim;
};

const GeometryKey kGeometry[] = {
    {"DC", "tool_diameter", Dimension::Length},
    {"RE", "tool_cornerRadius", Dimension::Length},
    {"LCF", "tool_fluteLength", Dimension::Length},
    {"LB", "tool_bodyLength", Dimension::Length},
    {"OAL", "tool_overallLength", Dimension::Length},
    {"SFDM", "tool_shaftDiameter", Dimension::Length},
    {"shoulder-length", "tool_shoulderLength", Dimension::Length},
    {"tip-diameter", "tool_tipDiameter", Dimension::Length},
    {"tip-length", "tool_tipLength", Dimension::Length},
    {"thread-pitch", "tool_threadPitch", Dimension::Length},
    {"SIG", "tool_tipAngle", Dimension::Angle},
    {"TA", "tool_taperAngle", Dimension::Angle},
};

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A number of the file in the file's unit, as the host's expression text.
std::string lengthText(double v, bool inches) { return shortestNumber(v) + (inches ? " in" : " mm"); }

bool criterionMatches(const SimParameter& p, const host::ValueInput& v) {
  const ParamDef& s = p.def();
  try {
    switch (v.valueType()) {
      case host::ValueInput::Kind::String:
        if (s.kind != ParamKind::String && s.kind != ParamKind::Choice) return false;
        return parseQuoted(p.expression()) == v.stringValue();
      case host::ValueInput::Kind::Real: {
        if (s.kind != ParamKind::Number && s.kind != ParamKind::Integer) return false;
        Quantity q = p.evaluate();
        // Library texts ("0.035") and computed targets (0.35 / 10) differ in the last bits.
        double tol = 1e-6 + 1e-9 * std::abs(v.realValue());
        return q.known && std::abs(q.value - v.realValue()) <= tol;
      }
      case host::ValueInput::Kind::Boolean:
        if (s.kind != ParamKind::Bool) return false;
        return parseBoolean(p.expression()) == v.booleanValue();
    }
  } catch (const host::HostError&) {
    return false;
  }
  return false;
}

class SimToolQueryResult : public host::ToolQueryResult {
 public:
  explicit SimToolQueryResult(host::Ptr<host::Tool> t) : tool_(std::move(t)) {}
  host::Ptr<host::Tool> tool() const override { return tool_; }

 private:
  host::Ptr<host::Tool> tool_;
};

class SimToolQueryCriteria : public host::ToolQueryCriteria {
 public:
  size_t count() const override { return items.size(); }
  void add(const std::string& name, const host::ValueInput& value) override {
    if (name.empty()) throw host::HostError("a tool query criterion needs a parameter name");
    items.emplace_back(name, value);
  }
  std::vector<std::pair<std::string, host::ValueInput>> items;
};

class SimToolQuery : public host::ToolQuery {
 public:
  explicit SimToolQuery(std::vector<std::shared_ptr<SimTool>> tools)
      : tools_(std::move(tools)), criteria_(std::make_shared<SimToolQueryCriteria>()) {}
  host::Ptr<host::ToolQueryCriteria> criteria() const override { return criteria_; }
  std::vector<host::Ptr<host::ToolQueryResult>> execute() const override {
    std::vector<host::Ptr<host::ToolQueryResult>> out;
    for (const auto& t : tools_) {
      const SimParameters& params = t->currentParameters();
      bool all = true;
      for (const auto& [name, value] : criteria_->items) {
        auto p = params.find(name);
        if (!p || !criterionMatches(*p, value)) {
          all = false;
          break;
        }
      }
      if (all) out.push_back(std::make_shared<SimToolQueryResult>(t));
    }
    return out;
  }

 private:
  std::vector<std::shared_ptr<SimTool>> tools_;
  std::shared_ptr<SimToolQueryCriteria> criteria_;
};

// ---- URLs and folders

bool leavesFolder(const std::string& rel) {
  if (rel.empty()) return true;
  if (rel.find('\\') != std::string::npos || rel.find('\0') != std::string::npos) return true;
  if (rel.front() == '/') return true;
  if (rel.size() >= 2 && std::isalpha(static_cast<unsigned char>(rel[0])) && rel[1] == ':') return true;
  std::stringstream ss(rel);
  std::string part;
  while (std::getline(ss, part, '/'))
    if (part == "..") return true;
  return false;
}

// "toollibraryroot://Local" or ".../Local/<rel>" to the relative folder path; false for another root.
bool localRelative(const std::string& url, std::string& rel) {
  std::string root = kLocalRoot;
  if (url == root || url == root + "/") {
    rel.clear();
    return true;
  }
  if (url.rfind(root + "/", 0) != 0) return false;
  rel = url.substr(root.size() + 1);
  while (!rel.empty() && rel.back() == '/') rel.pop_back();
  return !leavesFolder(rel);
}

// The path with every link, "." and ".." resolved, as weakly_canonical gives it: a path that exists in one call
// (the run asks once per opening of a library, and weakly_canonical looks up every leading part of the path
// apart before resolving it).
fs::path resolved(const fs::path& path, std::error_code& ec) {
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    fs::path out(real);
    std::free(real);
    return out;
  }
  return fs::weakly_canonical(path, ec);
}

bool isInside(const fs::path& file, const fs::path& folder) {
  std::error_code ec;
  fs::path f = resolved(file, ec);
  if (ec) return false;
  fs::path d = resolved(folder, ec);
  if (ec) return false;
  auto mismatch = std::mismatch(d.begin(), d.end(), f.begin(), f.end());
  return mismatch.first == d.end();
}

std::vector<host::Ptr<host::URL>> listChildren(const host::Ptr<host::URL>& folder, bool files) {
  std::vector<host::Ptr<host::URL>> out;
  if (!folder) return out;
  std::string rel;
  if (!localRelative(folder->toString(), rel)) return out;
  std::string root = localLibraryFolder();
  if (root.empty()) return out;
  fs::path dir = rel.empty() ? fs::path(root) : fs::path(root) / rel;
  std::error_code ec;
  if (!fs::is_directory(dir, ec) || !isInside(dir, root)) return out;
  std::vector<std::string> names;
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code e2;
    if (files) {
      std::string ext = it->path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (it->is_regular_file(e2) && ext == ".json") names.push_back(name);
    } else if (it->is_directory(e2)) {
      names.push_back(name);
    }
  }
  std::sort(names.begin(), names.end());
  std::string base = rel.empty() ? std::string(kLocalRoot) + "/" : std::string(kLocalRoot) + "/" + rel + "/";
  for (const auto& n : names) out.push_back(host::URL::create(base + n));
  return out;
}

class SimToolLibraries : public host::ToolLibraries {
 public:
  host::Ptr<host::ToolLibrary> toolLibraryAtURL(const host::Ptr<host::URL>& url) const override {
    if (!url) return nullptr;
    std::string path = resolveLocalLibraryPath(url->toString());
    if (path.empty()) return nullptr;
    try {
      return SimToolLibrary::fromFile(path);
    } catch (const std::exception&) {
      return nullptr;  // not a library: the host shows none
    }
  }
  host::Ptr<host::URL> urlByLocation(host::LibraryLocations location) const override {
    if (location == host::LibraryLocations::LocalLibraryLocation) return host::URL::create(kLocalRoot);
    return nullptr;
  }
  std::vector<host::Ptr<host::URL>> childAssetURLs(const host::Ptr<host::URL>& folder) const override {
    return listChildren(folder, true);
  }
  std::vector<host::Ptr<host::URL>> childFolderURLs(const host::Ptr<host::URL>& folder) const override {
    return listChildren(folder, false);
  }
};

class SimLibraryManager : public host::CAMLibraryManager {
 public:
  host::Ptr<host::ToolLibraries> toolLibraries() const override { return libraries_; }

 private:
  host::Ptr<host::ToolLibraries> libraries_ = std::make_shared<SimToolLibraries>();
};

class SimCAMManager : public host::CAMManager {
 public:
  host::Ptr<host::CAMLibraryManager> libraryManager() const override { return manager_; }

 private:
  host::Ptr<host::CAMLibraryManager> manager_ = std::make_shared<SimLibraryManager>();
};

}  // namespace

// ---- SimTool

namespace {

// The member of that name, or null (the first of repeated names, as the parser keeps it).
const ordered_json* member(const ordered_json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

const ordered_json* memberOfType(const ordered_json& object, const char* key,
                                 bool (ordered_json::*is)() const noexcept) {
  const ordered_json* m = member(object, key);
  return m && (m->*is)() ? m : nullptr;
}

// The descriptions a tool's parameters take, looked up once: a library read asks for them once per value.
struct ToolDefs {
  using Def = std::shared_ptr<const ParamDef>;
  Def type = def("tool_type", ParamKind::String), description = def("tool_description", ParamKind::String),
      productId = def("tool_productId", ParamKind::String), vendor = def("tool_vendor", ParamKind::String),
      unit = def("tool_unit", ParamKind::String), comment = def("tool_comment", ParamKind::String),
      flutes = def("tool_numberOfFlutes", ParamKind::Integer),
      maximumPitch = def("tool_maximumThreadPitch", ParamKind::Number, Dimension::Length),
      number = def("tool_number", ParamKind::Integer);
  std::vector<Def> geometry;
  ToolDefs() {
    for (const auto& k : kGeometry) geometry.push_back(def(k.parameter, ParamKind::Number, k.dim));
  }
};

const ToolDefs& toolDefs() {
  static const ToolDefs defs;
  return defs;
}

std::shared_ptr<SimTool> toolFromEntry(ordered_json&& e) {
  if (!e.is_object()) return nullptr;
  const ToolDefs& defs = toolDefs();
  const ordered_json* type = memberOfType(e, "type", &ordered_json::is_string);
  if (!type) return nullptr;
  auto params = SimParameters::create({}, std::weak_ptr<ParameterOwner>());
  std::string description;
  auto& ps = *params;
  auto text = [&](const ToolDefs::Def& d, const std::string& v) { ps.add(d)->assignExpression(quoted(v)); };
  auto string = [&](const ordered_json& object, const char* key) {
    return memberOfType(object, key, &ordered_json::is_string);
  };
  text(defs.type, type->get_ref<const std::string&>());
  if (auto d = string(e, "description")) description = d->get<std::string>();
  text(defs.description, description);
  if (auto id = string(e, "product-id")) text(defs.productId, id->get_ref<const std::string&>());
  if (auto vendor = string(e, "vendor")) text(defs.vendor, vendor->get_ref<const std::string&>());
  const ordered_json* unit = string(e, "unit");
  bool inches = unit && unit->get_ref<const std::string&>() == "inches";
  if (unit) text(defs.unit, unit->get_ref<const std::string&>());

  if (auto geometry = memberOfType(e, "geometry", &ordered_json::is_object)) {
    const auto& g = *geometry;
    auto number = [&](const char* key) { return memberOfType(g, key, &ordered_json::is_number); };
    for (size_t i = 0; i < std::size(kGeometry); ++i) {
      const auto& k = kGeometry[i];
      auto value = number(k.key);
      if (!value) continue;  // a value the host cannot read is left out
      double v = value->get<double>();
      if (!std::isfinite(v)) continue;
      std::string expr = k.dim == Dimension::Angle ? shortestNumber(v) + " deg" : lengthText(v, inches);
      ps.add(defs.geometry[i])->assignExpression(expr);
    }
    if (auto flutes = number("NOF")) {
      double n = flutes->get<double>();
      if (std::isfinite(n)) ps.add(defs.flutes)->assignExpression(shortestNumber(std::trunc(n)));
    }
    // A single-profile thread mill cuts any pitch up to its own.
    auto pitch = number("thread-pitch");
    if (*type == "thread mill" && pitch)
      ps.add(defs.maximumPitch)->assignExpression(lengthText(pitch->get<double>(), inches));
  }
  if (auto post = memberOfType(e, "post-process", &ordered_json::is_object)) {
    if (auto n = memberOfType(*post, "number", &ordered_json::is_number_integer))
      ps.add(defs.number)->assignExpression(std::to_string(n->get<long long>()));
    if (auto comment = string(*post, "comment")) text(defs.comment, comment->get_ref<const std::string&>());
  }
  return std::make_shared<SimTool>(ToolParameters::owning(params),
                                   std::make_shared<const SimTool::Entry>(std::move(description), std::move(e)));
}

}  // namespace

std::shared_ptr<SimTool> SimTool::fromJson(const std::string& entryJson) {
  try {
    return toolFromEntry(ordered_json::parse(entryJson));
  } catch (const ordered_json::exception& e) {
    throw host::HostError(std::string("not a tool: ") + e.what());
  }
}

class SimTool::Entry {
 public:
  Entry(std::string description, ordered_json entry) : description_(std::move(description)), entry_(std::move(entry)) {}
  const std::string& description() const { return description_; }
  // Most tools of a library are never written out: the text is made on the first call only.
  const std::string& json() const {
    std::call_once(written_, [&] { json_ = entry_.dump(); });
    return json_;
  }

 private:
  std::string description_;
  ordered_json entry_;
  mutable std::once_flag written_;
  mutable std::string json_;  // any thread: written once, under written_
};

std::string SimTool::description() const { return entry_->description(); }
std::string SimTool::toJson() const { return entry_->json(); }

std::string SimTool::type() const {
  auto p = currentParameters().find("tool_type");
  return p ? parseQuoted(p->expression()) : std::string();
}

bool SimTool::diameter(double& cm) const {
  auto p = currentParameters().find("tool_diameter");
  if (!p) return false;
  try {
    Quantity q = p->evaluate();
    cm = q.value;
    return q.known;
  } catch (const host::HostError&) {
    return false;
  }
}

// ---- SimToolLibrary

host::Ptr<host::ToolQuery> SimToolLibrary::createQuery() const { return std::make_shared<SimToolQuery>(tools_); }

namespace {
// Real libraries nest a few levels; a file nested thousands deep would exhaust the stack when copied or
// written, so the host refuses it before parsing.
bool nestedTooDeeply(const std::string& text, int limit) {
  int depth = 0;
  bool inString = false, escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}
}  // namespace

std::shared_ptr<SimToolLibrary> SimToolLibrary::fromText(const std::string& text) {
  constexpr int kDepthLimit = 256;
  ordered_json root;
  // A well-formed file within the depth limit reads in one pass; anything else takes the plain way, whose
  // refusal the host reports.
  if (!speed().shortcuts || !readJsonDocument(text, kDepthLimit, root)) {
    if (nestedTooDeeply(text, kDepthLimit)) throw host::HostError("not a tool library: nested too deeply");
    try {
      root = ordered_json::parse(text);
    } catch (const ordered_json::exception& e) {
      throw host::HostError(std::string("not a tool library: ") + e.what());
    }
  }
  if (!root.is_object() || !root.contains("data") || !root["data"].is_array())
    throw host::HostError("not a tool library: no \"data\" list");
  std::vector<std::shared_ptr<SimTool>> tools;
  for (auto& entry : root["data"]) {
    if (!entry.is_object()) continue;
    const ordered_json* type = memberOfType(entry, "type", &ordered_json::is_string);
    // Holders and probes sit beside the cutters in exported libraries; the host lists cutters only.
    if (!type || *type == "" || *type == "holder" || *type == "probe") continue;
    if (auto t = toolFromEntry(std::move(entry))) tools.push_back(t);
  }
  return std::make_shared<SimToolLibrary>(std::move(tools));
}

namespace {

// The parses of library files, kept by the files' bytes: a run opens the same library once per operation
// family, and every host copies the same sample libraries. The host's own libraries are read ahead on the pool's
// ahead lane from the start; an opening that meets its file being read waits for that read (one still queued it
// reads itself), then looks for its own bytes.
class KeptLibraries final : public KeptStore {
 public:
  static KeptLibraries& instance() {
    static KeptLibraries kept;
    return kept;
  }

  // Tools of their own for every opening, as a fresh parse would give, reading the kept parse until written.
  std::shared_ptr<SimToolLibrary> open(const std::string& path, std::string text) {
    std::optional<work::Task> reading;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (auto it = pending_.find(path); it != pending_.end()) reading = it->second;
    }
    if (reading) reading->cancelOrWait();
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(path);
    if (auto it = parsed_.find(text); it != parsed_.end()) {
      it->second.used = ++uses_;
      return it->second.library->sharing();
    }
    auto library = SimToolLibrary::fromText(text);
    keep(std::move(text), library);
    return library->sharing();
  }

  // Parses are kept by the files' bytes: none holds a body's memory.
  void forgetBody(uint64_t) override {}
  void forgetAll() override {
    std::lock_guard<std::mutex> lock(mutex_);
    parsed_.clear();
  }

  void readAhead(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.count(path)) return;
    pending_.emplace(path, group_.run(work::Lane::Ahead, [this, path] { read(path); }));
  }

 private:
  // A few contents at most: a library edited again and again leaves its old parses behind.
  static constexpr size_t kKept = 8;
  struct Kept {
    std::shared_ptr<SimToolLibrary> library;
    unsigned long used = 0;
  };
  KeptLibraries() { toolDefs(); }  // made first, so they outlive the reads ahead

  void keep(std::string text, std::shared_ptr<SimToolLibrary> library) {
    if (parsed_.size() >= kKept)
      parsed_.erase(std::min_element(parsed_.begin(), parsed_.end(),
                                     [](const auto& a, const auto& b) { return a.second.used < b.second.used; }));
    parsed_[std::move(text)] = {std::move(library), ++uses_};
  }

  void read(const std::string& path) {
    kelvane::FileError error;
    auto bytes = kelvane::read_file_bytes(path, error, kMaxToolLibraryBytes);
    std::shared_ptr<SimToolLibrary> library;
    if (bytes) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (parsed_.count(*bytes)) bytes.reset();
      }
      if (bytes) {
        try {
          library = SimToolLibrary::fromText(*bytes);
        } catch (...) {
          // not a library: the opening parses it again and says why
        }
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (library && !parsed_.count(*bytes)) keep(std::move(*bytes), std::move(library));
  }

  std::mutex mutex_;
  std::map<std::string, Kept> parsed_;         // by the file's bytes, the least recently used dropped first
  std::map<std::string, work::Task> pending_;  // paths read ahead, until opened
  unsigned long uses_ = 0;
  work::Group group_;  // last: stopped first
};

}  // namespace

std::shared_ptr<SimToolLibrary> SimToolLibrary::fromFile(const std::string& path) {
  // Only a regular file is a library: nothing in its place may hang the host or be read without end.
  kelvane::FileError error;
  auto bytes = kelvane::read_file_bytes(path, error, kMaxToolLibraryBytes);
  if (!bytes && error.code == EFBIG)
    throw host::HostError("tool library " + path + " is larger than " + std::to_string(kMaxToolLibraryBytes >> 20) +
                          " MB: no tool library is");
  if (!bytes) throw host::HostError("cannot read tool library " + path + ": " + error.text);
  if (!speed().keeping) return fromText(*bytes);
  return KeptLibraries::instance().open(path, std::move(*bytes));
}

void SimToolLibrary::readAhead(const std::string& path) {
  if (speed().threads.ahead && speed().keeping) KeptLibraries::instance().readAhead(path);
}

std::shared_ptr<SimToolLibrary> SimToolLibrary::sharing() const {
  std::vector<std::shared_ptr<SimTool>> tools;
  tools.reserve(tools_.size());
  for (const auto& t : tools_) tools.push_back(t->sharing());
  return std::make_shared<SimToolLibrary>(std::move(tools));
}

std::shared_ptr<SimTool> SimTool::sharing() const {
  return std::make_shared<SimTool>(ToolParameters::sharing(params_->currentSet()), entry_);
}

// ---- folders

std::string localLibraryFolder() {
  const char* appdata = std::getenv("APPDATA");
  if (!appdata || !*appdata) return {};
  return (fs::path(appdata) / "Autodesk" / "CAM360" / "libraries" / "Local").string();
}

std::string resolveLocalLibraryPath(const std::string& url) {
  std::string rel;
  if (!localRelative(url, rel) || rel.empty()) return {};
  std::string root = localLibraryFolder();
  if (root.empty()) return {};
  fs::path file = fs::path(root) / rel;
  std::error_code ec;
  if (!fs::is_regular_file(file, ec)) return {};
  // A link inside the folder must not lead out of it either.
  if (!isInside(file, root)) return {};
  return file.string();
}

void installCamManager() {
  if (!host::CAMManager::get()) host::CAMManager::install(std::make_shared<SimCAMManager>());
}

std::string sampleLibraryFolder() { return KELVANE_SAMPLE_LIBRARIES; }

std::string installSampleLibraries(const std::string& appdata) {
  fs::path dest = fs::path(appdata) / "Autodesk" / "CAM360" / "libraries" / "Local";
  std::error_code ec;
  fs::create_directories(dest, ec);
  if (ec) throw host::HostError("cannot create " + dest.string() + ": " + ec.message());
  std::vector<std::string> shipped;
  for (const auto& entry : fs::directory_iterator(sampleLibraryFolder())) {
    if (entry.path().extension() != ".json") continue;
    // A library of that name is the user's own, whatever it is (a file, a link, a folder): it stays as it is.
    const fs::path target = dest / entry.path().filename();
    shipped.push_back(target.string());
    struct stat there;
    const bool exists = ::lstat(target.c_str(), &there) == 0;
    if (!exists && errno != ENOENT)
      throw host::HostError("cannot install " + target.string() + ": " + std::strerror(errno));
    if (exists) continue;
    // Copies of a name are made under its lock, which removes what an interrupted copy left beside it. A folder
    // that holds every library gets no lock file: it then holds the user's files alone.
    const kelvane::FileLock lock(target.string());
    if (lock.error()) throw host::HostError("cannot install " + target.string() + ": " + lock.error()->text);
    kelvane::FileError error;
    const auto bytes = kelvane::read_file_bytes(entry.path().string(), error);
    if (!bytes) throw host::HostError("cannot copy " + entry.path().string() + ": " + error.text);
    // Whole or not at all, and never in place of an entry made meanwhile.
    if (auto failed = kelvane::write_new_file(target.string(), *bytes); failed && failed->code != EEXIST)
      throw host::HostError("cannot copy " + entry.path().string() + ": " + failed->text);
  }
  // The libraries of those names are loaded from the start, as the CAM workspace loads its libraries: a run
  // that opens one finds it parsed.
  for (const auto& path : shipped) SimToolLibrary::readAhead(path);
  return dest.string();
}

}  // namespace sim
