// A body's entities side by side in memory, in index order. A body read from a large file is built after the
// reader has freed millions of small objects, so entities allocated one by one land in those holes, scattered over
// the whole heap: a scan over every face then meets a fresh cache line and page per face. Allocated from a few
// large blocks instead (huge pages where the system gives them), neighbouring faces (and the evaluators made for
// them in face order) share pages and lines. The blocks go when the last entity allocated from them goes (each
// entity's control block holds the arena).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace sim {

class EntityArena {
 public:
  EntityArena() = default;
  EntityArena(const EntityArena&) = delete;
  EntityArena& operator=(const EntityArena&) = delete;
  ~EntityArena();
  void* allocate(std::size_t bytes, std::size_t align);

 private:
  std::mutex mutex_;
  std::vector<std::pair<std::byte*, std::size_t>> blocks_;
  std::byte* next_ = nullptr;
  std::size_t left_ = 0;
};

// For std::allocate_shared: memory is given back with the arena, never one object at a time.
template <class T>
class ArenaAllocator {
 public:
  using value_type = T;
  explicit ArenaAllocator(std::shared_ptr<EntityArena> arena) : arena_(std::move(arena)) {}
  template <class U>
  ArenaAllocator(const ArenaAllocator<U>& other) : arena_(other.arena()) {}  // NOLINT: allocator rebinding
  T* allocate(std::size_t n) { return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T*, std::size_t) noexcept {}
  const std::shared_ptr<EntityArena>& arena() const { return arena_; }
  template <class U>
  bool operator==(const ArenaAllocator<U>& other) const {
    return arena_ == other.arena();
  }

 private:
  std::shared_ptr<EntityArena> arena_;
};

// `T` made in `arena`, or on the heap as before when there is none.
template <class T, class... Args>
std::shared_ptr<T> makeIn(const std::shared_ptr<EntityArena>& arena, Args&&... args) {
  if (!arena) return std::make_shared<T>(std::forward<Args>(args)...);
  return std::allocate_shared<T>(ArenaAllocator<T>(arena), std::forward<Args>(args)...);
}

}  // namespace sim
