/*
 * Reads and writes flat byte sequences without padding or type tags, so a reader must ask for
 * values in the order and widths the writer used. In walks a buffer it does not own with one
 * cursor and throws DecodeError when a value would pass the end. Out grows a vector whose first
 * byte is the action, and the reply helpers put 0 there for success and 1 for an error.
 */
#pragma once
// Little-endian value codec of the bridge, as the native side reads arguments and writes replies.
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostlink::wire {

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class In {
 public:
  In(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  uint8_t u8() { need(1); return p_[at_++]; }
  bool boolean() { return u8() != 0; }
  uint32_t u32() { need(4); uint32_t v; std::memcpy(&v, p_ + at_, 4); at_ += 4; return v; }
  int32_t i32() { return int32_t(u32()); }
  uint64_t u64() { need(8); uint64_t v; std::memcpy(&v, p_ + at_, 8); at_ += 8; return v; }
  double f64() { uint64_t b = u64(); double d; std::memcpy(&d, &b, 8); return d; }
  // The length is checked against the buffer before the vector is built, so an oversized prefix
  // throws without allocating.
  std::vector<uint8_t> bytes() {
    uint32_t len = u32();
    need(len);
    std::vector<uint8_t> out(p_ + at_, p_ + at_ + len);
    at_ += len;
    return out;
  }
  std::string text() {
    auto b = bytes();
    return std::string(b.begin(), b.end());
  }
  void* handle() { return reinterpret_cast<void*>(uintptr_t(u64())); }
  size_t remaining() const { return n_ - at_; }

 private:
  // The cursor moves only after this check passes, so at_ never exceeds n_ and the subtraction
  // cannot wrap.
  void need(size_t k) {
    if (n_ - at_ < k) throw DecodeError("argument buffer is shorter than its values");
  }
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

class Out {
 public:
  explicit Out(uint8_t action, size_t reserve = 0) {
    buf_.reserve(reserve);
    buf_.push_back(action);
  }
  Out& u8(uint8_t v) { buf_.push_back(v); return *this; }
  Out& boolean(bool v) { return u8(v ? 1 : 0); }
  Out& u32(uint32_t v) { append(&v, 4); return *this; }
  Out& i32(int32_t v) { append(&v, 4); return *this; }
  Out& u64(uint64_t v) { append(&v, 8); return *this; }
  Out& bytes(const uint8_t* p, size_t n) { u32(uint32_t(n)); append(p, n); return *this; }
  Out& text(const std::string& s) { return bytes(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }
  Out& optText(const std::optional<std::string>& s) { boolean(bool(s)); if (s) text(*s); return *this; }
  Out& handle(const void* h, int32_t sizeHint) { u64(uint64_t(uintptr_t(h))); return i32(sizeHint); }
  const std::vector<uint8_t>& data() const { return buf_; }
  std::vector<uint8_t>& data() { return buf_; }

 private:
  void append(const void* p, size_t n) {
    auto* b = static_cast<const uint8_t*>(p);
    buf_.insert(buf_.end(), b, b + n);
  }
  std::vector<uint8_t> buf_;
};

// Replies shared by the calls: an empty success, an error with its text, a flag.
inline std::vector<uint8_t> ok() { return {0}; }
// For the text "no" the reply is 1, the length 2 as four bytes, then the two letters: 7 bytes.
// data() returns a reference, so the move is what avoids a copy.
inline std::vector<uint8_t> errorText(const std::string& text) {
  Out out(1);
  out.text(text);
  return std::move(out.data());
}
inline std::vector<uint8_t> boolReply(bool v) {
  Out out(0);
  out.boolean(v);
  return std::move(out.data());
}

}  // namespace hostlink::wire
