// What the commands that work on a part share: the part options, opening the STEP file with a setup on it in
// the host's active document, and printing what the run left in the CAM product.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <system_error>

#include <vector>

#include "app/driver.h"
#include "host/api/brep.h"
#include "host/api/cam.h"
#include "host/sim/brep/brep_document.h"
#include "host/sim/cam/cam_catalog.h"
#include "host/sim/cam/cam_product.h"
#include "host/sim/cam/cam_tools.h"
#include "host/sim/cam/cam_tree.h"
#include "host/sim/speed_settings.h"
#include "host/sim/ui/display_number.h"
#include "host/sim/work_pool.h"

namespace fs = std::filesystem;

namespace driver {

namespace {
double number_option(const std::string& option, const std::string& text) {
  double v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v))
    throw UsageError("option " + option + " needs a number, not '" + text + "'");
  return v;
}
// The tool as the tree shows it: its description and diameter, or that the diameter cannot be read (a tool
// of a library that gives none); the printer never fails on what the host reports.
std::string tool_text(const nlohmann::ordered_json& tool) {
  const auto description = tool.find("description");
  std::string text = description != tool.end() && description->is_string() ? description->get<std::string>() : "";
  const auto diameter = tool.find("diameterMm");
  if (diameter != tool.end() && diameter->is_number())
    return text + " D" + sim::displayExpression(diameter->dump()) + "mm";
  return text + " (diameter unreadable)";
}

// What a 3D operation machines and the stock it leaves: "surfaces 12 faces, model avoided; stock 0.0 mm radial,
// 0.0 mm axial", "surfaces 3 drive faces over the model; ...".
std::string surfaces_line(const nlohmann::ordered_json& s) {
  auto count = [&](const char* key) { return s.value(key, size_t{0}); };
  auto faces = [](size_t n, const char* what) { return std::to_string(n) + what + (n == 1 ? " face" : " faces"); };
  const bool model = s.value("wholeModel", false);
  std::string line = "surfaces ";
  if (count("driveFaces") > 0) {
    line += faces(count("driveFaces"), " drive");
    const size_t others = count("machinedFaces") - std::min(count("machinedFaces"), count("driveFaces"));
    if (others > 0) line += " and " + faces(others, "");
    if (model) line += " over the model";
  } else if (count("machinedFaces") > 0) {
    line += faces(count("machinedFaces"), "") + (model ? " and the model" : "");
  } else {
    line += model ? "the whole model" : "none";
  }
  if (s.value("modelAvoided", false)) line += ", model avoided";
  if (count("avoidedFaces") > 0) line += ", " + faces(count("avoidedFaces"), "") + " avoided";
  const auto& stock = s["stock"];
  auto text = [&](const char* key) {
    return stock.contains(key) && stock[key].is_string() ? sim::displayExpression(stock[key].get<std::string>())
                                                         : std::string("-");
  };
  return line + "; stock " + text("radial") + " radial, " + text("axial") + " axial";
}
}  // namespace

Args parse_part_options(const Args& args, PartOptions& o, const std::vector<std::string>& valueOptions,
                        std::map<std::string, std::string>& values) {
  Args host;
  bool havePart = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
      return args[++i];
    };
    if (a == "--flip") {
      o.flip = true;
    } else if (a == "--stock-offset") {
      o.stockOffsetMm = number_option(a, value());
      if (o.stockOffsetMm < 0) throw UsageError("option --stock-offset must not be negative");
    } else if (a == "--scale") {
      o.scale = number_option(a, value());
      if (!(o.scale > 0)) throw UsageError("option --scale must be positive");
    } else if (a == "--json") {
      o.json = value();
    } else if (std::find(valueOptions.begin(), valueOptions.end(), a) != valueOptions.end()) {
      values[a] = value();
    } else if (a == "--addin" || a == "--appdata") {
      host.push_back(a);
      host.push_back(value());
    } else if (a.rfind("-", 0) == 0) {
      throw UsageError("unknown option '" + a + "'");
    } else if (havePart) {
      throw UsageError("unexpected argument '" + a + "' (one part at a time)");
    } else {
      o.part = a;
      havePart = true;
    }
  }
  return host;
}

