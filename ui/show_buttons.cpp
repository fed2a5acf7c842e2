// The show buttons of the group rows: the row's feature group from the last scan becomes the highlight
// selection, so the host shows where it lies. A failure is reported in a message box.
#include <charconv>

#include "host/api/brep.h"
#include "ui/dialog_inputs.h"

namespace kelvane::command_deck {

namespace {

using Tokens = std::optional<std::vector<std::string>>;  // absent: the row has no group

template <class List>
const typename List::value_type* at(const List& list, long index) {
  if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
  return &list[static_cast<size_t>(index)];
}

std::vector<std::string> one(const std::string& token) {
  return token.empty() ? std::vector<std::string>{} : std::vector<std::string>{token};
}

template <class Group>
Tokens group_tokens(const std::vector<Group>& list, long index) {
  auto group = at(list, index);
  return group ? Tokens(group->entity_tokens) : std::nullopt;
}

const core::Preview3d& preview_3d(const core::PreviewData& p) {
  static const core::Preview3d none;
  return p.surface_3d ? *p.surface_3d : none;
}

// The row number: the identifier's part after its last "_", a whole number.
long row_index(const std::string& id) {
  const std::string digits = id.substr(id.rfind('_') + 1);
  long value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    throw host::HostError("'" + id + "' names no row");
  return value;
}

}  // namespace

const std::vector<ShowFamily>& show_families() {
  using P = const core::PreviewData&;
  static const std::vector<ShowFamily> families{
      {"pocket_show_", false, "findEntityByToken error:\n", "Show pocket error: ",
       [](P p, long i) -> Tokens {
         if (i >= 0 && static_cast<size_t>(i) < p.pocket_groups.size()) return group_tokens(p.pocket_groups, i);
         return group_tokens(p.open_pocket_groups, i - static_cast<long>(p.pocket_groups.size()));
       }},
      {"through_show_", false, "Through findEntity error: ", "Through Show error: ",
       [](P p, long i) -> Tokens {
         auto group = at(p.through_groups, i);
         return group ? Tokens(group->edge_tokens) : std::nullopt;
       }},
      {"apocket_show_", false, "A.Pocket findEntityByToken error:\n", "A.Pocket Show error: ",
       [](P p, long i) -> Tokens { return p.apocket_groups ? group_tokens(*p.apocket_groups, i) : std::nullopt; }},
      {"rough_island_show_", false, nullptr, "Rough Island Show error: ",
       [](P p, long i) -> Tokens {
         auto entry = p.rough ? at(p.rough->island_floors, i) : nullptr;
         return entry ? Tokens(one(entry->entity_token)) : std::nullopt;
       }},
      {"rough_open_show_", false, nullptr, "Open Pocket Show error: ",
       [](P p, long i) -> Tokens {
         auto entry = p.rough ? at(p.rough->open_pockets, i) : nullptr;
         return entry ? Tokens(one(entry->entity_token)) : std::nullopt;
       }},
      {"finish_floor_show_", false, nullptr, "Finish Floor Show error: ",
       [](P p, long i) -> Tokens {
         auto entry = p.finish ? at(p.finish->floor.z_groups, i) : nullptr;
         return entry ? Tokens(one(entry->entity_token)) : std::nullopt;
       }},
      {"finish_island_show_", false, nullptr, "Finish Island Show error: ",
       [](P p, long i) -> Tokens {
         auto group = p.finish ? at(p.finish->island_groups, i) : nullptr;
         return group ? Tokens(group->all_face_tokens) : std::nullopt;
       }},
      {"rough_over_show_", false, nullptr, "Rough Over Island Show error: ",
       [](P p, long i) -> Tokens {
         return p.over_island_groups ? group_tokens(*p.over_island_groups, i) : std::nullopt;
       }},
      {"finish_over_show_", false, nullptr, "Finish Over Island Show error: ",
       [](P p, long i) -> Tokens {
         return p.over_island_groups ? group_tokens(*p.over_island_groups, i) : std::nullopt;
       }},
      {"3d_rough_show", true, nullptr,
       "3D Rough Show error: ", [](P p, long) -> Tokens { return preview_3d(p).all_3d_tokens; }},
      {"3d_blend_show_", false, nullptr,
       "3D Blend Show error: ", [](P p, long i) -> Tokens { return group_tokens(preview_3d(p).blend_groups, i); }},
      {"3d_scallop_show_", false, nullptr,
       "3D Scallop Show error: ", [](P p, long i) -> Tokens { return group_tokens(preview_3d(p).scallop_groups, i); }},
      {"3d_contour_show_", false, nullptr,
       "3D Contour Show error: ", [](P p, long i) -> Tokens { return group_tokens(preview_3d(p).contour_groups, i); }},
      {"3d_parallel_show_", false, nullptr, "3D Parallel Show error: ",
       [](P p, long i) -> Tokens { return group_tokens(preview_3d(p).parallel_groups, i); }},
  };
  return families;
}

void CommandDeckModule::show_group(const ShowFamily& family, const host::Ptr<host::BoolValueCommandInput>& button) {
  const std::string id = button->id();
  button->value(false);
  auto app = host::Application::get();
  if (!app) throw host::HostError("no host application");
  auto ui = app->userInterface();
  try {
    if (!_preview_data) throw host::HostError("no preview yet: press Scan Preview first");
    const long index = family.exact ? 0 : row_index(id);
    const Tokens tokens = family.tokens(*_preview_data, index);
    if (!tokens || tokens->empty()) return;
    auto document = app->activeDocument();
    if (!document) throw host::HostError("no active document");
    auto products = document->products();
    if (!products) throw host::HostError("the document has no products");
    auto design = host::cast<host::Design>(products->itemByProductType("DesignProductType"));
    if (!design) return;

    auto look_up_and_show = [&] {
      std::vector<host::Ptr<host::Base>> collection;
      for (const auto& token : *tokens)
        for (const auto& entity : design->findEntityByToken(token)) collection.push_back(entity);
      if (!collection.empty()) _highlight_faces(collection);
    };
    if (!family.inner_message) {
      look_up_and_show();
      return;
    }
    try {
      look_up_and_show();
    } catch (const std::exception& e) {
      if (ui) ui->messageBox(family.inner_message + std::string(e.what()));
    }
  } catch (const std::exception& e) {
    if (ui) ui->messageBox(family.outer_message + std::string(e.what()));
  }
}

}  // namespace kelvane::command_deck
