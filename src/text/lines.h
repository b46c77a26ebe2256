// A list of lines kept as one text and where each line ends: a line costs its bytes and one number,
// however many there are, where a string of its own would cost a block of memory more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace tavrix {

class TLineList {
 public:
  TLineList() = default;
  TLineList(std::initializer_list<std::string_view> lines) {
    for (std::string_view line : lines) Add(line);
  }
  TLineList(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Add(line);
  }

  void Reserve(std::size_t bytes) { text_.reserve(bytes); }
  // A list holds up to 4 GB of text; more cannot be kept.
  void Add(std::string_view line) {
    if (line.size() > 0xFFFFFFFFu - text_.size()) throw std::bad_alloc();
    text_.append(line);
    ends_.push_back(static_cast<std::uint32_t>(text_.size()));
  }
  // Gives back the room reserved beyond the lines added.
  void Trim() {
    text_.shrink_to_fit();
    ends_.shrink_to_fit();
  }

  std::size_t size() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  std::string_view operator[](std::size_t i) const {
    const std::size_t begin = i == 0 ? 0 : ends_[i - 1];
    return std::string_view(text_).substr(begin, ends_[i] - begin);
  }
  // All the lines' bytes, one after the other.
  std::string_view Text() const { return text_; }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;
    const_iterator() = default;
    const_iterator(const TLineList* list, std::size_t i) : list_(list), i_(i) {}
    std::string_view operator*() const { return (*list_)[i_]; }
    const_iterator& operator++() {
      ++i_;
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++i_;
      return before;
    }
    difference_type operator-(const const_iterator& other) const {
      return static_cast<difference_type>(i_) - static_cast<difference_type>(other.i_);
    }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }
    bool operator!=(const const_iterator& other) const { return i_ != other.i_; }

   private:
    const TLineList* list_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  friend bool operator==(const TLineList& a, const TLineList& b) {
    return a.text_ == b.text_ && a.ends_ == b.ends_;
  }
  friend bool operator==(const TLineList& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;
};

}  // namespace tavrix
