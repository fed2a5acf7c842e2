// Tools and tool libraries of the simulated host: library files in the host's JSON format under the local
// library folder (APPDATA/Autodesk/CAM360/libraries/Local), tools with parameters in host units, queries.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/api/cam.h"
#include "host/sim/cam/cam_parameters.h"
#include "host/sim/cam/tool_parameters.h"

namespace sim {

class SimTool : public host::Tool {
 public:
  // What a tool keeps of its library entry: the description, and the entry itself, written out when first asked.
  class Entry;
  SimTool(std::shared_ptr<ToolParameters> params, std::shared_ptr<const Entry> entry)
      : params_(std::move(params)), entry_(std::move(entry)) {}
  host::Ptr<host::CAMParameters> parameters() const override { return params_; }
  std::string description() const override;
  std::string toJson() const override;

  // Builds a tool from one entry of a library's "data" list; null for an entry that is not a tool.
  static std::shared_ptr<SimTool> fromJson(const std::string& entryJson);
  // The same tool reading this one's parameters until either is written; nothing may write this one after.
  std::shared_ptr<SimTool> sharing() const;
  // The parameters as they stand, for the host's own reading.
  const SimParameters& currentParameters() const { return params_->current(); }
  std::string type() const;
  // cm; false without a readable diameter.
  bool diameter(double& cm) const;

 private:
  std::shared_ptr<ToolParameters> params_;
  std::shared_ptr<const Entry> entry_;
};

// The largest tool library file the host reads: a vendor's library of thousands of tools takes a few MB.
inline constexpr size_t kMaxToolLibraryBytes = size_t{16} << 20;

class SimToolLibrary : public host::ToolLibrary {
 public:
  explicit SimToolLibrary(std::vector<std::shared_ptr<SimTool>> tools) : tools_(std::move(tools)) {}
  size_t count() const override { return tools_.size(); }
  host::Ptr<host::Tool> item(size_t i) const override { return i < tools_.size() ? tools_[i] : nullptr; }
  host::Ptr<host::ToolQuery> createQuery() const override;

  // The library in a file of the host's format; throws HostError when it is not one, or is larger than
  // kMaxToolLibraryBytes (refused before it is read).
  static std::shared_ptr<SimToolLibrary> fromFile(const std::string& path);
  static std::shared_ptr<SimToolLibrary> fromText(const std::string& text);
  // Starts reading the library at `path` on a thread of the host's, so that opening it later finds it parsed.
  static void readAhead(const std::string& path);
  // The same tools as tools of their own, each reading this library's parameters until it is written (this
  // library's tools are then never to be written: the kept parse of a file).
  std::shared_ptr<SimToolLibrary> sharing() const;

  const std::vector<std::shared_ptr<SimTool>>& tools() const { return tools_; }

 private:
  std::vector<std::shared_ptr<SimTool>> tools_;
};

// The local library folder: APPDATA/Autodesk/CAM360/libraries/Local; empty when APPDATA is not set.
std::string localLibraryFolder();

// The file a "toollibraryroot://Local/<path>" URL names, or empty when the URL is of another root or its
// path could leave the local folder ("..", an absolute path, a backslash, a drive letter).
std::string resolveLocalLibraryPath(const std::string& url);

// Makes the host's CAM manager and library manager available through host::CAMManager::get().
void installCamManager();

// Copies the bundled sample libraries into APPDATA/Autodesk/CAM360/libraries/Local of the given APPDATA
// folder (created as needed), each only where no entry of its name exists: a user's library of that name
// (or a link, or anything else there) is never replaced, followed or truncated. Each copy appears whole, made
// under the lock of its name (a lock file beside it), which also removes the temporary files an interrupted copy
// of it left. Returns the folder.
std::string installSampleLibraries(const std::string& appdata);

// The folder of the bundled sample libraries.
std::string sampleLibraryFolder();

}  // namespace sim
