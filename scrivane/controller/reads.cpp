// The controller's reads: each applies the edits still held in the one-line buffer.
#include "scrivane/controller/controller.h"
#include "scrivane/errors.h"
#include "scrivane/text_offsets.h"

namespace scrivane {

// While the buffer holds edits, the rope still has the old line, bufferRopeLength_ characters
// long, and the buffer has its replacement of bufferChars_. A rope of 100 whose line grew from 10
// to 13 characters therefore reads as 103.
int ScrivaneController::length() const {
  if (!bufferHoldsEdits()) return rope_->length();
  return rope_->length() + bufferChars_ - bufferRopeLength_;
}

// The buffer stands for a single line, so its edits never change the rope's count.
int ScrivaneController::lineCount() const { return rope_->lineCount(); }

// Takes an offset in the edited text and maps it back to the rope past the buffered line. With the
// line at 20, 10 characters in the rope and 13 in the buffer, offsets 20 to 33 are on the buffered
// line, and 34 is looked up as 31.
int ScrivaneController::getLineAtOffset(int offset) const {
  if (!bufferHoldsEdits()) return rope_->getLineAtOffset(offset);
  const int s = bufferStart_, b = bufferChars_;
  if (offset > s + b) return rope_->getLineAtOffset(offset + bufferRopeLength_ - b);
  if (offset >= s) return *bufferLine_;
  return rope_->getLineAtOffset(offset);
}

int ScrivaneController::getLineStartOffset(int line) const {
  // Only lines after the buffered one shift; the buffered line's own start lies before its edits
  // and is the same in both texts.
  if (bufferHoldsEdits() && line > *bufferLine_)
    return rope_->getLineStartOffset(line) + bufferChars_ - bufferRopeLength_;
  return rope_->getLineStartOffset(line);
}

QString ScrivaneController::getLineText(int line) const {
  if (bufferHoldsEdits() && line == *bufferLine_) return bufferText_;
  return rope_->getLineText(line);
}

QList<QString> ScrivaneController::getLinesRange(int start, int end) const {
  QList<QString> lines = rope_->cachedLinesRange(start, end);
  if (bufferHoldsEdits()) {
    const int i = *bufferLine_ - start;
    // The write goes to this method's own list: QList detaches on write, so a list shared with the
    // rope's cache is not altered.
    if (i >= 0 && i < lines.size()) lines[i] = bufferText_;
  }
  return lines;
}

QString ScrivaneController::text() const {
  // The cached text counts only for the version it was built at, so whatever changes the text must
  // also change version_.
  if (textCache_ && textCacheVersion_ == version_) return *textCache_;
  QString whole;
  if (!bufferHoldsEdits()) {
    whole = rope_->getText();
  } else {
    whole = rope_->substring(0, bufferStart_) + bufferText_ + rope_->substring(bufferStart_ + bufferRopeLength_);
  }
  textCache_ = whole;
  textCacheVersion_ = version_;
  return whole;
}

QString ScrivaneController::documentSubstring(int start, int end) const {
  const int n = length();
  start = std::clamp(start, 0, n);
  // Clamping end to at least start turns a reversed range into an empty string.
  end = std::clamp(end, start, n);
  if (start == 0 && end >= n && textCache_ && textCacheVersion_ == version_) return *textCache_;
  if (!bufferHoldsEdits()) return rope_->substring(start, end);
  // Up to three pieces are joined: rope before the line, buffer, rope after it. With s = 20, b =
  // 13 and r = 10, the range 18 to 36 takes rope 18 to 20, buffer 0 to 13 and rope 30 to 33, which
  // makes 18 characters.
  const int s = bufferStart_, b = bufferChars_, r = bufferRopeLength_;
  QString out;
  if (start < s) out += rope_->substring(start, std::min(end, s));
  if (start < s + b && end > s) out += TextOffsets(bufferText_).scalarSubstring(std::max(start, s) - s, std::min(end, s + b) - s);
  if (end > s + b) out += rope_->substring(std::max(start, s + b) + r - b, end + r - b);
  return out;
}

QString ScrivaneController::tabSpace() const {
  return QString(std::max(tabSize, 0), useSpaces ? QLatin1Char(' ') : QLatin1Char('\t'));
}

// The tests run from cheap to costly: the texts are compared only when the version differs and the
// lengths agree, and that answer is remembered for the version.
bool ScrivaneController::isModified() {
  if (composition_) return true;
  if (version_ == baselineVersion_) return false;
  if (length() != baselineLength_) return true;
  if (!baseline_) return false;
  if (modifiedMemo_ && modifiedMemo_->second == version_) return modifiedMemo_->first;
  // The buffered line is handed to the comparison as a replacement for its rope range, which lets
  // this read leave the buffer unflushed.
  const bool same = bufferHoldsEdits() ? rope_->sameText(*baseline_, bufferStart_, bufferRopeLength_, bufferText_)
                                       : rope_->sameText(*baseline_);
  modifiedMemo_ = std::make_pair(!same, version_);
  return !same;
}

namespace {
// A whole-text read through a snapshot: edits made while it runs do not disturb it.
template <class T, class Read>
QCoro::Task<T> readSnapshot(const Rope& rope, Read read) {
  // The snapshot has to be disposed on both ways out, since the awaited read can throw; the catch
  // block disposes it and passes the error on.
  std::unique_ptr<Rope> snap = rope.snapshot();
  T out;
  try {
    auto reading = read(*snap);
    out = co_await std::move(reading);
  } catch (...) {
    snap->dispose();
    throw;
  }
  snap->dispose();
  co_return out;
}
}  // namespace

QCoro::Task<QString> ScrivaneController::readText() {
  if (length() < kLargeDocumentChars) co_return text();
  // The snapshot is taken from the rope alone, so edits still in the buffer would be missing from
  // the result without this flush.
  flushBuffer();
  auto reading = readSnapshot<QString>(*rope_, [](const Rope& r) { return r.readText(); });
  co_return co_await std::move(reading);
}

QCoro::Task<QByteArray> ScrivaneController::readBytes() {
  if (length() < kLargeDocumentChars) co_return text().toUtf8();
  flushBuffer();
  auto reading = readSnapshot<QByteArray>(*rope_, [](const Rope& r) { return r.utf8Bytes(); });
  co_return co_await std::move(reading);
}

// ---- The lines view of completion requests ---------------------------------------------------------

DocumentLines::DocumentLines(const ScrivaneController& controller)
    : controller_(&controller), length_(controller.lineCount()) {
  // Rounds up so that a partial last page gets a slot: 600 lines give (600 + 255) / 256 = 3 pages,
  // and no lines give none.
  pages_.resize(size_t((length_ + kPageLines - 1) / kPageLines));
}

const QString& DocumentLines::at(int i) const {
  if (i < 0 || i >= length_) throw RangeError(i, 0, length_ - 1, QStringLiteral("index"));
  const int page = i / kPageLines;
  auto& slot = pages_[size_t(page)];
  if (!slot) slot = controller_->getLinesRange(page * kPageLines, std::min(page * kPageLines + kPageLines, length_));
  const int k = i % kPageLines;
  // Guards against a page that came back shorter than length_ implies; the bound reported is then
  // the last line that page really holds.
  if (k >= slot->size()) throw RangeError(i, 0, page * kPageLines + int(slot->size()) - 1, QStringLiteral("index"));
  return (*slot)[k];
}

void DocumentLines::set(int, const QString&) { throw UnsupportedError(QStringLiteral("The lines are read-only")); }

void DocumentLines::setSize(int) { throw UnsupportedError(QStringLiteral("The lines are read-only")); }

}  // namespace scrivane
