/*
 * Wraps a shared native rope handle, converting int positions to the bridge's unsigned ones and
 * remembering the two counts. Factories obtain a handle, at once or after a co_await, and wrap it;
 * queries and edits then forward to it. Edits made straight through native() bypass the cached
 * counts, so text changes must go through insert and remove.
 */
#include "scrivane/rope.h"
#include "hostlink/editor.h"

namespace scrivane {

using ks::hostlink::RopeBridgeImpl;

Rope::Rope(std::shared_ptr<RopeBridgeImpl> native) : native_(std::move(native)) {}

Rope::~Rope() { dispose(); }

std::unique_ptr<Rope> Rope::create(const QString& text) {
  return std::make_unique<Rope>(RopeBridgeImpl::create(text));
}

QCoro::Task<std::unique_ptr<Rope>> Rope::openFile(QString path) {
  auto opening = RopeBridgeImpl::openFile(path);
  auto native = co_await std::move(opening);
  co_return std::make_unique<Rope>(std::move(native));
}

QCoro::Task<std::unique_ptr<Rope>> Rope::fromUtf8(QByteArray bytes) {
  auto building = ks::hostlink::ropeFromUtf8Chunked(std::move(bytes));
  auto native = co_await std::move(building);
  co_return std::make_unique<Rope>(std::move(native));
}

int Rope::lineCount() const {
  if (!lineCount_) lineCount_ = int(native_->lenLines());
  return *lineCount_;
}

int Rope::length() const {
  if (!length_) length_ = int(native_->lenChars());
  return *length_;
}

// A negative offset is read as 0; cast directly, it would become a huge unsigned value.
int Rope::getLineAtOffset(int offset) const { return int(native_->charToLine(uint64_t(std::max(offset, 0)))); }

int Rope::getLineStartOffset(int line) const { return int(native_->lineToChar(uint64_t(std::max(line, 0)))); }

QString Rope::getLineText(int line) const { return native_->line(uint64_t(std::max(line, 0))); }

QString Rope::substring(int start, int end) const {
  // Any negative end means the length, not just -1, so this may fill the length cache.
  const int e = end < 0 ? length() : end;
  return native_->slice(uint64_t(std::max(start, 0)), uint64_t(std::max(e, 0)));
}

// The counts are dropped before the native call, so a failure there cannot leave stale ones.
// Unlike in the getters, the offset is not clamped and must not be negative.
void Rope::insert(int offset, const QString& text) {
  length_.reset();
  lineCount_.reset();
  native_->insert(uint64_t(offset), text);
}

void Rope::remove(int start, int end) {
  length_.reset();
  lineCount_.reset();
  native_->remove(uint64_t(start), uint64_t(end));
}

QList<QString> Rope::cachedLinesRange(int startLine, int endLine) const {
  // An empty or reversed range returns here without a native call; startLine itself must not be
  // negative.
  if (endLine <= startLine) return {};
  return native_->cachedLinesRange(uint64_t(startLine), uint64_t(endLine));
}

QString Rope::getText() const { return native_->getText(); }

// Past the copy of native_ the coroutine no longer uses this Rope, so the Rope object may go away
// during the wait, though its destructor still disposes the shared handle.
QCoro::Task<QByteArray> Rope::utf8Bytes() const {
  auto native = native_;  // the read keeps the handle alive while it waits
  auto reading = native->utf8Bytes();
  co_return co_await std::move(reading);
}

QCoro::Task<QString> Rope::readText() const {
  auto native = native_;  // the read keeps the handle alive while it waits
  auto reading = native->readText();
  co_return co_await std::move(reading);
}

std::unique_ptr<Rope> Rope::snapshot() const { return std::make_unique<Rope>(native_->snapshot()); }

bool Rope::sameText(const Rope& other, int spliceStart, int spliceLength, const QString& spliceText) const {
  return native_->sameText(*other.native_, uint64_t(spliceStart), uint64_t(spliceLength), spliceText);
}

// The pointer is kept after disposal so that isDisposed can still ask it; the destructor comes
// through here again after an explicit dispose.
void Rope::dispose() {
  if (native_) native_->dispose();
}

bool Rope::isDisposed() const { return !native_ || native_->isDisposed(); }

}  // namespace scrivane
