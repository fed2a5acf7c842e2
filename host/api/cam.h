// The host seam, manufacturing part: the CAM product, setups, operations and folders, parameters by name with
// expressions, curve selections and machine/avoid groups, tools, tool libraries and queries, toolpath futures.
//
// Units as the host keeps them: lengths in centimetres, angles in radians, feeds in mm/min, spindle speeds in
// rpm, times in seconds. Geometry the selections take (faces, edges, bodies, sketch points) is passed as
// host::Base objects of the types brep.h declares.
#pragma once

#include <string>
#include <vector>

#include "host/api/brep.h"
#include "host/api/core.h"

namespace host {

class Setup;
class Operations;
class OperationBase;
class Operation;
class CAMFolder;
class Tool;
class ToolLibrary;

using Entities = std::vector<Ptr<Base>>;

// ---- Parameters ---------------------------------------------------------------------------------------------

// The typed value behind a parameter. Cast it to the kind the parameter holds (host::cast).
class ParameterValue : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::ParameterValue"; }
};

// A number in host units (cm, rad, mm/min, rpm, s, or unitless).
class FloatParameterValue : public ParameterValue {
 public:
  std::string objectType() const override { return "adsk::cam::FloatParameterValue"; }
  virtual double value() const = 0;
  virtual void setValue(double v) = 0;
};

class IntegerParameterValue : public ParameterValue {
 public:
  std::string objectType() const override { return "adsk::cam::IntegerParameterValue"; }
  virtual long long value() const = 0;
  virtual void setValue(long long v) = 0;
};

class BooleanParameterValue : public ParameterValue {
 public:
  std::string objectType() const override { return "adsk::cam::BooleanParameterValue"; }
  virtual bool value() const = 0;
  virtual void setValue(bool v) = 0;
};

class StringParameterValue : public ParameterValue {
 public:
  std::string objectType() const override { return "adsk::cam::StringParameterValue"; }
  virtual std::string value() const = 0;
  virtual void setValue(const std::string& v) = 0;
};

// One of a fixed list of texts ('from stock top', 'sharp', …), without the quotes.
class ChoiceParameterValue : public ParameterValue {
 public:
  std::string objectType() const override { return "adsk::cam::ChoiceParameterValue"; }
  virtual std::string value() const = 0;
  // Throws HostError for a text that is not one of the choices.
  virtual void setValue(const std::string& v) = 0;
  virtual std::vector<std::string> choices() const = 0;
};

// A list of geometry: hole faces, circular faces, drive surfaces, hole points.
class CadObjectParameterValue : public ParameterValue {
 public:
  std::string objectType() const override { return "adsk::cam::CadObjectParameterValue"; }
  virtual Entities value() const = 0;
  // Throws HostError for a null entry or an entity of a kind the parameter does not take.
  virtual void setValue(const Entities& entities) = 0;
};

class CurveSelections;
class MachineAvoidGroups;

// Curve selections (pockets, contours, stock contours, machining boundary). getCurveSelections gives an editable
// copy; nothing changes on the operation until applyCurveSelections.
class CadContours2dParameterValue : public ParameterValue {
 public:
  std::string objectType() const override { return "adsk::cam::CadContours2dParameterValue"; }
  virtual Ptr<CurveSelections> getCurveSelections() const = 0;
  virtual bool applyCurveSelections(const Ptr<CurveSelections>& selections) = 0;
};

// Machine and avoid surface groups (checkSurfaceSelectionSets). Same copy-then-apply rule.
class CadMachineAvoidGroupsParameterValue : public ParameterValue {
 public:
  std::string objectType() const override { return "adsk::cam::CadMachineAvoidGroupsParameterValue"; }
  virtual Ptr<MachineAvoidGroups> getMachineAvoidGroups() const = 0;
  virtual bool applyMachineAvoidGroups(const Ptr<MachineAvoidGroups>& groups) = 0;
};

class CAMParameter : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::CAMParameter"; }
  virtual std::string name() const = 0;
  virtual std::string title() const = 0;
  // The parameter's text: "'from stock top'", "true", "0.5 mm", "tool_diameter * 0.7".
  virtual std::string expression() const = 0;
  // Parses and checks the text against the parameter's kind, unit and choices; throws HostError when the host
  // refuses it (the parameter keeps its old expression).
  virtual void setExpression(const std::string& text) = 0;
  virtual Ptr<ParameterValue> value() const = 0;
  // False when another setting of the operation switches this one off (it can still be written).
  virtual bool isEnabled() const = 0;
};

