#pragma once
// The one-time rewrite of WebDAV passwords that older versions kept in plain text.
#include "platform/base/json.h"
#include <functional>

namespace ks {

// True when the stored settings map holds a WebDAV password in plain text: a non-empty
// "password" (under "davProps", or "dav" when "davProps" is absent) equal to the WebDAV
// password of the settings as decoded from that map (`decodedSettings`, the written form, whose
// password is protected). A damaged WebDAV object the decoding dropped is no match.
bool hasLegacyPlainDavPassword(const Json& storedSettings, const Json& decodedSettings);

// Saves the settings at once when the stored map still holds a plain WebDAV password, so that
// from now on it is kept protected. `save` writes the decoded settings and answers whether it
// succeeded; a failed save throws StateError "Failed to obfuscate the legacy WebDAV password".
// Answers whether a save was made.
bool upgradeLegacyDavPassword(const Json& storedSettings, const Json& decodedSettings, const std::function<bool()>& save);

}  // namespace ks
