#include "simcard/firmware/shared_block.h"

namespace simcard::fw {

// The words are moved with the compiler's atomic built-ins, which act on any
// aligned 32-bit location whatever field type overlays it.

void SharedStore(void* shared_dst, const void* src, std::size_t bytes) {
  auto* d = static_cast<std::uint32_t*>(shared_dst);
  const auto* s = static_cast<const std::uint32_t*>(src);
  for (std::size_t i = 0; i < bytes / 4; ++i) __atomic_store_n(d + i, s[i], __ATOMIC_RELAXED);
}

void SharedLoad(void* dst, const void* shared_src, std::size_t bytes) {
  auto* d = static_cast<std::uint32_t*>(dst);
  const auto* s = static_cast<const std::uint32_t*>(shared_src);
  for (std::size_t i = 0; i < bytes / 4; ++i) d[i] = __atomic_load_n(s + i, __ATOMIC_RELAXED);
}

void SharedZero(void* shared_dst, std::size_t bytes) {
  auto* d = static_cast<std::uint32_t*>(shared_dst);
  for (std::size_t i = 0; i < bytes / 4; ++i) __atomic_store_n(d + i, 0u, __ATOMIC_RELAXED);
}

}  // namespace simcard::fw