class CAMParameters : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::CAMParameters"; }
  virtual size_t count() const = 0;
  virtual Ptr<CAMParameter> item(size_t i) const = 0;
  // Null when the strategy does not offer that parameter.
  virtual Ptr<CAMParameter> itemByName(const std::string& name) const = 0;
};

// ---- Curve selections ---------------------------------------------------------------------------------------

enum class LoopTypes { AllLoops = 0, OnlyOutsideLoops = 1, OnlyInsideLoops = 2 };
enum class SideTypes {
  AlwaysInsideSideType = 0,
  AlwaysOutsideSideType = 1,
  StartInsideSideType = 2,
  StartOutsideSideType = 3
};

class CurveSelection : public Base {
 public:
  virtual Entities inputGeometry() const = 0;
  // Throws HostError for a null entry or geometry of the wrong kind (a pocket takes faces, a chain edges).
  virtual void setInputGeometry(const Entities& geometry) = 0;
};

// Pocket boundaries from planar faces.
class PocketSelection : public CurveSelection {
 public:
  std::string objectType() const override { return "adsk::cam::PocketSelection"; }
  virtual bool isSelectingSamePlaneFaces() const = 0;
  virtual void setIsSelectingSamePlaneFaces(bool v) = 0;
};

// Contours from the loops of faces.
class FaceContourSelection : public CurveSelection {
 public:
  std::string objectType() const override { return "adsk::cam::FaceContourSelection"; }
  virtual LoopTypes loopType() const = 0;
  virtual void setLoopType(LoopTypes t) = 0;
  virtual SideTypes sideType() const = 0;
  virtual void setSideType(SideTypes t) = 0;
  virtual bool isSelectingSamePlaneFaces() const = 0;
  virtual void setIsSelectingSamePlaneFaces(bool v) = 0;
};

// A chain of edges.
class ChainSelection : public CurveSelection {
 public:
  std::string objectType() const override { return "adsk::cam::ChainSelection"; }
  virtual bool isOpenAllowed() const = 0;
  virtual void setIsOpenAllowed(bool v) = 0;
};

// The outline of the setup's models (or of given bodies) seen along the setup's Z.
class SilhouetteSelection : public CurveSelection {
 public:
  std::string objectType() const override { return "adsk::cam::SilhouetteSelection"; }
  virtual bool isSetupModelSelected() const = 0;
  virtual void setIsSetupModelSelected(bool v) = 0;
  virtual LoopTypes loopType() const = 0;
  virtual void setLoopType(LoopTypes t) = 0;
  virtual SideTypes sideType() const = 0;
  virtual void setSideType(SideTypes t) = 0;
};

class CurveSelections : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::CurveSelections"; }
  virtual size_t count() const = 0;
  virtual Ptr<CurveSelection> item(size_t i) const = 0;
  virtual void clear() = 0;
  virtual bool removeByIndex(size_t i) = 0;
  virtual Ptr<PocketSelection> createNewPocketSelection() = 0;
  virtual Ptr<FaceContourSelection> createNewFaceContourSelection() = 0;
  virtual Ptr<ChainSelection> createNewChainSelection() = 0;
  virtual Ptr<SilhouetteSelection> createNewSilhouetteSelection() = 0;
};

// ---- Machine and avoid surface groups -----------------------------------------------------------------------

enum class MachiningMode { Machine_MachiningMode = 0, Avoid_MachiningMode = 1, Fixture_MachiningMode = 2 };
enum class DefaultGroupType { Model_GroupType = 0, Drive_GroupType = 1, Fixture_GroupType = 2 };

class MachineAvoidGroup : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::MachineAvoidGroup"; }
  virtual MachiningMode machineMode() const = 0;
  virtual void setMachineMode(MachiningMode m) = 0;
  virtual Entities inputGeometry() const = 0;
  // Throws HostError on a default group whose geometry is fixed (the model group) or for non-face geometry.
  virtual void setInputGeometry(const Entities& faces) = 0;
};

class MachineAvoidGroups : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::MachineAvoidGroups"; }
  virtual size_t count() const = 0;
  virtual Ptr<MachineAvoidGroup> item(size_t i) const = 0;
  // The strategy's own group of that type, or null when the strategy has none.
  virtual Ptr<MachineAvoidGroup> defaultGroup(DefaultGroupType type) const = 0;
  virtual Ptr<MachineAvoidGroup> createNewMachineAvoidDirectSelectionGroup() = 0;
};

