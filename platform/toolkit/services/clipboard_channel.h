#pragma once
// The clipboard's handler on the platform channel, on QClipboard.
#include "platform/toolkit/services/platform_channel.h"

namespace tk {

// Answers on kPlatformChannel, from the application's QClipboard:
// - "Clipboard.setData" with {"text": text}: null once the clipboard holds the text; an error
//   envelope when it cannot take it (no application, or the clipboard still holds something else);
// - "Clipboard.getData" with "text/plain": {"text": the text}, or null when it holds no text;
// - any other method: no reply (not taken).
// The messenger installs it when first used; tests replace it and install it again.
void installClipboardHandler(PlatformMessenger& messenger = PlatformMessenger::instance());

}  // namespace tk
