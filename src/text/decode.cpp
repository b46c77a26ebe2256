#include "text/decode.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tavrix {

namespace {

// CP437 bytes 128 to 255.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The length of the well-formed UTF-8 sequence at the start of bytes, 0 when there is none; the
// code point in c.
std::size_t Sequence(std::string_view bytes, char32_t& c) {
  const auto b0 = static_cast<unsigned char>(bytes[0]);
  if (b0 < 0x80) {
    c = b0;
    return 1;
  }
  std::size_t n;
  char32_t least;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
    c = b0 & 0x1F;
    least = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    c = b0 & 0x0F;
    least = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    c = b0 & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
}

// Control characters (but TAB) are left out; so are noncharacters, which no page may hold.
bool Shown(char32_t c) {
  if (c == '\t') return true;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  if ((c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE) return false;
  return true;
}

}  // namespace

bool IsUtf8(std::string_view bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t i = 0; i < n;) {
    // Most game text is ASCII: taken eight bytes at a time where it is, and the last few bytes of
    // a line of eight or more as the eight that end it.
    while (i + 8 <= n) {
      std::uint64_t block;
      __builtin_memcpy(&block, bytes.data() + i, 8);
      if (block & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i < n && i + 8 > n && n >= 8) {
      std::uint64_t block;
      __builtin_memcpy(&block, bytes.data() + n - 8, 8);
      if ((block & 0x8080808080808080ull) == 0) break;
    }
    while (i < n && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
    if (i >= n) break;
    char32_t c;
    const std::size_t n = Sequence(bytes.substr(i), c);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace {

#ifdef __SSE2__
// Whether the sixteen bytes at p are printable ASCII: as signed bytes, above 0x1F and below 0x7F.
bool Printable16(const char* p) {
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i shown = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8(0x1F)),
                                      _mm_cmplt_epi8(block, _mm_set1_epi8(0x7F)));
  return _mm_movemask_epi8(shown) == 0xFFFF;
}
#endif

// The end of the run of printable ASCII characters (0x20 to 0x7E) from i, sixteen or eight bytes
// at a time where it is long.
std::size_t PrintableEnd(std::string_view text, std::size_t i) {
#ifdef __SSE2__
  while (i + 16 <= text.size() && Printable16(text.data() + i)) i += 16;
#endif
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  while (i + 8 <= text.size()) {
    std::uint64_t block;
    __builtin_memcpy(&block, text.data() + i, 8);
    // A byte below 0x20, or above 0x7E (0x7F and every byte with the high bit).
    const std::uint64_t low = (block - kOnes * 0x20) & ~block & kHigh;
    const std::uint64_t high = ((block + kOnes * 1) | block) & kHigh;
    if (low | high) break;
    i += 8;
  }
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b >= 0x7F) break;
    ++i;
  }
  return i;
}

}  // namespace

void AppendDecoded(std::string_view piece, bool utf8, std::string& out) {
  for (std::size_t i = 0; i < piece.size();) {
    const auto b = static_cast<unsigned char>(piece[i]);
    if (b >= 0x20 && b < 0x7F) {
      const std::size_t end = PrintableEnd(piece, i + 1);
      out.append(piece.data() + i, end - i);
      i = end;
      continue;
    }
    char32_t c = b;
    std::size_t n = 1;
    if (b >= 0x80) {
      n = utf8 ? Sequence(piece.substr(i), c) : 0;
      // A sequence the line's own check let through is always whole; a piece cut inside one
      // (never done by the writers) falls back to CP437 for its bytes.
      if (n == 0) {
        n = 1;
        c = kCp437High[b - 0x80];
      }
    }
    if (Shown(c)) AppendUtf8(c, out);
    i += n;
  }
}

bool IsPrintableAscii(std::string_view text) {
#ifdef __SSE2__
  // Sixteen bytes at a time, the last sixteen overlapping the ones before.
  if (text.size() >= 16) {
    for (std::size_t i = 0; i + 16 < text.size(); i += 16) {
      if (!Printable16(text.data() + i)) return false;
    }
    return Printable16(text.data() + text.size() - 16);
  }
#endif
  return PrintableEnd(text, 0) == text.size();
}

void AppendDecoded(std::string_view line, std::string& out) {
  AppendDecoded(line, IsUtf8(line), out);
}

std::size_t PlainPrefix(std::string_view text) {
  const char* p = text.data();
  const char* const end = p + text.size();
#ifdef __SSE2__
  // Bytes past ASCII are negative as signed bytes, so "less than a blank" catches them with the
  // controls.
  const __m128i blank = _mm_set1_epi8(0x20), del = _mm_set1_epi8(0x7F), amp = _mm_set1_epi8('&'),
                lt = _mm_set1_epi8('<'), gt = _mm_set1_epi8('>'), quote = _mm_set1_epi8('"');
  const auto odd = [&](const char* at) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    __m128i odd = _mm_or_si128(_mm_cmplt_epi8(v, blank), _mm_cmpeq_epi8(v, del));
    odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi8(v, amp), _mm_cmpeq_epi8(v, lt)));
    odd = _mm_or_si128(odd, _mm_or_si128(_mm_cmpeq_epi8(v, gt), _mm_cmpeq_epi8(v, quote)));
    return static_cast<unsigned>(_mm_movemask_epi8(odd));
  };
  while (end - p >= 16) {
    const unsigned mask = odd(p);
    if (mask != 0) return static_cast<std::size_t>(p - text.data()) + __builtin_ctz(mask);
    p += 16;
  }
  // The rest of a text of 16 bytes or more: the 16 that end it, less those already seen.
  if (p < end && text.size() >= 16) {
    const unsigned mask = odd(end - 16) >> (16 - (end - p));
    return mask != 0 ? static_cast<std::size_t>(p - text.data()) + __builtin_ctz(mask)
                     : text.size();
  }
#endif
  while (p < end && *p >= 0x20 && *p < 0x7F && *p != '&' && *p != '<' && *p != '>' && *p != '"') {
    ++p;
  }
  return static_cast<std::size_t>(p - text.data());
}

std::size_t CodePoints(std::string_view utf8) {
  // Every byte but the continuation bytes (10xxxxxx) starts one, counted eight at a time.
  std::size_t continuations = 0, i = 0;
  for (; i + 8 <= utf8.size(); i += 8) {
    std::uint64_t block;
    __builtin_memcpy(&block, utf8.data() + i, 8);
    const std::uint64_t marks = (block & ~(block << 1) & 0x8080808080808080ull) >> 7;
    // The eight 0-or-1 bytes summed in the top byte.
    continuations += static_cast<std::size_t>((marks * 0x0101010101010101ull) >> 56);
  }
  for (; i < utf8.size(); ++i)
    continuations += (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80;
  return utf8.size() - continuations;
}

}  // namespace tavrix