// ---- Tools and tool libraries -------------------------------------------------------------------------------

// A tool's parameters: "tool_type" (text such as "flat end mill"), "tool_diameter" (cm), "tool_numberOfFlutes",
// "tool_fluteLength", "tool_bodyLength", "tool_overallLength", "tool_cornerRadius" (cm), "tool_tipAngle" (rad),
// "tool_threadPitch", "tool_maximumThreadPitch" (cm), "tool_productId", "tool_description", "tool_number".
class Tool : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::Tool"; }
  virtual Ptr<CAMParameters> parameters() const = 0;
  virtual std::string description() const = 0;
  // The tool as one entry of the host's tool library JSON.
  virtual std::string toJson() const = 0;
};

class ToolQueryResult : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::ToolQueryResult"; }
  virtual Ptr<Tool> tool() const = 0;
};

// Criteria by tool parameter name: text compared exactly, numbers (host units) within a small tolerance.
class ToolQueryCriteria : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::ToolQueryCriteria"; }
  virtual size_t count() const = 0;
  virtual void add(const std::string& name, const ValueInput& value) = 0;
};

class ToolQuery : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::ToolQuery"; }
  virtual Ptr<ToolQueryCriteria> criteria() const = 0;
  // The tools that meet every criterion, in library order.
  virtual std::vector<Ptr<ToolQueryResult>> execute() const = 0;
};

class ToolLibrary : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::ToolLibrary"; }
  virtual size_t count() const = 0;
  virtual Ptr<Tool> item(size_t i) const = 0;
  virtual Ptr<ToolQuery> createQuery() const = 0;
};

enum class LibraryLocations {
  LocalLibraryLocation = 0,
  CloudLibraryLocation = 1,
  NetworkLibraryLocation = 2,
  OnlineSamplesLibraryLocation = 3,
  FusionLibraryLocation = 4,
  ExternalLibraryLocation = 5
};

class ToolLibraries : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::ToolLibraries"; }
  // "toollibraryroot://Local/<path>": null when the path leaves the local folder, names no file, or the file is
  // not a readable library.
  virtual Ptr<ToolLibrary> toolLibraryAtURL(const Ptr<URL>& url) const = 0;
  // The root of a library location ("toollibraryroot://Local"); null for a location this host lacks.
  virtual Ptr<URL> urlByLocation(LibraryLocations location) const = 0;
  // The libraries and the sub-folders directly inside a folder URL, sorted by name.
  virtual std::vector<Ptr<URL>> childAssetURLs(const Ptr<URL>& folder) const = 0;
  virtual std::vector<Ptr<URL>> childFolderURLs(const Ptr<URL>& folder) const = 0;
};

class CAMLibraryManager : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::CAMLibraryManager"; }
  virtual Ptr<ToolLibraries> toolLibraries() const = 0;
};

class CAMManager : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::CAMManager"; }
  // The host's manager; null before a host installs one.
  static Ptr<CAMManager> get();
  static void install(Ptr<CAMManager> manager);
  virtual Ptr<CAMLibraryManager> libraryManager() const = 0;
};

// ---- Operations and folders ---------------------------------------------------------------------------------

// What an operation is made from: a strategy, a tool, a name and the strategy's parameters.
class OperationInput : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::OperationInput"; }
  virtual std::string strategy() const = 0;
  virtual Ptr<Tool> tool() const = 0;
  // Throws HostError for a tool the strategy cannot use.
  virtual void setTool(const Ptr<Tool>& tool) = 0;
  virtual std::string displayName() const = 0;
  virtual void setDisplayName(const std::string& name) = 0;
  virtual Ptr<CAMParameters> parameters() const = 0;
};

// An item of a setup's or a folder's operations: an operation or a folder (strategy "folder"). Every member
// of a deleted item throws HostError.
class OperationBase : public Base {
 public:
  virtual std::string name() const = 0;
  virtual void setName(const std::string& name) = 0;
  virtual std::string strategy() const = 0;
  virtual Ptr<CAMParameters> parameters() const = 0;
  virtual Ptr<Setup> parentSetup() const = 0;
  // Stable for the document's life.
  virtual std::string entityToken() const = 0;
  virtual bool deleteMe() = 0;
};

