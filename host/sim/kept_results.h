// Results the host keeps across calls for the next call that asks the same (a face's outline from a setup, the
// models' mesh, a library's parse, a pocket's plan, a setup's stock), in stores of the whole process under one
// policy:
// - Owner: the process. Each store is made on its first use and lives until the process ends; every store
//   registers here, so that one call reaches them all.
// - Size: each store is bounded by a number of entries and by a weight (points, cells, bytes), given where the
//   store is declared; an entry heavier than the whole bound is not kept.
// - Eviction: keeping one more entry past a bound drops the least recently used first. An entry made from a
//   body's shape goes when the body goes: it is keyed by the body's serial (SimBody::serial), never by an
//   address or a weak pointer into the body, which would hold the body's memory for as long as the entry stays.
// - Forgetting: forgetKeptResults() empties every store.
// Nothing is kept, and nothing found, unless speed().keeping; the models' mesh alone is kept by the plain
// computation as well (every 3D operation of a setup drops its cutters on it).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace sim {

// A store of kept results: registered while it lives.
class KeptStore {
 public:
  KeptStore(const KeptStore&) = delete;
  KeptStore& operator=(const KeptStore&) = delete;
  // Drops every entry made from that body's shape.
  virtual void forgetBody(uint64_t body) = 0;
  // Drops every entry.
  virtual void forgetAll() = 0;

 protected:
  KeptStore();
  virtual ~KeptStore();
};

// Every store forgets what it kept of the body (a body calls it as it goes).
void forgetKeptOfBody(uint64_t body);
// Every store forgets everything it kept.
void forgetKeptResults();

// The store most entries go to: values by key, least recently used dropped first, safe to use from any thread.
// `Key` is ordered; the bodies an entry was made from are given as it is kept.
template <class Key, class Value>
class KeptLru final : public KeptStore {
 public:
  KeptLru(size_t maxEntries, size_t maxWeight) : maxEntries_(maxEntries), maxWeight_(maxWeight) {}

  std::optional<Value> find(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    order_.splice(order_.begin(), order_, it->second);
    return it->second->value;
  }
  void keep(const Key& key, Value value, size_t weight, std::vector<uint64_t> bodies) {
    if (weight > maxWeight_) return;
    std::list<Entry> dropped;  // freed once the lock is let go: a value's end may reach other stores
    std::lock_guard<std::mutex> lock(mutex_);
    if (auto it = index_.find(key); it != index_.end()) drop(it->second, dropped);
    while (!order_.empty() && (order_.size() >= maxEntries_ || weight_ + weight > maxWeight_))
      drop(std::prev(order_.end()), dropped);
    order_.push_front({key, std::move(value), weight, std::move(bodies)});
    index_.emplace(key, order_.begin());
    weight_ += weight;
  }
  void forgetBody(uint64_t body) override {
    std::list<Entry> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = order_.begin(); it != order_.end();) {
      auto next = std::next(it);
      if (std::find(it->bodies.begin(), it->bodies.end(), body) != it->bodies.end()) drop(it, dropped);
      it = next;
    }
  }
  void forgetAll() override {
    std::list<Entry> dropped;
    std::lock_guard<std::mutex> lock(mutex_);
    dropped.splice(dropped.end(), order_);
    index_.clear();
    weight_ = 0;
  }
  size_t entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return order_.size();
  }

 private:
  struct Entry {
    Key key;
    Value value;
    size_t weight;
    std::vector<uint64_t> bodies;
  };
  using Iter = typename std::list<Entry>::iterator;
  // Under the lock.
  void drop(Iter it, std::list<Entry>& dropped) {
    weight_ -= it->weight;
    index_.erase(it->key);
    dropped.splice(dropped.end(), order_, it);
  }

  const size_t maxEntries_, maxWeight_;
  std::mutex mutex_;
  std::list<Entry> order_;  // most recently used first
  std::map<Key, Iter> index_;
  size_t weight_ = 0;
};

}  // namespace sim
