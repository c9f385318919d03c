#include "hostlink/wire.h"
#include "platform/base/stack_trace.h"
#include <QStringDecoder>
#include <cstdlib>
#include <cstring>

namespace ks::hostlink {

namespace {
uint8_t* heapAlloc(int32_t cap) { return static_cast<uint8_t*>(std::malloc(size_t(cap > 0 ? cap : 1))); }
uint8_t* heapResize(uint8_t* p, int32_t, int32_t cap) { return static_cast<uint8_t*>(std::realloc(p, size_t(cap))); }
}  // namespace

BufferAllocator heapAllocator() { return BufferAllocator{&heapAlloc, &heapResize}; }

Writer::Writer(BufferAllocator allocator) : alloc_(allocator) {
  if (!alloc_.alloc || !alloc_.resize) throw StateError(QStringLiteral("The native buffer functions are not bound"));
  cap_ = 8;
  ptr_ = alloc_.alloc(cap_);
  if (!ptr_) throw StateError(QStringLiteral("The native library could not allocate a buffer"));
}

Writer::Writer(Writer&& o) noexcept
    : alloc_(o.alloc_),
      failure_(o.failure_),
      failureStack_(std::move(o.failureStack_)),
      ptr_(o.ptr_),
      cap_(o.cap_),
      len_(o.len_),
      finished_(o.finished_),
      counts_(std::move(o.counts_)) {
  o.ptr_ = nullptr;
  o.finished_ = true;
  o.counts_.clear();
}

Writer::~Writer() {
  if (finished_) return;
  // Never handed over: the counts taken for it and the buffer go back.
  for (const auto& [release, address] : counts_)
    if (release) release(address);
  if (ptr_ && alloc_.resize) std::free(ptr_);
}

void Writer::holdCount(void (*release)(const void*), const void* address) {
  counts_.emplace_back(release, address);
}

void Writer::reserve(int64_t needed) {
  if (finished_) throw StateError(QStringLiteral("The argument buffer was already handed over"));
  if (needed <= cap_) return;
  if (needed > INT32_MAX) throw ArgumentError(QStringLiteral("Argument buffer exceeds 2 GiB"));
  int64_t next = std::max<int64_t>(int64_t(cap_) * 2, needed);
  if (next > INT32_MAX) next = INT32_MAX;
  auto* p = alloc_.resize(ptr_, cap_, int32_t(next));
  if (!p) throw StateError(QStringLiteral("The native library could not grow a buffer"));
  ptr_ = p;
  cap_ = int32_t(next);
}

Writer& Writer::raw(const void* p, size_t n) {
  if (failure_) return *this;
  try {
    reserve(int64_t(len_) + int64_t(n));
  } catch (...) {
    failure_ = std::current_exception();
    failureStack_ = captureStack();
    return *this;
  }
  if (n) std::memcpy(ptr_ + len_, p, n);
  len_ += int32_t(n);
  return *this;
}

Writer& Writer::bytes(QByteArrayView b) {
  u32(uint32_t(b.size()));
  return raw(b.constData(), size_t(b.size()));
}

Writer& Writer::bytes(const QList<int>& values) {
  QByteArray b;
  b.reserve(values.size());
  for (int v : values) b.append(char(uint8_t(v)));
  return bytes(b);
}

Writer& Writer::optU32(std::optional<uint32_t> v) {
  boolean(bool(v));
  if (v) u32(*v);
  return *this;
}

Writer& Writer::optText(const std::optional<QString>& v) {
  boolean(bool(v));
  if (v) text(*v);
  return *this;
}

Writer& Writer::textList(const QList<QString>& items) {
  u32(uint32_t(items.size()));
  for (const auto& s : items) text(s);
  return *this;
}

QString Writer::failureTrace() const { return stackTraceText(failureStack_); }

Writer::Finished Writer::finish() {
  if (finished_) throw StateError(QStringLiteral("The argument buffer was already handed over"));
  if (failure_) std::rethrow_exception(failure_);
  finished_ = true;
  counts_.clear();  // the library's now
  return Finished{ptr_, cap_, len_};
}

void Reader::need(size_t k) {
  if (n_ - at_ < k) throw FormatError(QStringLiteral("Native reply is shorter than the value being read"));
}

uint8_t Reader::u8() {
  need(1);
  return p_[at_++];
}

uint32_t Reader::u32() {
  need(4);
  uint32_t v;
  std::memcpy(&v, p_ + at_, 4);
  at_ += 4;
  return v;
}

uint64_t Reader::size() {
  need(8);
  uint64_t v;
  std::memcpy(&v, p_ + at_, 8);
  at_ += 8;
  return v;
}

double Reader::f64() {
  uint64_t b = size();
  double d;
  std::memcpy(&d, &b, 8);
  return d;
}

QByteArray Reader::bytes() {
  uint32_t len = u32();
  need(len);
  QByteArray out(reinterpret_cast<const char*>(p_ + at_), qsizetype(len));
  at_ += len;
  return out;
}

QString Reader::text() {
  QByteArray b = bytes();
  // A leading byte-order mark is a character of the text (the rope counts it), not a marker to drop.
  QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  QString s = dec(b);
  if (dec.hasError()) throw FormatError(QStringLiteral("Native text is not valid UTF-8"));
  return s;
}

int32_t Reader::enumIndex(int32_t count) {
  int32_t v = i32();
  if (v < 0 || v >= count)
    throw ArgumentError(QStringLiteral("Enumeration index %1 is out of range 0..%2").arg(v).arg(count - 1));
  return v;
}

}  // namespace ks::hostlink
