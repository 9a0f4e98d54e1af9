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

// Copies n bytes without a library call when n is small, as most element
// data is (integers, short texts, small records). Up to 64 bytes every load
// precedes every store, so overlapping ranges are moved correctly.
inline void copyBytes(std::uint8_t* d, const std::uint8_t* s, std::size_t n) {
  struct B16 {
    std::uint8_t b[16];
  };
  if (n > 64) {
    std::memmove(d, s, n);
  } else if (n > 32) {
    B16 a, b, c, e;
    std::memcpy(&a, s, 16);
    std::memcpy(&b, s + 16, 16);
    std::memcpy(&c, s + n - 32, 16);
    std::memcpy(&e, s + n - 16, 16);
    std::memcpy(d, &a, 16);
    std::memcpy(d + 16, &b, 16);
    std::memcpy(d + n - 32, &c, 16);
    std::memcpy(d + n - 16, &e, 16);
  } else if (n > 16) {
    B16 a, b;
    std::memcpy(&a, s, 16);
    std::memcpy(&b, s + n - 16, 16);
    std::memcpy(d, &a, 16);
    std::memcpy(d + n - 16, &b, 16);
  } else if (n >= 8) {
    std::uint64_t a, b;
    std::memcpy(&a, s, 8);
    std::memcpy(&b, s + n - 8, 8);
    std::memcpy(d, &a, 8);
    std::memcpy(d + n - 8, &b, 8);
  } else if (n >= 4) {
    std::uint32_t a, b;
    std::memcpy(&a, s, 4);
    std::memcpy(&b, s + n - 4, 4);
    std::memcpy(d, &a, 4);
    std::memcpy(d + n - 4, &b, 4);
  } else if (n != 0) {
    const std::uint8_t a = s[0], b = s[n / 2], c = s[n - 1];
    d[0] = a;
    d[n / 2] = b;
    d[n - 1] = c;
  }
}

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
    copyBytes(data_ + size_, p, n);
    size_ += n;
  }
  // Appends the n low-order bytes of v, most significant first (n <= 8).
  void appendBE(std::uint64_t v, std::size_t n) {
    if (n == 0) return;
    if (cap_ - size_ < 8) grow(8);
    const std::uint64_t be = __builtin_bswap64(v << (64 - 8 * n));
    std::memcpy(data_ + size_, &be, 8);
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
  // Makes room for n bytes in all if memory allows; a hint only, so a
  // failure leaves the buffer as it was.
  void reserveHint(std::size_t n) {
    if (n <= cap_) return;
    if (void* p = std::realloc(data_, n); p != nullptr) {
      data_ = static_cast<std::uint8_t*>(p);
      cap_ = n;
    }
  }
  // Opens a gap of n bytes at pos, moving the bytes after it up; answers the
  // gap's start.
  std::uint8_t* openGap(std::size_t pos, std::size_t n) {
    if (cap_ - size_ < n) grow(n);
    copyBytes(data_ + pos + n, data_ + pos, size_ - pos);
    size_ += n;
    return data_ + pos;
  }
  // Removes the n bytes at pos, moving the bytes after them down.
  void closeGap(std::size_t pos, std::size_t n) {
    copyBytes(data_ + pos, data_ + pos + n, size_ - pos - n);
    size_ -= n;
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
