#pragma once
// A growable byte buffer for the encoder: appends without zero-filling and
// grows with realloc, so large outputs can grow in place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace zuna::detail {

class ByteBuf {
 public:
  ByteBuf() = default;
  ByteBuf(const ByteBuf& o) { append(o.data_, o.size_); }
  ByteBuf(ByteBuf&& o) noexcept
      : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)), cap_(std::exchange(o.cap_, 0)) {}
  ByteBuf& operator=(const ByteBuf& o) {
    if (this != &o) {
      size_ = 0;
      append(o.data_, o.size_);
    }
    return *this;
  }
  ByteBuf& operator=(ByteBuf&& o) noexcept {
    if (this != &o) {
      std::free(data_);
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
      cap_ = std::exchange(o.cap_, 0);
    }
    return *this;
  }
  ~ByteBuf() { std::free(data_); }

  std::size_t size() const { return size_; }
  const std::uint8_t* data() const { return data_; }
  std::uint8_t* data() { return data_; }

  void push_back(std::uint8_t b) {
    if (size_ == cap_) grow(1);
    data_[size_++] = b;
  }
  void append(const std::uint8_t* p, std::size_t n) {
    if (n == 0) return;
    if (cap_ - size_ < n) grow(n);
    std::memcpy(data_ + size_, p, n);
    size_ += n;
  }
  // Makes room for n more bytes and answers where they go; commit(k) then
  // keeps k of them.
  std::uint8_t* reserveTail(std::size_t n) {
    if (cap_ - size_ < n) grow(n);
    return data_ + size_;
  }
  void commit(std::size_t n) { size_ += n; }
  void truncate(std::size_t n) { size_ = n; }
  // Opens a gap of n bytes at pos, moving the bytes after it up; answers the
  // gap's start.
  std::uint8_t* openGap(std::size_t pos, std::size_t n) {
    if (cap_ - size_ < n) grow(n);
    std::memmove(data_ + pos + n, data_ + pos, size_ - pos);
    size_ += n;
    return data_ + pos;
  }

 private:
  void grow(std::size_t need) {
    std::size_t cap = cap_ < 64 ? 64 : cap_ * 2;
    while (cap - size_ < need) cap *= 2;
    void* p = std::realloc(data_, cap);
    if (p == nullptr) throw std::bad_alloc();
    data_ = static_cast<std::uint8_t*>(p);
    cap_ = cap;
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
};

}  // namespace zuna::detail
