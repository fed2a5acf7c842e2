// kelvane-sim scan [PART]: the custom mode's preview as a programmer sees it. Opens the part with a setup,
// starts the add-in, presses the main command, switches to custom mode, presses Scan Preview, ticks every
// family offered and prints what the dialog then shows: the operation list, the hole diameter and thread
// lists, and every filled group row with its title and tools ([preselected]).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "app/custom_mode.h"
#include "app/driver.h"
#include "app/svg_picture.h"
#include "core/run_inputs_json.h"
#include "ui/command_deck.h"

namespace driver {

namespace {

// The families the operation list offers, by their keys in the preview, named as the list names them.
constexpr std::pair<const char*, const char*> FAMILY_NAMES[] = {
    {"roughing", "Roughing"},
    {"finishing", "Finishing"},
    {"pocket", "Pocket"},
    {"through_pocket", "Through Pocket"},
    {"bore", "Bore Milling"},
    {"drilling", "Drilling"},
    {"predrill", "Pre-Drill"},
    {"tapping", "Tapping"},
    {"threadmill", "Thread Milling"},
    {"chamfer_hole", "Chamfer Hole"},
    {"A.Pocket", "A.Pocket"},
    {"3D Rough", "3D Rough"},
    {"3D Finish", "3D Finish"},
};

// Works for any range of groups with entity_tokens. Repeats are kept, as build_scene lists a
// family once per face token anyway.
template <class Groups>
void add_tokens(std::vector<std::string>& out, const Groups& groups) {
  for (const auto& g : groups) out.insert(out.end(), g.entity_tokens.begin(), g.entity_tokens.end());
}

}  // namespace

// Gives the offered families in the order of FAMILY_NAMES, not that of available_ops. A family's
// position in the result is the index that scene items later hold. An offered family without
// geometry still gets its entry, and a preview with an error gives none.
FaceFamilies preview_families(const kelvane::core::PreviewData& p) {
  FaceFamilies families;
  if (p.error) return families;
  for (const auto& [key, name] : FAMILY_NAMES) {
    if (std::find(p.available_ops.begin(), p.available_ops.end(), key) == p.available_ops.end()) continue;
    PictureFamily family{name, {}};
    auto& faces = family.faces;
    // As a std::string, the key is compared by its text in the branches below; two const char
    // pointers would compare addresses.
    const std::string k = key;
    if (k == "roughing") {
      if (p.rough) {
        for (const auto& f : p.rough->island_floors) faces.push_back(f.entity_token);
        for (const auto& o : p.rough->open_pockets) faces.push_back(o.entity_token);
      }
      // Over-island groups are added here and again under finishing, so one face can belong to
      // both families.
      if (p.over_island_groups) add_tokens(faces, *p.over_island_groups);
    } else if (k == "finishing") {
      if (p.finish) {
        // This assignment replaces the list, so it has to come before the island groups are
        // appended.
        faces = p.finish->floor.entity_tokens;
        for (const auto& g : p.finish->island_groups)
          faces.insert(faces.end(), g.all_face_tokens.begin(), g.all_face_tokens.end());
      }
      if (p.over_island_groups) add_tokens(faces, *p.over_island_groups);
    } else if (k == "pocket") {
      add_tokens(faces, p.pocket_groups);
      add_tokens(faces, p.open_pocket_groups);
    } else if (k == "through_pocket") {
      // Through pockets are given by edges instead of faces, which makes build_scene draw them as
      // openings.
      for (const auto& g : p.through_groups)
        family.edges.insert(family.edges.end(), g.edge_tokens.begin(), g.edge_tokens.end());
    } else if (k == "bore") {
      add_tokens(faces, p.bore_groups);
    } else if (k == "A.Pocket") {
      if (p.apocket_groups) add_tokens(faces, *p.apocket_groups);
    } else if (k == "3D Rough") {
      if (p.surface_3d) faces = p.surface_3d->all_3d_tokens;
    } else if (k == "3D Finish") {
      if (p.surface_3d) {
        add_tokens(faces, p.surface_3d->blend_groups);
        add_tokens(faces, p.surface_3d->scallop_groups);
        add_tokens(faces, p.surface_3d->contour_groups);
        add_tokens(faces, p.surface_3d->parallel_groups);
      }
    } else if (p.hole_faces) {
      // The keys left here are the hole families, such as "tapping"; each takes the holes whose
      // own family field equals its key.
      for (const auto& h : *p.hole_faces)
        if (h.family == k) faces.insert(faces.end(), h.entity_tokens.begin(), h.entity_tokens.end());
    }
    // faces refers into family, so the empty tokens must be removed before family is moved away.
    std::erase(faces, std::string());
    families.push_back(std::move(family));
  }
  return families;
}

// Starts the add-in, opens its main command and scans. The library is picked first so that the
// scan runs with that choice in place. Closing the dialog and stopping the add-in are left to the
// caller.
CustomDialog open_custom_dialog(PartSession& session, const std::string& library) {
  session.entry->run({});
  CustomDialog d{session.host.ui()->press(kelvane::CommandDeck::COMMAND_ID_MAIN)};
  d.pick("toolLibrary", library, "option --library");
  d.scan();
  return d;
}

// Null when the deck holds no preview. The pointer carries no ownership; run_scan is done with the
// data before it cancels the dialog and stops the add-in.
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
  // The default is stored in values so that the size check and the dialog use the same library
  // name.
  if (!values.count("--library")) values["--library"] = "Orrimax Tools Library.json";
  check_tool_library_size(options, values["--library"]);

  PartSession session(options, part, std::cout);
  CustomDialog d = open_custom_dialog(session, values["--library"]);
  const kelvane::core::PreviewData* preview = dialog_preview();
  // A missing preview and one that carries an error both count as failure. The dialog is still
  // printed then, only without ticking families.
  const bool failed = !preview || preview->error;
  if (!failed) d.tickAll();
  d.print(std::cout);
  // A preview with an error is still written, so the JSON can show it; only a missing one is left
  // out.
  if (preview && !part.json.empty()) {
    std::ofstream out(part.json);
    if (!out) throw UsageError("option --json: cannot write '" + part.json + "'");
    out << kelvane::core::json_io::to_json(*preview).dump(2) << "\n";
  }
  // After a failed scan the family list is empty, and the picture is written without families.
  if (values.count("--svg"))
    write_svg(values["--svg"], session.setup, preview ? preview_families(*preview) : FaceFamilies{}, {},
              "preview of " + std::filesystem::path(part.part).filename().string());
  d.dialog->pressCancel();
  session.entry->stop({});
  // The failure is returned only now, after the output is written, the dialog cancelled and the
  // add-in stopped.
  if (failed) {
    std::cerr << "kelvane-sim scan: the preview scan failed (see above)\n";
    return 1;
  }
  return 0;
}

}  // namespace driver
