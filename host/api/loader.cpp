#include "host/api/loader.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace host {

Module::~Module() = default;
ModuleLoadError::ModuleLoadError(const std::string& what) : std::runtime_error(what) {}
ModuleLoadError::~ModuleLoadError() = default;
ModuleLoader::~ModuleLoader() = default;

namespace {
ModuleLoader*& installedLoader() {
  static ModuleLoader* loader = nullptr;
  return loader;
}

std::string demangle(const char* name) {
  int status = 0;
  char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
  std::string text = (status == 0 && out) ? out : name;
  std::free(out);
  // std::throw_with_nested wraps the thrown type; show the type that was thrown.
  const std::string wrap = "std::_Nested_exception<";
  if (text.rfind(wrap, 0) == 0 && text.back() == '>') text = text.substr(wrap.size(), text.size() - wrap.size() - 1);
  return text;
}

void collect(const std::exception_ptr& ep, std::vector<std::string>& lines) {
  try {
    std::rethrow_exception(ep);
  } catch (const std::exception& e) {
    std::string line = demangle(typeid(e).name()) + ": " + e.what();
    try {
      std::rethrow_if_nested(e);
    } catch (...) {
      // The nested exception, whatever its type, is collected into the trace before the one that wraps it.
      collect(std::current_exception(), lines);
      lines.push_back("");
      lines.push_back("The above exception was the direct cause of the following exception:");
      lines.push_back("");
    }
    lines.push_back(line);
  } catch (const Interrupt& i) {
    lines.push_back("host::Interrupt: " + i.reason());
  } catch (...) {
    // Neither a std::exception nor an interrupt: the trace names its type alone.
    auto* t = abi::__cxa_current_exception_type();
    lines.push_back((t ? demangle(t->name()) : std::string("unknown")) + ": unknown error");
  }
}
}  // namespace

ModuleLoader& ModuleLoader::instance() {
  if (!installedLoader()) throw HostError("no module loader is installed");
  return *installedLoader();
}

void ModuleLoader::install(ModuleLoader* loader) { installedLoader() = loader; }

std::string format_trace() {
  auto ep = std::current_exception();
  if (!ep) return "NoneType: None\n";
  std::vector<std::string> lines;
  collect(ep, lines);
  std::string out = "Traceback (most recent call last):\n";
  for (const auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace host
