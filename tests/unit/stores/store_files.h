// Test fixture for the stores: a private temporary folder that APPDATA points at (the real environment's
// folders are never touched), the module built in-process with its own folder, and file helpers.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "host/api/loader.h"

// Every module file exports this; a test executable links exactly one module's objects.
extern "C" host::Module* kelvane_module_create(const host::ModuleInfo& info);

namespace kelvane::testing {

namespace fs = std::filesystem;

class ScopedEnv {
 public:
  explicit ScopedEnv(std::string name) : name_(std::move(name)) {
    if (const char* v = std::getenv(name_.c_str())) old_ = v;
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_.c_str(), old_->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  void set(const std::string& value) { ::setenv(name_.c_str(), value.c_str(), 1); }
  void unset() { ::unsetenv(name_.c_str()); }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class StoreFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvane_store_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    fs::create_directories(module_dir());
    fs::create_directories(appdata());
    fs::create_directories(home());
    appdata_env_.set(appdata().string());
    home_env_.set(home().string());
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  fs::path appdata() const { return root_ / "appdata"; }
  fs::path home() const { return root_ / "home"; }
  fs::path module_dir() const { return root_ / "addin"; }

  // A fresh module object, as a (re)load builds it: its top-level code runs now, under the current environment.
  template <class Iface>
  std::shared_ptr<Iface> build_module(const std::string& name) {
    host::ModuleInfo info{name, (module_dir() / (name + ".so")).string(), module_dir().string()};
    std::shared_ptr<host::Module> m(kelvane_module_create(info));
    return std::dynamic_pointer_cast<Iface>(m);
  }

  static std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void write(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }

  ScopedEnv appdata_env_{"APPDATA"};
  ScopedEnv home_env_{"HOME"};
  fs::path root_;
};

}  // namespace kelvane::testing
