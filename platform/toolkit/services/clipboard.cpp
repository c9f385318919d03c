/*
 * Provides the system clipboard, the replaceable slot that holds the current one, and the fake's
 * behaviour. Every operation completes its future before returning it, so failure shows as false
 * or nullopt rather than as a pending future.
 */
#include "platform/toolkit/services/clipboard.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace tk {
namespace {
// qGuiApp is a plain cast: a core application would pass for a GUI one and crash in clipboard().
bool hasGuiApplication() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

class SystemClipboard : public Clipboard {
 public:
  rt::Future<bool> setText(const QString& t) override {
    rt::Completer<bool> f;
    // The application check must come first, since || then skips the clipboard() call that would
    // crash without a GUI application.
    if (!hasGuiApplication() || !QGuiApplication::clipboard()) {
      f.complete(false);
      return f.future();
    }
    QGuiApplication::clipboard()->setText(t);
    f.complete(true);
    return f.future();
  }
  rt::Future<std::optional<QString>> getText() override {
    rt::Completer<std::optional<QString>> f;
    if (!hasGuiApplication() || !QGuiApplication::clipboard()) f.complete(std::nullopt);
    else f.complete(QGuiApplication::clipboard()->text());
    return f.future();
  }
};

// Returns the pointer by reference so that install() can replace it; the system clipboard is
// created on first use.
std::shared_ptr<Clipboard>& clipboardSlot() {
  static std::shared_ptr<Clipboard> c = std::make_shared<SystemClipboard>();
  return c;
}
}  // namespace

Clipboard& Clipboard::instance() { return *clipboardSlot(); }
// A replaced clipboard loses the slot's ownership, so don't keep a reference from instance()
// across this call.
void Clipboard::install(std::shared_ptr<Clipboard> c) { clipboardSlot() = c ? std::move(c) : std::make_shared<SystemClipboard>(); }
rt::Future<bool> FakeClipboard::setText(const QString& t) {
  rt::Completer<bool> f;
  // Both operations share and clear this flag; a failed set leaves `contents` as it was.
  if (failNext) {
    failNext = false;
    f.complete(false);
  } else {
    contents = t;
    f.complete(true);
  }
  return f.future();
}

rt::Future<std::optional<QString>> FakeClipboard::getText() {
  rt::Completer<std::optional<QString>> f;
  if (failNext) {
    failNext = false;
    f.complete(std::nullopt);
  } else {
    f.complete(contents);
  }
  return f.future();
}

}  // namespace tk