void check_tool_library_size(const HostOptions& options, const std::string& name) {
  // A folder of the host's own holds the sample libraries only.
  if (!options.appData) return;
  std::error_code ec;
  const fs::path file = fs::path(*options.appData) / "Autodesk" / "CAM360" / "libraries" / "Local" / name;
  if (!fs::is_regular_file(file, ec)) return;  // the dialog does not list it, or the host refuses what it is
  const auto size = fs::file_size(file, ec);
  if (!ec && size > sim::kMaxToolLibraryBytes)
    throw UsageError("tool library '" + name + "' is larger than " + std::to_string(sim::kMaxToolLibraryBytes >> 20) +
                     " MB: no tool library is");
}

PartSession::PartSession(const HostOptions& options, const PartOptions& part, std::ostream& out)
    : Session(options, out) {
  // The libraries are copied while the part is read (neither touches the other; one after the other under the
  // reference host), and a failure to copy them is reported first, as when they were copied before the part was
  // opened.
  std::exception_ptr installFailure;
  auto installLibraries = [&] {
    try {
      sim::installSampleLibraries(host.appData());
    } catch (...) {
      // Kept, not dropped: rethrown once the part's read below has ended, before the part's own failure.
      installFailure = std::current_exception();
    }
  };
  // On the pool's urgent lane: with no worker to spare, the wait below copies them.
  sim::work::Group install;
  if (sim::speed().threads.ahead) {
    install.run(sim::work::Lane::Urgent, [&] {
      // The host's strategy catalog is read there too (once per process): a catalog that cannot be read fails
      // again, with its message, when the setup asks for it.
      try {
        sim::Catalog::standard();
      } catch (...) {
        // Read again by the setup, which reports the failure.
      }
      installLibraries();
    });
  } else {
    installLibraries();
  }
  try {
    document = sim::openStepDocument(part.part, {.scale = part.scale});
  } catch (...) {
    // Not dropped: the library install's failure, when there is one, is rethrown first, else the part's own.
    install.wait();
    if (installFailure) std::rethrow_exception(installFailure);
    throw;
  }
  install.wait();
  if (installFailure) std::rethrow_exception(installFailure);
  auto design = sim::designOf(document);
  const auto& bodies = design->rootComponent()->bRepBodies();
  if (bodies.empty()) throw std::runtime_error("the part " + part.part + " holds no body");
  host::Entities models(bodies.begin(), bodies.end());
  sim::SetupOptions setupOptions;
  setupOptions.flipped = part.flip;
  setupOptions.stockOffsetMm = part.stockOffsetMm;
  setup = sim::addSetup(document, models, setupOptions);
  sim::activate(host.app(), document);
  out << "Part: " << part.part << (part.flip ? " (from below)" : "") << ", setup \"" << setup->name() << "\"\n";

  // A progress bar on stderr: one line whenever the add-in's progress dialog moves.
  host.app().addEventListener([this] {
    auto dialog = host.ui()->lastProgressDialog();
    if (!dialog) return;
    const int value = dialog->progressValue();
    const std::string message = dialog->message();
    if (value == shownValue_ && message == shownMessage_) return;
    shownValue_ = value;
    shownMessage_ = message;
    const int span = std::max(1, dialog->maximumValue() - dialog->minimumValue());
    const int filled = std::clamp((value - dialog->minimumValue()) * 30 / span, 0, 30);
    std::fprintf(stderr, "[%s%s] %3d%% %s\n", std::string(static_cast<size_t>(filled), '#').c_str(),
                 std::string(static_cast<size_t>(30 - filled), '.').c_str(), value * 100 / span, message.c_str());
  });
}

void end_session(std::unique_ptr<PartSession> session) {
  if (!sim::speed().shortcuts) return;  // the reference host frees it all, as it always did
  static std::vector<std::unique_ptr<PartSession>> ended;
  session->host.shutdown();
  ended.push_back(std::move(session));
}

