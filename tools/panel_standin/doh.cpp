#include "tools/panel_standin/doh.h"

#include <QRegularExpression>
#include <nlohmann/json.hpp>

namespace panelstandin {

std::optional<HttpResponse> misbehavingResolver(const QString& path) {
  static const QRegularExpression form(QStringLiteral("^/doh/([a-z]+)/(resolve|dns-query)$"));
  const QRegularExpressionMatch m = form.match(path);
  if (!m.hasMatch()) return std::nullopt;
  const QString behaviour = m.captured(1);
  if (behaviour == QLatin1String("fail")) return HttpResponse::json(503, R"({"message":"resolver unavailable"})");
  if (behaviour == QLatin1String("nxdomain")) {
    HttpResponse out = HttpResponse::json(200, R"({"Status":3,"TC":false,"RD":true,"RA":true,"Question":[]})");
    out.headers = {{"Content-Type", "application/dns-json"}};
    return out;
  }
  if (behaviour == QLatin1String("hold")) {
    HttpResponse out;
    out.hold = true;
    return out;
  }
  return std::nullopt;
}

QByteArray releaseDocument(const QString& httpsBase) {
  const nlohmann::ordered_json doc{{"version", "v99.0.0"},
                                   {"forceUpdate", false},
                                   {"body", "Stand-in release"},
                                   {"download_url", (httpsBase + QStringLiteral("/download/Kestrova-Setup.exe")).toStdString()}};
  return QByteArray::fromStdString(doc.dump());
}

}  // namespace panelstandin
