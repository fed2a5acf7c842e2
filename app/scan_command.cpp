// kelvane-sim scan [PART]: the custom mode's preview as a programmer sees it. Opens the part with a setup,
// starts the add-in, presses the main command, switches to custom mode, presses Scan Preview, ticks every
// family offered and prints what the dialog then shows: the operation list, the hole diameter and thread
// lists, and every filled group row with its title and tools ([preselected]).
#include <fstream>
#include <iostream>

#include "app/custom_mode.h"
#include "app/driver.h"
#include "app/svg_picture.h"
#include "core/run_inputs_json.h"
#include "ui/command_deck.h"

namespace driver {

namespace {

void add(FaceFamilies& families, const std::string& name, const std::vector<std::string>& tokens) {
  if (tokens.empty()) return;
  families.emplace_back(name, tokens);
}

template <class Groups>
std::vector<std::string> tokens_of(const Groups& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.insert(out.end(), g.entity_tokens.begin(), g.entity_tokens.end());
  return out;
}

}  // namespace

FaceFamilies preview_families(const kelvane::core::PreviewData& p) {
  FaceFamilies families;
  if (p.error) return families;
  auto pockets = tokens_of(p.pocket_groups);
  auto open = tokens_of(p.open_pocket_groups);
  pockets.insert(pockets.end(), open.begin(), open.end());
  add(families, "Pocket", pockets);
  if (p.apocket_groups) add(families, "A.Pocket", tokens_of(*p.apocket_groups));
  add(families, "Bore", tokens_of(p.bore_groups));
  if (p.over_island_groups) add(families, "Over Island", tokens_of(*p.over_island_groups));
  if (p.finish) {
    std::vector<std::string> islands;
    for (const auto& g : p.finish->island_groups) islands.insert(islands.end(), g.all_face_tokens.begin(), g.all_face_tokens.end());
    add(families, "Island", islands);
  }
  if (p.rough) {
    std::vector<std::string> floors;
    for (const auto& f : p.rough->island_floors)
      if (!f.entity_token.empty()) floors.push_back(f.entity_token);
    add(families, "Island Floor", floors);
  }
  if (p.surface_3d) {
    add(families, "3D Blend", tokens_of(p.surface_3d->blend_groups));
    add(families, "3D Scallop", tokens_of(p.surface_3d->scallop_groups));
    add(families, "3D Contour", tokens_of(p.surface_3d->contour_groups));
    add(families, "3D Parallel", tokens_of(p.surface_3d->parallel_groups));
  }
  return families;
}

CustomDialog open_custom_dialog(PartSession& session, const std::string& library) {
  session.entry->run({});
  CustomDialog d{session.host.ui()->press(kelvane::CommandDeck::COMMAND_ID_MAIN)};
  d.pick("toolLibrary", library, "option --library");
  d.scan();
  return d;
}

const kelvane::core::PreviewData* dialog_preview() {
  auto deck = host::loader().loadAs<kelvane::CommandDeck>("command_deck");
  const auto& preview = deck->preview_data();
  return preview ? &*preview : nullptr;
}

int run_scan(const Args& args) {
  PartOptions part;
  std::map<std::string, std::string> values;
  Args hostArgs = parse_part_options(args, part, {"--library", "--svg"}, values);
  HostOptions options;
  parse_host_options(hostArgs, options);
  if (!values.count("--library")) values["--library"] = "Orrimax Tools Library.json";

  PartSession session(options, part, std::cout);
  CustomDialog d = open_custom_dialog(session, values["--library"]);
  const kelvane::core::PreviewData* preview = dialog_preview();
  const bool failed = !preview || preview->error;
  if (!failed) d.tickAll();
  d.print(std::cout);
  if (preview && !part.json.empty()) {
    std::ofstream out(part.json);
    if (!out) throw UsageError("option --json: cannot write '" + part.json + "'");
    out << kelvane::core::json_io::to_json(*preview).dump(2) << "\n";
  }
  if (values.count("--svg")) write_svg(values["--svg"], session.setup, preview ? preview_families(*preview) : FaceFamilies{});
  d.dialog->pressCancel();
  session.entry->stop({});
  if (failed) {
    std::cerr << "kelvane-sim scan: the preview scan failed (see above)\n";
    return 1;
  }
  return 0;
}

}  // namespace driver
