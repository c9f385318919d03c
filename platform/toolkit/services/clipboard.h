#pragma once
// The asynchronous plain-text clipboard, and a fake for tests.
#include "platform/runtime/runtime.h"
#include <QString>
#include <memory>
#include <optional>

namespace tk {

// Asynchronous plain-text clipboard with reported failures. Tests install a fake.
class Clipboard {
 public:
  virtual ~Clipboard() = default;
  virtual rt::Future<bool> setText(const QString& t) = 0;
  virtual rt::Future<std::optional<QString>> getText() = 0;
  static Clipboard& instance();
  static void install(std::shared_ptr<Clipboard> c);  // nullptr: the system clipboard
};

// A process-local clipboard for tests: holds `contents`; `failNext` makes the next call fail.
class FakeClipboard : public Clipboard {
 public:
  rt::Future<bool> setText(const QString& t) override;
  rt::Future<std::optional<QString>> getText() override;
  std::optional<QString> contents;
  bool failNext = false;
};

}  // namespace tk
