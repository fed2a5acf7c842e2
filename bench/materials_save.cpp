// Saving one preset as Manage Materials does (read the user's file under its lock, add the preset, write it)
// with thousands of presets already in the file: the time should grow with the file, no faster.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "common/json_text.h"
#include "store/cutting_data.h"

extern "C" host::Module* kelvane_module_create(const host::ModuleInfo& info);

namespace {

namespace fs = std::filesystem;

void BM_SaveOnePresetBesideMany(benchmark::State& state) {
  char pattern[] = "/tmp/kelvane_bench_materials_XXXXXX";
  if (::mkdtemp(pattern) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  ::setenv("APPDATA", pattern, 1);
  std::shared_ptr<kelvane::CuttingData> store(dynamic_cast<kelvane::CuttingData*>(
      kelvane_module_create({"cutting_data", std::string(pattern) + "/cutting_data.so", pattern})));
  kelvane::ordered_json presets = kelvane::ordered_json::object();
  auto& entries =
      static_cast<kelvane::ordered_json::object_t::Container&>(presets.get_ref<kelvane::ordered_json::object_t&>());
  for (int64_t i = 0; i < state.range(0); ++i)
    entries.emplace_back("Preset " + std::to_string(i),
                         kelvane::ordered_json{{"Milling", {{"Vc", 100 + i % 50}, {"fz", 0.05}}}});
  store->save_user_material_db(presets);
  for (auto _ : state) {
    const auto result = store->update_user_material_db([](kelvane::ordered_json& user) {
      user["Bench preset"] = kelvane::ordered_json{{"Milling", {{"Vc", 120}, {"fz", 0.04}}}};
      return true;
    });
    benchmark::DoNotOptimize(result);
  }
  state.SetComplexityN(state.range(0));
  std::error_code ec;
  fs::remove_all(pattern, ec);
}
BENCHMARK(BM_SaveOnePresetBesideMany)->Arg(1000)->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
