#pragma once
// Cuts a byte stream into frames (4-byte little-endian length, then the bytes). Reads in large
// chunks so that a small frame costs one read, and hands each whole frame to the caller in place.
// The buffer grows with the bytes that have arrived, never with what a header announces: a peer
// cannot make it hold more than about twice what it has sent.
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace hostlink {

class FrameReader {
 public:
  explicit FrameReader(uint32_t maxFrame) : max_(maxFrame), buf_(chunk) {}

  // Where the next read should put its bytes, and how many it may put there.
  uint8_t* space() { return buf_.data() + end_; }
  size_t spaceSize() const { return buf_.size() - end_; }

  // Takes `n` newly read bytes and calls `onFrame(const uint8_t*, size_t)` for every whole
  // frame. Returns the error text when the stream holds a frame that is too large.
  template <class F>
  std::optional<std::string> took(size_t n, F&& onFrame) {
    end_ += n;
    for (;;) {
      size_t have = end_ - begin_;
      if (have < 4) break;
      uint32_t len;
      std::memcpy(&len, buf_.data() + begin_, 4);
      if (len > max_) return "frame of " + std::to_string(len) + " bytes is too large";
      if (have - 4 < len) break;
      onFrame(buf_.data() + begin_ + 4, size_t(len));
      begin_ += 4 + size_t(len);
    }
    if (begin_ == end_) {
      begin_ = end_ = 0;
      // A buffer grown for one large frame is not kept for the small ones after it.
      if (buf_.size() > 4 * chunk) std::vector<uint8_t>(chunk).swap(buf_);
    } else if (spaceSize() == 0) {
      makeRoom();
    }
    return std::nullopt;
  }

  // True when a frame was started and not finished.
  bool inFrame() const { return end_ != begin_; }
  // Bytes the buffer holds room for.
  size_t capacity() const { return buf_.size(); }

  static constexpr size_t chunk = 64 * 1024;

 private:
  // Called with the buffer full: moves the unfinished frame to the front and, when that frees
  // less than half of it, doubles the buffer (no further than the frame's end).
  void makeRoom() {
    if (begin_ > 0) {
      std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      if (spaceSize() >= buf_.size() / 2) return;
    }
    size_t next = buf_.size() + std::max(chunk, buf_.size());
    if (end_ >= 4) {
      uint32_t len;
      std::memcpy(&len, buf_.data(), 4);
      next = std::min(next, size_t(len) + 4);
    }
    if (next > buf_.size()) buf_.resize(next);
  }

  uint32_t max_;
  std::vector<uint8_t> buf_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

}  // namespace hostlink
