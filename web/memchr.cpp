// memchr for the page's build: the C library emscripten brings looks at one word at a time, and
// the converter calls memchr for every line it reads and every line it escapes. With WebAssembly's
// 16-byte vectors it looks at 16 bytes at once, and never reads outside the bytes it is given.
#include <wasm_simd128.h>

#include <cstddef>
#include <cstdint>

extern "C" void* memchr(const void* bytes, int wanted, std::size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  const auto byte = static_cast<unsigned char>(wanted);
  if (size >= 16) {
    const v128_t needle = wasm_i8x16_splat(static_cast<std::int8_t>(byte));
    const unsigned char* const last = p + size - 16;
    for (;;) {
      const std::uint32_t hits = wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(p), needle));
      if (hits) return const_cast<unsigned char*>(p + __builtin_ctz(hits));
      if (p == last) return nullptr;
      // The last block may overlap the one before: its bytes there hold no match.
      p = p + 16 <= last ? p + 16 : last;
    }
  }
  for (; size > 0; --size, ++p) {
    if (*p == byte) return const_cast<unsigned char*>(p);
  }
  return nullptr;
}
