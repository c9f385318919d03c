#pragma once
// WebDAV backup settings and global hot keys of the settings record.
#include "platform/base/enums.h"
#include "platform/base/ordered.h"
#include "platform/base/record.h"

namespace ks {

struct DAVProps {
  QString uri;
  QString user;
  QString password;  // plain in memory, protected at rest
  QString fileName = QStringLiteral("backup.zip");

  KS_RECORD(DAVProps, KS_F(uri), KS_F(user), KS_F(password).secret(true), KS_F(fileName))
  static DAVProps ksReadJson(const Json& j);
  Json ksWriteJson() const;
};

enum class HotAction { start, view, mode, proxy, tun, ruleMode, globalMode, directMode, delayTest, updateProfiles, copyEnv, exit };
KS_ENUM(HotAction, KS_E(start), KS_E(view), KS_E(mode), KS_E(proxy), KS_E(tun), KS_E(ruleMode), KS_E(globalMode),
        KS_E(directMode), KS_E(delayTest), KS_E(updateProfiles), KS_E(copyEnv), KS_E(exit))

enum class KeyboardModifier { alt, capsLock, control, fn, meta, shift };
KS_ENUM(KeyboardModifier, KS_E(alt), KS_E(capsLock), KS_E(control), KS_E(fn), KS_E(meta), KS_E(shift))

// The physical keys that count as a modifier ("Alt Left", "Alt Right", ...).
QStringList keyboardModifierKeys(KeyboardModifier m);

struct HotKeyAction {
  HotAction action = HotAction::start;
  std::optional<int64_t> key;
  OrderedSet<KeyboardModifier> modifiers;
  KS_RECORD(HotKeyAction, KS_F(action), KS_F(key), KS_F(modifiers))
  static HotKeyAction ksReadJson(const Json& j);
  Json ksWriteJson() const;
  // Has a key and at least one of control, alt, shift or meta.
  bool isBindable() const;
};

QList<HotKeyAction> defaultHotKeyActions();

}  // namespace ks
