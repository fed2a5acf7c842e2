// Opening the sample tool library as a run does: the first opening of a file parses it, every further opening of
// the unchanged file hands out tools of its own that read the kept parse; and the run's use of an opening (the
// flat end mill query and each mill's diameter read). A run opens the library once per operation family.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include "host/sim/cam/cam_tools.h"

namespace {

namespace fs = std::filesystem;

// A temporary APPDATA with the sample libraries, removed when the program ends.
struct AppData {
  std::string path;
  AppData() {
    std::string pattern = (fs::temp_directory_path() / "kelvane-bench-library-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) return;
    path = pattern;
    ::setenv("APPDATA", path.c_str(), 1);
    sim::installSampleLibraries(path);
  }
  ~AppData() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

const std::string& appData() {
  static const AppData folder;
  return folder.path;
}

const std::string kLibrary = "Orrimax Tools Library.json";

// What the first opening of a file costs beyond reading it.
void BM_ParseLibrary(benchmark::State& state) {
  std::ifstream in(sim::sampleLibraryFolder() + "/" + kLibrary, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.empty()) return state.SkipWithError("no sample library");
  for (auto _ : state) benchmark::DoNotOptimize(sim::SimToolLibrary::fromText(text));
}

void BM_OpenAgainAndQuery(benchmark::State& state) {
  if (appData().empty()) return state.SkipWithError("no temporary folder");
  auto url = host::URL::create("toollibraryroot://Local/" + kLibrary);
  sim::installCamManager();
  auto libraries = host::CAMManager::get()->libraryManager()->toolLibraries();
  libraries->toolLibraryAtURL(url);  // the first opening parses
  size_t mills = 0;
  for (auto _ : state) {
    auto library = libraries->toolLibraryAtURL(url);
    auto query = library->createQuery();
    query->criteria()->add("tool_type", host::ValueInput::createByString("flat end mill"));
    mills = 0;
    for (const auto& r : query->execute()) {
      auto d = r->tool()->parameters()->itemByName("tool_diameter");
      benchmark::DoNotOptimize(host::cast<host::FloatParameterValue>(d->value())->value());
      ++mills;
    }
  }
  state.counters["mills"] = static_cast<double>(mills);
}

}  // namespace

BENCHMARK(BM_ParseLibrary)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenAgainAndQuery)->Unit(benchmark::kMicrosecond);
