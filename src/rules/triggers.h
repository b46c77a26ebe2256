// Finds which of a fixed set of texts occur in a line, for word sets looked for in every line.
// Each text is tied to one of its bytes, one that is rare in game text; the line is looked at 16
// bytes at a time for all those bytes at once (a table lookup per half-byte, where the processor
// has the byte shuffle), and only where one of them stands are the texts tied to it compared. Most
// lines hold few such bytes, so most of a line costs a few vector steps and nothing else.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

class TTriggerScanner {
 public:
  // Adds a non-empty text and gives its number: the count of texts added before it.
  std::uint32_t Add(std::string_view text);
  // Ties the texts to their bytes; false, leaving the scanner unusable, when a text is empty or
  // holds no byte below 128. Without vectors every byte of a line is looked up in a table: the
  // same results, for processors without the byte shuffle (and for testing that way).
  bool Compile(bool vectors = true);
  // Calls found(number) for every occurrence of every text in the line (so a text may be given
  // more than once), in no particular order.
  template <typename F>
  void Scan(std::string_view line, F&& found) const;

  // Bit i of the result tells whether byte from + i of the line is a trigger, for the up to 64
  // bytes from there; by vectors when they are to be used.
  std::uint64_t Triggers(std::string_view line, std::size_t from) const;

 private:
  struct TTie {
    std::uint32_t At;  // where the text starts in bytes_
    std::uint32_t Size;
    std::uint32_t Offset;  // where the trigger byte stands in the text
    std::uint32_t Text;
    std::uint32_t Head;  // the first four bytes of a text of at least four
  };

  template <typename F>
  void Check(const char* data, std::size_t size, std::size_t at, F& found) const;

  std::vector<std::string> texts_;
  std::string bytes_;  // the texts one after the other, for the compares
  // The ties of trigger byte c are ties_[tieBegin_[c]] to ties_[tieBegin_[c + 1]].
  std::vector<TTie> ties_;
  std::uint32_t tieBegin_[257] = {};
  bool isTrigger_[256] = {};
  // For the byte shuffle: by the low half of a byte, one bit for each high half (0 to 7) that
  // makes a trigger with it.
  alignas(16) std::uint8_t byLow_[16] = {};
  bool vectors_ = false;
};

template <typename F>
void TTriggerScanner::Check(const char* data, std::size_t size, std::size_t at, F& found) const {
  const auto c = static_cast<unsigned char>(data[at]);
  const char* bytes = bytes_.data();
  for (std::uint32_t i = tieBegin_[c]; i < tieBegin_[c + 1]; ++i) {
    const TTie& tie = ties_[i];
    if (tie.Offset > at || at - tie.Offset + tie.Size > size) continue;
    const char* start = data + at - tie.Offset;
    const char* text = bytes + tie.At;
    std::uint32_t k = 0;
    if (tie.Size >= 4) {
      // Most texts that are not there differ in their first four bytes.
      std::uint32_t head;
      std::memcpy(&head, start, 4);
      if (head != tie.Head) continue;
      k = 4;
    }
    while (k < tie.Size && start[k] == text[k]) ++k;
    if (k == tie.Size) found(tie.Text);
  }
}

template <typename F>
void TTriggerScanner::Scan(std::string_view line, F&& found) const {
  const char* data = line.data();
  const std::size_t n = line.size();
  for (std::size_t from = 0; from < n; from += 64) {
    for (std::uint64_t mask = Triggers(line, from); mask != 0; mask &= mask - 1) {
      Check(data, n, from + static_cast<std::size_t>(__builtin_ctzll(mask)), found);
    }
  }
}

}  // namespace tavrix
