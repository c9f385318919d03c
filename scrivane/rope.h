#pragma once
// One native rope of the document, with its character and line counts cached on this side.
// Offsets and lengths count characters; lines are separated by one LF and never include it.
#include <QByteArray>
#include <QList>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace ks::hostlink {
class RopeBridgeImpl;
}

namespace scrivane {

// An owned handle to one native rope. The holder owns it and disposes it once (destroying an
// undisposed rope disposes it). Every call is a native call on the calling (UI) thread except
// the asynchronous ones; bridge failures pass to the caller unchanged.
class Rope {
 public:
  explicit Rope(std::shared_ptr<ks::hostlink::RopeBridgeImpl> native);
  ~Rope();
  Rope(const Rope&) = delete;
  Rope& operator=(const Rope&) = delete;

  // A rope holding `text` (line breaks already normalised by the caller).
  static std::unique_ptr<Rope> create(const QString& text);
  // Over a file's text (UTF-8); fails with the bridge's EditorOpenError.
  static QCoro::Task<std::unique_ptr<Rope>> openFile(QString path);
  // From UTF-8 bytes: one native call up to 262144 bytes, else a chunked upload of 262144-byte
  // chunks pushed one after another; fails with the bridge's EditorOpenError.
  static QCoro::Task<std::unique_ptr<Rope>> fromUtf8(QByteArray bytes);

  // Lines (LF count + 1); cached until the next insert or remove.
  int lineCount() const;
  // Characters; cached until the next insert or remove.
  int length() const;
  // The line holding a character offset in [0, length].
  int getLineAtOffset(int offset) const;
  // Where line `line` (in [0, lineCount)) starts.
  int getLineStartOffset(int line) const;
  // The line's text without its break.
  QString getLineText(int line) const;
  // The text of [start, end); end -1 means the length.
  QString substring(int start, int end = -1) const;
  // Inserts `text` at `offset`; drops both cached counts.
  void insert(int offset, const QString& text);
  // Removes [start, end) (the rope's `delete`); drops both cached counts.
  void remove(int start, int end);
  // The texts of lines [startLine, endLine).
  QList<QString> cachedLinesRange(int startLine, int endLine) const;
  QString getText() const;
  // The whole text as UTF-8, read natively off the UI thread.
  QCoro::Task<QByteArray> utf8Bytes() const;
  // The whole text, read natively off the UI thread as UTF-16 (no UTF-8 trip).
  QCoro::Task<QString> readText() const;
  // A new independent rope with the same text and empty caches.
  std::unique_ptr<Rope> snapshot() const;
  // Whether this text with [spliceStart, spliceStart + spliceLength) replaced by `spliceText`
  // equals the other rope's text.
  bool sameText(const Rope& other, int spliceStart = 0, int spliceLength = 0, const QString& spliceText = {}) const;
  // Releases the native rope; the rope must not be used afterwards. A second call does nothing.
  void dispose();
  bool isDisposed() const;

  // The bridge handle, for the native fold, bracket, guide and word queries.
  ks::hostlink::RopeBridgeImpl& native() const { return *native_; }

 private:
  std::shared_ptr<ks::hostlink::RopeBridgeImpl> native_;
  mutable std::optional<int> length_;
  mutable std::optional<int> lineCount_;
};

}  // namespace scrivane
