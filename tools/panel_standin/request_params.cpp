/*
 * Merges a request's query and body into one JSON object, in which query and form values are
 * strings while a JSON body's members keep their types.
 */
#include "tools/panel_standin/request_params.h"

#include <QUrlQuery>

namespace panelstandin {

nlohmann::ordered_json requestParams(const HttpRequest& r) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [k, v] : QUrlQuery(r.url).queryItems(QUrl::FullyDecoded)) out[k.toStdString()] = v.toStdString();
  const QByteArray type = r.header("content-type").value_or("");
  if (type.contains("json")) {
    // A malformed or non-object body adds nothing and does not throw.
    nlohmann::ordered_json body = nlohmann::ordered_json::parse(r.body.toStdString(), nullptr, false);
    if (body.is_object())
      for (auto& [k, v] : body.items()) out[k] = v;
  } else if (!r.body.isEmpty()) {
    // Replacing before decoding keeps an escaped plus: "a+b%2Bc" becomes "a b+c".
    const QUrlQuery form(QString::fromUtf8(r.body).replace(QLatin1Char('+'), QLatin1Char(' ')));
    for (const auto& [k, v] : form.queryItems(QUrl::FullyDecoded)) out[k.toStdString()] = v.toStdString();
  }
  return out;
}

}  // namespace panelstandin
