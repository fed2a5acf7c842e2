// The simulated application: its user interface, the open documents and their products, event processing.
#pragma once

#include <functional>
#include <vector>

#include "host/api/core.h"

namespace sim {

class SimProducts : public host::Products {
 public:
  size_t count() const override { return items_.size(); }
  host::Ptr<host::Product> item(size_t i) const override { return i < items_.size() ? items_[i] : nullptr; }
  host::Ptr<host::Product> itemByProductType(const std::string& type) const override;
  void add(host::Ptr<host::Product> p) { items_.push_back(std::move(p)); }

 private:
  std::vector<host::Ptr<host::Product>> items_;
};

// A document holds a design product and, once a CAM setup is wanted, a CAM product.
class SimDocument : public host::Document {
 public:
  explicit SimDocument(std::string name) : name_(std::move(name)), products_(std::make_shared<SimProducts>()) {}
  std::string name() const override { return name_; }
  host::Ptr<host::Products> products() const override { return products_; }
  void addProduct(host::Ptr<host::Product> p) { products_->add(std::move(p)); }

 private:
  std::string name_;
  host::Ptr<SimProducts> products_;
};

class SimApplication : public host::Application {
 public:
  host::Ptr<host::UserInterface> userInterface() override { return ui_; }
  host::Ptr<host::Document> activeDocument() override { return document_; }
  // The CAM product when the document has one (the add-in runs in the CAM workspace), else its first product.
  host::Ptr<host::Product> activeProduct() override;
  void doEvents() override;

  // ---- simulation controls
  void setUserInterface(host::Ptr<host::UserInterface> ui) { ui_ = std::move(ui); }
  void setActiveDocument(host::Ptr<host::Document> doc) { document_ = std::move(doc); }
  // Called on every doEvents(): toolpath futures and the progress dialog advance through these.
  void addEventListener(std::function<void()> f) { listeners_.push_back(std::move(f)); }
  size_t eventCount() const { return events_; }

 private:
  host::Ptr<host::UserInterface> ui_;
  host::Ptr<host::Document> document_;
  std::vector<std::function<void()>> listeners_;
  size_t events_ = 0;
};

}  // namespace sim
