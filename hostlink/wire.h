#pragma once
// Argument buffers and reply readers of the native bridge (little-endian, no tags, no padding).
#include "platform/base/errors.h"
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

namespace ks::hostlink {

// Where argument buffers come from: normally the library's own allocator.
struct BufferAllocator {
  uint8_t* (*alloc)(int32_t capacity) = nullptr;
  uint8_t* (*resize)(uint8_t* ptr, int32_t oldCapacity, int32_t newCapacity) = nullptr;
};

// A growable byte buffer in library-owned memory; finished once and then owned by the library.
class Writer {
 public:
  explicit Writer(BufferAllocator allocator);
  Writer(const Writer&) = delete;
  Writer(Writer&& o) noexcept;
  ~Writer();

  Writer& boolean(bool v) { return u8(v ? 1 : 0); }
  Writer& u8(uint8_t v) { return raw(&v, 1); }
  Writer& u32(uint32_t v) { return raw(&v, 4); }
  Writer& i32(int32_t v) { return raw(&v, 4); }
  Writer& size(uint64_t v) { return raw(&v, 8); }
  Writer& f64(double v) { return raw(&v, 8); }
  Writer& bytes(const QByteArray& b) { return bytes(QByteArrayView(b)); }
  Writer& bytes(QByteArrayView b);
  Writer& bytes(const QList<int>& values);
  Writer& text(const QString& s) { return bytes(s.toUtf8()); }
  Writer& optU32(std::optional<uint32_t> v);
  Writer& optText(const std::optional<QString>& v);
  Writer& textList(const QList<QString>& items);
  Writer& raw(const void* p, size_t n);
  // A count taken on a native object for this call: the library consumes it once the buffer is
  // handed over; a buffer dropped unfinished (encoding failed, the call was never made) gives it
  // back through `release`.
  void holdCount(void (*release)(const void*), const void* address);

  struct Finished {
    uint8_t* ptr;
    int32_t capacity;
    int32_t length;
  };
  // Hands the buffer over; a second finish is a state error. A failure met while the values were
  // written (the buffer could not grow) is kept until here and thrown by it, so that the call
  // reports it as its own (the values after it are not written).
  Finished finish();
  // The stack where the first failed write was met, as text; empty when none failed.
  QString failureTrace() const;
  int32_t length() const { return len_; }
  int32_t capacity() const { return cap_; }
  const uint8_t* data() const { return ptr_; }

 private:
  void reserve(int64_t needed);
  BufferAllocator alloc_;
  std::exception_ptr failure_;  // the first failure of a write
  std::vector<void*> failureStack_;
  uint8_t* ptr_ = nullptr;
  int32_t cap_ = 0;
  int32_t len_ = 0;
  bool finished_ = false;
  std::vector<std::pair<void (*)(const void*), const void*>> counts_;
};

// Reads values from a reply; reading never goes past the end.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
  explicit Reader(const QByteArray& b) : p_(reinterpret_cast<const uint8_t*>(b.constData())), n_(size_t(b.size())) {}
  uint8_t u8();
  bool boolean() { return u8() != 0; }
  uint32_t u32();
  int32_t i32() { return int32_t(u32()); }
  uint64_t size();
  double f64();
  QByteArray bytes();
  QString text();
  std::optional<uint32_t> optU32() {
    if (!boolean()) return std::nullopt;
    return u32();
  }
  std::optional<QString> optText() {
    if (!boolean()) return std::nullopt;
    return text();
  }
  // An enumeration index; a value outside [0, count) is a range error.
  int32_t enumIndex(int32_t count);
  size_t remaining() const { return n_ - at_; }
  size_t position() const { return at_; }

 private:
  void need(size_t k);
  const uint8_t* p_;
  size_t n_;
  size_t at_ = 0;
};

// Plain heap buffers, for encoding without a loaded library (tests, tools).
BufferAllocator heapAllocator();

}  // namespace ks::hostlink
