#include "host/sim/entity_arena.h"

#include <algorithm>
#include <cstdint>

namespace sim {

namespace {
// Large enough that a plate's faces take a few blocks, small enough that a cube wastes little.
constexpr std::size_t kBlockBytes = 256 * 1024;
}  // namespace

void* EntityArena::allocate(std::size_t bytes, std::size_t align) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto padding = [&] {
    const auto at = reinterpret_cast<std::uintptr_t>(next_);
    return (align - at % align) % align;
  };
  if (!next_ || padding() + bytes > left_) {
    const std::size_t size = std::max(kBlockBytes, bytes + align);
    blocks_.push_back(std::make_unique<std::byte[]>(size));
    next_ = blocks_.back().get();
    left_ = size;
  }
  const std::size_t pad = padding();
  std::byte* out = next_ + pad;
  next_ = out + bytes;
  left_ -= pad + bytes;
  return out;
}

}  // namespace sim
