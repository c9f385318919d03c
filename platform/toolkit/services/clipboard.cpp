#include "platform/toolkit/services/clipboard.h"
#include "platform/toolkit/foundation/future.h"
#include <QClipboard>
#include <QGuiApplication>
#include <QString>
#include <memory>
#include <optional>
#include <utility>

namespace tk {
namespace {
class SystemClipboard : public Clipboard {
 public:
  Future<bool> setText(const QString& t) override {
    Future<bool> f;
    if (!qGuiApp || !QGuiApplication::clipboard()) {
      f.complete(false);
      return f;
    }
    QGuiApplication::clipboard()->setText(t);
    f.complete(true);
    return f;
  }
  Future<std::optional<QString>> getText() override {
    Future<std::optional<QString>> f;
    if (!qGuiApp || !QGuiApplication::clipboard()) f.complete(std::nullopt);
    else f.complete(QGuiApplication::clipboard()->text());
    return f;
  }
};

std::shared_ptr<Clipboard>& clipboardSlot() {
  static std::shared_ptr<Clipboard> c = std::make_shared<SystemClipboard>();
  return c;
}
}  // namespace

Clipboard& Clipboard::instance() { return *clipboardSlot(); }
void Clipboard::install(std::shared_ptr<Clipboard> c) { clipboardSlot() = c ? std::move(c) : std::make_shared<SystemClipboard>(); }
Future<bool> FakeClipboard::setText(const QString& t) {
  Future<bool> f;
  if (failNext) {
    failNext = false;
    f.complete(false);
  } else {
    contents = t;
    f.complete(true);
  }
  return f;
}

Future<std::optional<QString>> FakeClipboard::getText() {
  Future<std::optional<QString>> f;
  if (failNext) {
    failNext = false;
    f.complete(std::nullopt);
  } else {
    f.complete(contents);
  }
  return f;
}

}  // namespace tk
