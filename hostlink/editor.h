#pragma once
// The code editor's text rope in the library, the chunked upload that builds one from a large
// UTF-8 text, and the fold, bracket, indent-guide and word queries over a rope. Offsets and
// lengths count characters (Unicode scalar values: a surrogate pair is one); lines start at 0,
// are separated by LF and never include their break. The library's builds turn CR LF into LF.
#include "hostlink/bridge.h"
#include "hostlink/records.h"
#include <QByteArrayView>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::hostlink {

// One rope of the library; holds one count on it until disposed or destroyed. Queries and edits
// are synchronous, whole-document work asynchronous.
class RopeBridgeImpl : public NativeHandle {
 public:
  using NativeHandle::NativeHandle;
  static std::shared_ptr<RopeBridgeImpl> create(const QString& text);
  // Fail with EditorOpenError (notUtf8; openFile also notFound, unreadable; a text over
  // 2^31 - 1 characters is unreadable).
  static QCoro::Task<std::shared_ptr<RopeBridgeImpl>> fromUtf8(QByteArrayView bytes);
  static QCoro::Task<std::shared_ptr<RopeBridgeImpl>> openFile(const QString& path);

  uint64_t lenChars() const;
  uint64_t lenLines() const;
  uint64_t charToLine(uint64_t charIndex) const;
  uint64_t lineToChar(uint64_t line) const;
  // The line's text without its break.
  QString line(uint64_t line) const;
  // Lines [firstLine, endLine), one text per line, as the text is now.
  QList<QString> cachedLinesRange(uint64_t firstLine, uint64_t endLine) const;
  QString slice(uint64_t start, uint64_t end) const;
  void insert(uint64_t charIndex, const QString& text);
  void remove(uint64_t start, uint64_t end);
  QString getText() const;
  QCoro::Task<QByteArray> utf8Bytes() const;
  // The whole text as it was when called, read off the UI thread (the rope's UTF-8 bytes).
  QCoro::Task<QString> readText() const;
  // An independent copy; it shares the library's tree, so it costs no copy of the text.
  std::shared_ptr<RopeBridgeImpl> snapshot() const;
  // This text with `spliceLength` characters at `spliceStart` replaced by `spliceText` equals
  // the other rope's text.
  bool sameText(const RopeBridgeImpl& other, uint64_t spliceStart, uint64_t spliceLength,
                const QString& spliceText) const;

  static std::shared_ptr<RopeBridgeImpl> decode(Reader& r);
};
using RopeBridge = RopeBridgeImpl;

// A chunked upload of UTF-8 bytes that ends in a rope; made, filled, finished and disposed
// within one load.
class RopeUploadImpl : public NativeHandle {
 public:
  using NativeHandle::NativeHandle;
  static std::shared_ptr<RopeUploadImpl> create(uint64_t totalLength);
  QCoro::Task<> push(QByteArrayView chunk);
  // The rope of all chunks; fails with EditorOpenError (notUtf8).
  QCoro::Task<std::shared_ptr<RopeBridgeImpl>> finish();
};
using RopeUpload = RopeUploadImpl;

// The largest text built in one call and the size of an upload's chunks.
inline constexpr qsizetype kRopeChunkBytes = 262144;
// Builds a rope from UTF-8 bytes: one fromUtf8 call up to kRopeChunkBytes, else an upload of
// kRopeChunkBytes chunks pushed one after another. The upload is disposed after finish, and at
// once when a push or the finish fails.
QCoro::Task<std::shared_ptr<RopeBridgeImpl>> ropeFromUtf8Chunked(QByteArray bytes,
                                                                 qsizetype chunkBytes = kRopeChunkBytes);

// The asynchronous queries read the text as it was when called, whatever edits follow.
QCoro::Task<QList<NativeFoldRange>> foldsComputeAll(const RopeBridgeImpl& rope, uint64_t indentWidth);
std::optional<uint64_t> foldsFindMatchingBracket(const RopeBridgeImpl& rope, uint64_t charIndex);
QList<GuideBlock> guidesComputeViewport(const RopeBridgeImpl& rope, uint64_t firstLine, uint64_t lastLine,
                                        uint64_t indentWidth);
// The rope's words, for completion.
QCoro::Task<QList<QString>> wordsExtract(const RopeBridgeImpl& rope);

}  // namespace ks::hostlink
