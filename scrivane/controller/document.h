#pragma once
// What callers hand to the editor controller: a rope built from a file, a text or UTF-8 bytes,
// plus the normalised text itself when it was built from a short text.
#include "scrivane/rope.h"
#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace scrivane {

// One document; owns its rope until dispose (loading it into a controller takes a snapshot, so
// the caller still disposes the document).
class ScrivaneDocument {
 public:
  // Texts up to this many UTF-16 units are built directly and kept; longer ones are encoded to
  // UTF-8 in a background worker.
  static constexpr int kDirectTextUnits = 131071;

  ScrivaneDocument(std::unique_ptr<Rope> rope, std::optional<QString> text);
  ~ScrivaneDocument();

  // Over the file's text. Fails with FileSystemError (pathNotFound for a missing file, with the
  // path), ks::FormatError for bytes that are not UTF-8, FileSystemError for other read failures.
  static QCoro::Task<std::unique_ptr<ScrivaneDocument>> openFile(QString path);
  // Line breaks normalised (CR LF to LF; a lone CR stays). Short texts are built at once and
  // kept as `text`; longer ones are normalised and encoded in a worker, then built by fromUtf8.
  static QCoro::Task<std::unique_ptr<ScrivaneDocument>> fromText(QString text);
  // Over UTF-8 bytes, without text; bad bytes fail with ks::FormatError.
  static QCoro::Task<std::unique_ptr<ScrivaneDocument>> fromUtf8(QByteArray bytes);

  Rope& rope() const { return *rope_; }
  // The whole normalised text, only for documents made from a short text.
  const std::optional<QString>& text() const { return text_; }
  // Disposes the rope; the document must not be used afterwards.
  void dispose();

 private:
  std::unique_ptr<Rope> rope_;
  std::optional<QString> text_;
};

}  // namespace scrivane