class Operation : public OperationBase {
 public:
  std::string objectType() const override { return "adsk::cam::Operation"; }
  virtual Ptr<Tool> tool() const = 0;
  virtual void setTool(const Ptr<Tool>& tool) = 0;
  virtual bool hasToolpath() const = 0;
  virtual bool isToolpathValid() const = 0;
  virtual bool isGenerating() const = 0;
  // Why the last generation gave no valid toolpath; empty when it did.
  virtual std::string generationMessage() const = 0;
};

class Operations : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::Operations"; }
  virtual size_t count() const = 0;
  virtual Ptr<OperationBase> item(size_t i) const = 0;
  virtual Ptr<OperationBase> itemByName(const std::string& name) const = 0;
  // Throws HostError for a strategy the host does not have.
  virtual Ptr<OperationInput> createInput(const std::string& strategy) = 0;
  // Appends the new operation (or folder, for "folder") here; null when the host does not create it. Throws
  // HostError for a null input or one already added.
  virtual Ptr<OperationBase> add(const Ptr<OperationInput>& input) = 0;
};

class CAMFolder : public OperationBase {
 public:
  std::string objectType() const override { return "adsk::cam::CAMFolder"; }
  virtual Ptr<Operations> operations() const = 0;
  // Every operation inside, folders descended, in browser order.
  virtual Ptr<ObjectCollection> allOperations() const = 0;
};

// ---- Setups -------------------------------------------------------------------------------------------------

class Setup : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::Setup"; }
  virtual std::string name() const = 0;
  virtual bool isActive() const = 0;
  // Makes this the one active setup.
  virtual bool activate() = 0;
  // From setup to model coordinates: columns are the setup's axes in model space, column 3 its origin.
  virtual Matrix3D workCoordinateSystem() const = 0;
  // The bodies and occurrences the setup machines, in the order they were given.
  virtual Ptr<ObjectCollection> models() const = 0;
  // The stock box, axis-aligned in model coordinates (cm).
  virtual Ptr<BoundingBox3D> stockBox() const = 0;
  virtual Ptr<Operations> operations() const = 0;
  // Every folder of the setup, nested ones included, in browser order.
  virtual Ptr<ObjectCollection> folders() const = 0;
  // Every operation of the setup, folders descended, in browser order.
  virtual Ptr<ObjectCollection> allOperations() const = 0;
  // Setup settings: "job_stockOffsetSides", "job_stockOffsetTop", "wcs_orientation_flipZ" …
  virtual Ptr<CAMParameters> parameters() const = 0;
};

class Setups : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::Setups"; }
  virtual size_t count() const = 0;
  virtual Ptr<Setup> item(size_t i) const = 0;
  virtual Ptr<Setup> itemByName(const std::string& name) const = 0;
};

// ---- Toolpath generation ------------------------------------------------------------------------------------

// Generation runs while the host processes events (doEvents).
class GenerateToolpathFuture : public Base {
 public:
  std::string objectType() const override { return "adsk::cam::GenerateToolpathFuture"; }
  virtual bool isGenerationCompleted() const = 0;
  virtual size_t numberOfOperations() const = 0;
  virtual size_t numberOfCompleted() const = 0;
  virtual Ptr<ObjectCollection> operations() const = 0;
};

// ---- The CAM product ----------------------------------------------------------------------------------------

class CAM : public Product {
 public:
  static std::string classType() { return "adsk::cam::CAM"; }
  std::string objectType() const override { return classType(); }
  std::string productType() const override { return "CAMProductType"; }

  virtual Ptr<Setups> setups() const = 0;
  virtual Ptr<ObjectCollection> allOperations() const = 0;
  // What to generate: an operation or folder, a setup, an Operations collection, or (overload) a collection of
  // any of these. Throws HostError for anything else or a deleted item.
  virtual Ptr<GenerateToolpathFuture> generateToolpath(const Ptr<Base>& what) = 0;
  virtual Ptr<GenerateToolpathFuture> generateToolpath(const Ptr<ObjectCollection>& what) = 0;
  // Every operation of every setup; with skipValid, those whose toolpath is already valid are left alone.
  virtual Ptr<GenerateToolpathFuture> generateAllToolpaths(bool skipValid) = 0;
  // The tools the document's operations use, as a library.
  virtual Ptr<ToolLibrary> documentToolLibrary() const = 0;
};

}  // namespace host
