#pragma once
// Exports of one captured exchange: a HAR 1.2 document, a curl command line for a POSIX
// shell, and raw HTTP text.
#include "verdane/core/models/mitm_records.h"
#include <optional>

namespace ks {

struct MitmHarInput {
  MitmExchange exchange;
  std::optional<MitmBody> requestBody;
  std::optional<MitmBody> responseBody;
  QString appVersion;
};

struct MitmRawInput {
  MitmExchange exchange;
  std::optional<MitmBody> body;
};

QString mitmHar(const MitmHarInput& input);
QString mitmCurl(const MitmExchange& exchange, const std::optional<MitmBody>& requestBody);
QString mitmRawRequest(const MitmRawInput& input);
QString mitmRawResponse(const MitmRawInput& input);

// A single-quoted word that a POSIX shell reads back as exactly this text.
QString mitmShellQuoted(const QString& text);

}  // namespace ks
