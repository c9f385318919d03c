#pragma once
// Raw message tables, generated from the language files under data/.
#include "verdane/l10n/messages_gen.h"

namespace ks::l10n {

// The languages of the catalogue, in table order.
enum class Language : int { en, es, fr, ja, ko, ru, vi, zh, zhTw };

// Texts of one message in one language, UTF-8 with {N} for argument N.
// A plain message has only `other`; a form that a language lacks is null.
// A row that is all null means the language does not define the message.
struct MessageForms {
  const char* one;
  const char* few;
  const char* many;
  const char* other;
};

struct MessageMeta {
  const char* key;
  int argCount;
  const char* const* argNames;
  int pluralArg;  // index of the count that selects the form, or -1
};

extern const MessageMeta kMessageMeta[kMessageCount];
extern const MessageForms* const kLanguageForms[kLanguageCount];

inline const MessageForms& formsOf(Language language, MessageId id) {
  return kLanguageForms[static_cast<int>(language)][static_cast<int>(id)];
}
inline const MessageMeta& metaOf(MessageId id) { return kMessageMeta[static_cast<int>(id)]; }
inline bool isDefined(const MessageForms& forms) { return forms.other != nullptr; }

}  // namespace ks::l10n
