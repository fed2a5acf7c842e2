// A value an entity computes on first ask and keeps for every later one, safe from several threads: the first
// thread to finish publishes its value, and every later ask reads it with one atomic load. Threads that ask at
// the same moment each compute (the same call on the same shape, the same bits) and all return the one published;
// no lock is held while computing, so a computation may ask other entities, or wait for threads that do.
#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace sim {

template <class T>
class Once {
 public:
  Once() = default;
  Once(const Once&) = delete;
  Once& operator=(const Once&) = delete;
  ~Once() { delete value_.load(std::memory_order_relaxed); }

  // The value kept, or null.
  const T* find() const noexcept { return value_.load(std::memory_order_acquire); }
  // The value kept, or `make()` kept now; a failure of `make` keeps nothing (the next ask computes again).
  template <class F>
  const T& get(F&& make) const {
    if (const T* kept = find()) return *kept;
    return keep(std::forward<F>(make)());
  }
  // Keeps `value` unless one is kept already; returns the one kept.
  const T& keep(T value) const { return keep(std::make_unique<T>(std::move(value))); }
  const T& keep(std::unique_ptr<T> value) const {
    const T* expected = nullptr;
    if (value_.compare_exchange_strong(expected, value.get(), std::memory_order_acq_rel, std::memory_order_acquire))
      return *value.release();
    return *expected;
  }
  // Drops the value: only while no other thread reads it (the body goes).
  void reset() noexcept { delete value_.exchange(nullptr, std::memory_order_acq_rel); }

 private:
  mutable std::atomic<const T*> value_{nullptr};
};

}  // namespace sim
