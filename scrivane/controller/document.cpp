/*
 * Builds documents from a file, a string or UTF-8 bytes, each ending in a rope handed to a new
 * ScrivaneDocument. Long strings take the byte route, while short ones are built directly and also
 * keep their normalized text. The bridge's open errors are turned into file system or format
 * errors on the way out.
 */
#include "scrivane/controller/document.h"
#include "hostlink/bridge.h"
#include "platform/runtime/runtime.h"
#include "scrivane/errors.h"
#include "scrivane/text_ops.h"

namespace scrivane {

using ks::hostlink::EditorOpenError;
using ks::hostlink::EditorOpenErrorKind;

ScrivaneDocument::ScrivaneDocument(std::unique_ptr<Rope> rope, std::optional<QString> text)
    : rope_(std::move(rope)), text_(std::move(text)) {}

ScrivaneDocument::~ScrivaneDocument() = default;

QCoro::Task<std::unique_ptr<ScrivaneDocument>> ScrivaneDocument::openFile(QString path) {
  std::unique_ptr<Rope> rope;
  try {
    auto opening = Rope::openFile(path);
    rope = co_await std::move(opening);
  } catch (const EditorOpenError& e) {
    // Only the missing-file case passes the path with code -1; a kind not listed here leaves the
    // switch and is rethrown unchanged.
    switch (e.kind()) {
      case EditorOpenErrorKind::notFound: throw FileSystemError(QString(), path, true, e.message(), -1);
      case EditorOpenErrorKind::notUtf8: throw ks::FormatError(e.message());
      case EditorOpenErrorKind::unreadable: throw FileSystemError(e.message(), path);
    }
    throw;
  }
  co_return std::make_unique<ScrivaneDocument>(std::move(rope), std::nullopt);
}

QCoro::Task<std::unique_ptr<ScrivaneDocument>> ScrivaneDocument::fromText(QString text) {
  // Counts UTF-16 units, not characters, so an emoji outside the BMP counts as two; a text of
  // exactly the limit still takes the direct path.
  if (text.size() > kDirectTextUnits) {
    // Encoding only: the native build from UTF-8 turns CR LF into LF itself.
    auto encoding = rt::inWorker([](QString t) { return t.toUtf8(); }, std::move(text));
    QByteArray bytes = co_await std::move(encoding);
    auto building = fromUtf8(std::move(bytes));
    co_return co_await std::move(building);
  }
  QString normalized = normalizeLineBreaks(text);
  // Must run before the next line, which moves `normalized` away; rope and kept text thus come
  // from the same string.
  auto rope = Rope::create(normalized);
  co_return std::make_unique<ScrivaneDocument>(std::move(rope), std::move(normalized));
}

QCoro::Task<std::unique_ptr<ScrivaneDocument>> ScrivaneDocument::fromUtf8(QByteArray bytes) {
  std::unique_ptr<Rope> rope;
  try {
    auto building = Rope::fromUtf8(std::move(bytes));
    rope = co_await std::move(building);
  } catch (const EditorOpenError& e) {
    // Every kind becomes a format error, since there is no path to report.
    throw ks::FormatError(e.message());
  }
  co_return std::make_unique<ScrivaneDocument>(std::move(rope), std::nullopt);
}

void ScrivaneDocument::dispose() {
  // `rope_` stays set afterwards, so a non-null pointer does not mean the document is still
  // usable.
  if (rope_) rope_->dispose();
}

}  // namespace scrivane
