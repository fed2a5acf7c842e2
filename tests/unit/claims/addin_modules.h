// Loads the built registry modules through a fresh simulated loader per test, so module state starts empty.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "host/sim/loader/module_loader.h"

class AddinModulesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    loader_ = std::make_unique<sim::DlModuleLoader>();
    loader_->appendPath(KELVANE_ADDIN_DIR);
    host::ModuleLoader::install(loader_.get());
  }
  void TearDown() override {
    loader_->unloadAll();
    host::ModuleLoader::install(nullptr);
  }
  sim::DlModuleLoader& loader() { return *loader_; }

 private:
  std::unique_ptr<sim::DlModuleLoader> loader_;
};

// A face as far as the registries see one: a handle with an entity token.
struct TokenFace {
  std::string token;
  std::string entityToken() const { return token; }
};