namespace {

std::string cycle_time_text(double seconds) {
  char text[64];
  const long total = std::lround(seconds);
  std::snprintf(text, sizeof text, "%ld:%02ld (%.1f s)", total / 60, total % 60, seconds);
  return text;
}

// The host's toolpath figures of one operation, its cycle time added to the setup's.
void print_toolpath_result(std::ostream& out, const std::string& indent, const nlohmann::ordered_json& r,
                           double& setupCycleS) {
  char text[160];
  const double cycle = r.value("cycleTimeS", 0.0);
  setupCycleS += cycle;
  std::snprintf(text, sizeof text, "feed %.1f mm, rapid %.1f mm, %d passes, cycle time ", r.value("feedLengthMm", 0.0),
                r.value("rapidLengthMm", 0.0), r.value("passes", 0));
  out << indent << "    toolpath: " << text << cycle_time_text(cycle);
  if (r.contains("unreachedAreaMm2")) {
    std::snprintf(text, sizeof text, ", unreached %.2f mm\u00b2", r["unreachedAreaMm2"].get<double>());
    out << text;
  }
  out << "\n";
  if (r.contains("warning")) out << indent << "    warning: " << r["warning"].get<std::string>() << "\n";
}

}  // namespace

nlohmann::ordered_json PartSession::print_cam_tree(std::ostream& out, const std::string& jsonFile) const {
  // Toolpaths still generating finish as the host processes its events; the operations tell their state, so the
  // wait never writes the tree out until it is printed.
  const auto operations_of = sim::camOf(document)->allOperations();
  size_t first_pending = 0;  // operations before it are done: nothing starts a generation during the wait
  auto generating = [&] {
    for (; first_pending < operations_of->count(); ++first_pending)
      if (auto op = host::cast<host::Operation>(operations_of->item(first_pending)); op && op->isGenerating())
        return true;
    return false;
  };
  for (int i = 0; i < 100000 && generating(); ++i) host.app().doEvents();
  auto tree = sim::camTree(*sim::camOf(document));
  size_t operations = 0, valid = 0;
  double setupCycleS = 0;
  std::function<void(const nlohmann::ordered_json&, int)> walk = [&](const nlohmann::ordered_json& items, int depth) {
    const std::string indent(static_cast<size_t>(depth) * 2, ' ');
    for (const auto& item : items) {
      if (item.contains("folder")) {
        out << indent << "Folder \"" << item["folder"].get<std::string>() << "\"\n";
        walk(item["items"], depth + 1);
        continue;
      }
      ++operations;
      const std::string state = item.value("toolpath", "");
      valid += state == "valid";
      out << indent << "Operation \"" << item.value("operation", "") << "\" (" << item.value("strategy", "")
          << "), toolpath " << state;
      if (item.contains("tool") && item["tool"].is_object()) out << ", tool " << tool_text(item["tool"]);
      if (state == "invalid" && item.contains("message")) out << " - " << item["message"].get<std::string>();
      out << "\n";
      if (item.contains("result")) print_toolpath_result(out, indent, item["result"], setupCycleS);
      if (item.contains("surfaces")) out << indent << "    " << surfaces_line(item["surfaces"]) << "\n";
      for (const char* key : {"tool_spindleSpeed", "tool_feedCutting", "stepdown", "optimalLoad",
                              "clearanceHeight_offset", "bottomHeight_offset"})
        if (item.contains("parameters") && item["parameters"].contains(key))
          out << indent << "    " << key << " = " << sim::displayExpression(item["parameters"][key].get<std::string>())
              << "\n";
      // One summary line per selection; the JSON holds what each one selects.
      if (item.contains("selections"))
        for (const auto& [param, list] : item["selections"].items())
          for (const auto& selection : list) {
            const bool points = selection.contains("points");
            const size_t n = points ? selection["points"].size() : selection["entities"].size();
            out << indent << "    " << param << ": " << selection.value("kind", "");
            if (selection.value("setupModel", false)) {
              out << ", setup model\n";
              continue;
            }
            out << ", " << n << (points ? " points" : selection["faces"].empty() ? " entities" : " faces") << "\n";
          }
    }
  };
  for (const auto& setupJson : tree["setups"]) {
    out << "Setup \"" << setupJson.value("name", "") << "\"" << (setupJson.value("active", false) ? " (active)" : "")
        << "\n";
    setupCycleS = 0;
    walk(setupJson["items"], 1);
    out << "  Cycle time of the setup: " << cycle_time_text(setupCycleS) << "\n";
  }
  out << "Operations: " << operations << ", valid toolpaths: " << valid << "\n";
  if (!jsonFile.empty()) {
    std::ofstream f(jsonFile);
    f << tree.dump(2) << "\n";
    if (!f) throw std::runtime_error("cannot write " + jsonFile);
  }
  return tree;
}

}  // namespace driver
