// A growing run of bytes that rendered output is appended to: as a string, but what is added is
// copied after one test, so that the many small pieces of a line cost little.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

namespace tavrix {

class TBuffer {
 public:
  TBuffer() = default;
  TBuffer(TBuffer&& other) noexcept { swap(other); }
  TBuffer& operator=(TBuffer&& other) noexcept {
    swap(other);
    return *this;
  }
  void swap(TBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  operator std::string_view() const { return std::string_view(data_.get(), size_); }

  void clear() { size_ = 0; }
  void reserve(std::size_t n) {
    if (n > capacity_) Reallocate(n);
  }
  // The bytes past the old size are left as they were.
  void resize(std::size_t n) {
    reserve(n);
    size_ = n;
  }
  [[gnu::always_inline]] TBuffer& append(const char* p, std::size_t n) {
    if (n > capacity_ - size_) Grow(n);
    char* to = data_.get() + size_;
    size_ += n;
    // Most pieces are short: copied in two moves that may overlap, rather than by a call.
    if (n >= 8 && n <= 16) {
      std::uint64_t a, b;
      std::memcpy(&a, p, 8);
      std::memcpy(&b, p + n - 8, 8);
      std::memcpy(to, &a, 8);
      std::memcpy(to + n - 8, &b, 8);
    } else if (n >= 4 && n < 8) {
      std::uint32_t a, b;
      std::memcpy(&a, p, 4);
      std::memcpy(&b, p + n - 4, 4);
      std::memcpy(to, &a, 4);
      std::memcpy(to + n - 4, &b, 4);
    } else if (n < 4) {
      for (std::size_t i = 0; i < n; ++i) to[i] = p[i];
    } else {
      std::memcpy(to, p, n);
    }
    return *this;
  }
  [[gnu::always_inline]] TBuffer& append(std::string_view text) {
    return append(text.data(), text.size());
  }
  TBuffer& append(const char* from, const char* to) {
    return append(from, static_cast<std::size_t>(to - from));
  }
  [[gnu::always_inline]] TBuffer& operator+=(std::string_view text) {
    return append(text.data(), text.size());
  }
  TBuffer& operator+=(char c) {
    if (size_ == capacity_) Grow(1);
    data_[size_++] = c;
    return *this;
  }

 private:
  void Grow(std::size_t more) { Reallocate(std::max(size_ + more, 2 * capacity_ + 64)); }
  void Reallocate(std::size_t capacity) {
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ != 0) std::memcpy(data.get(), data_.get(), size_);
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0, capacity_ = 0;
};

}  // namespace tavrix
