#include "host/sim/application.h"

namespace sim {

host::Ptr<host::Product> SimProducts::itemByProductType(const std::string& type) const {
  for (const auto& p : items_)
    if (p && p->productType() == type) return p;
  return nullptr;
}

host::Ptr<host::Product> SimApplication::activeProduct() {
  if (!document_) return nullptr;
  auto products = document_->products();
  if (auto cam = products->itemByProductType("CAMProductType")) return cam;
  return products->count() ? products->item(0) : nullptr;
}

void SimApplication::doEvents() {
  ++events_;
  // Listeners may add listeners: those run from the next call on. Each runs from a copy, as an addition can
  // move the stored functions while one of them is running.
  size_t n = listeners_.size();
  for (size_t i = 0; i < n; ++i) {
    auto listener = listeners_[i];
    listener();
  }
}

}  // namespace sim
