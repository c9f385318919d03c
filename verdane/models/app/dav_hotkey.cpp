/*
 * Reads and writes the WebDAV account and the hot keys of the settings, and answers questions
 * about modifiers. The password changes form at both ends: ksReadJson decodes the stored text and
 * ksWriteJson encodes it again, so code between the two handles the plain text.
 */
#include "verdane/models/app/dav_hotkey.h"
#include "verdane/models/app/core_read.h"
#include "verdane/models/app/protected_password.h"

namespace ks {

using namespace coreread;

DAVProps DAVProps::ksReadJson(const Json& j) {
  requireObject(j, "DAVProps");
  DAVProps d;
  d.uri = requiredText(j, "uri");
  d.user = requiredText(j, "user");
  d.password = decodeProtectedPassword(optText(j, "password"));
  // The same default as the member's initializer in the header; change both together.
  d.fileName = textOr(j, "fileName", QStringLiteral("backup.zip"));
  return d;
}

Json DAVProps::ksWriteJson() const {
  Json o = Json::object();
  o["uri"] = toStd(uri);
  o["user"] = toStd(user);
  o["password"] = toStd(encodeProtectedPassword(password));
  o["fileName"] = toStd(fileName);
  return o;
}

QStringList keyboardModifierKeys(KeyboardModifier m) {
  switch (m) {
    case KeyboardModifier::alt: return {QStringLiteral("Alt Left"), QStringLiteral("Alt Right")};
    case KeyboardModifier::capsLock: return {QStringLiteral("Caps Lock")};
    case KeyboardModifier::control: return {QStringLiteral("Control Left"), QStringLiteral("Control Right")};
    case KeyboardModifier::fn: return {QStringLiteral("Fn")};
    case KeyboardModifier::meta: return {QStringLiteral("Meta Left"), QStringLiteral("Meta Right")};
    case KeyboardModifier::shift: return {QStringLiteral("Shift Left"), QStringLiteral("Shift Right")};
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return {};
}

HotKeyAction HotKeyAction::ksReadJson(const Json& j) {
  requireObject(j, "HotKeyAction");
  HotKeyAction h;
  const Json* a = field(j, "action");
  if (!a || !a->is_string()) throwMissingEnum<HotAction>("action");
  h.action = enumFromWire<HotAction>(toQ(a->get_ref<const std::string&>()));
  h.key = optInt(j, "key");
  // A missing list leaves the set empty, while one element that is not a text fails the whole hot
  // key. A modifier named twice is held once.
  if (const Json* m = field(j, "modifiers")) {
    if (!m->is_array()) fail("modifiers", "a list of modifier names");
    for (const Json& e : *m) {
      if (!e.is_string()) fail("modifiers", "a list of modifier names");
      h.modifiers.insert(enumFromWire<KeyboardModifier>(toQ(e.get_ref<const std::string&>())));
    }
  }
  return h;
}

Json HotKeyAction::ksWriteJson() const {
  Json o = Json::object();
  o["action"] = toStd(enumWire(action));
  o["key"] = writeOptInt(key);
  Json mods = Json::array();
  for (KeyboardModifier m : modifiers) mods.push_back(toStd(enumWire(m)));
  o["modifiers"] = mods;
  return o;
}

// Caps Lock and Fn do not count: a key with only fn is not bindable, with fn and control it is.
bool HotKeyAction::isBindable() const {
  if (!key) return false;
  for (KeyboardModifier m : {KeyboardModifier::control, KeyboardModifier::alt, KeyboardModifier::shift, KeyboardModifier::meta})
    if (modifiers.contains(m)) return true;
  return false;
}

QList<HotKeyAction> defaultHotKeyActions() { return {}; }

}  // namespace ks
