#include "host/sim/brep/entity_arena.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace sim {

namespace {
// One transparent huge page: a large part's scans then walk its entities through a few page-table entries instead
// of one per entity (most of what such a scan costs on a big part is the walk from one scattered page to the
// next). Memory is taken from the system only where it is touched, so a small part costs one page or so.
constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

// `bytes` (a multiple of the block size) at a block-aligned address, marked for huge pages.
std::byte* mapBlock(std::size_t bytes) {
  const std::size_t span = bytes + kBlockBytes;
  void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (start + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
  if (aligned > start) munmap(raw, aligned - start);
  if (const std::uintptr_t end = aligned + bytes; end < start + span)
    munmap(reinterpret_cast<void*>(end), start + span - end);
  auto* block = reinterpret_cast<std::byte*>(aligned);
  madvise(block, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the block works as well
  return block;
}
}  // namespace

EntityArena::~EntityArena() {
  for (const auto& [block, bytes] : blocks_) munmap(block, bytes);
}

void* EntityArena::allocate(std::size_t bytes, std::size_t align) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto padding = [&] {
    const auto at = reinterpret_cast<std::uintptr_t>(next_);
    return (align - at % align) % align;
  };
  if (!next_ || padding() + bytes > left_) {
    const std::size_t size = (bytes + align + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
    blocks_.emplace_back(mapBlock(size), size);
    next_ = blocks_.back().first;
    left_ = size;
  }
  const std::size_t pad = padding();
  std::byte* out = next_ + pad;
  next_ = out + bytes;
  left_ -= pad + bytes;
  return out;
}

}  // namespace sim
