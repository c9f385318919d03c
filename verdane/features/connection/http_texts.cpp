/*
 * Turns the raw fields of a captured exchange into display strings, tones and chips. The chip list
 * of outcomeLabels and the colour of httpStatusColor both take their tone from httpStatusTone, so
 * the status thresholds live in one place. The rewrite texts match the engine's kind words
 * literally and fall back to the raw text when a word is not listed. No function keeps state, so
 * they can be called in any order.
 */
#include "verdane/features/connection/http_texts.h"

#include "verdane/l10n/l10n.h"
#include "verdane/models/app/num_ext.h"

#include <QUrl>

namespace ks::features {


QString httpMillisText(int64_t ms) {
  if (ms < 1000) return QString::number(ms) + QStringLiteral(" ms");
  return QString::number(double(ms) / 1000.0, 'f', 1) + QStringLiteral(" s");
}

QString httpStatusText(int64_t status, const QString& reason) {
  if (reason.isEmpty()) return QString::number(status);
  return QString::number(status) + QLatin1Char(' ') + reason;
}

RecordTone httpStatusTone(int64_t status) {
  if (status >= 200 && status <= 299) return RecordTone::success;
  if (status >= 400) return RecordTone::error;
  return RecordTone::neutral;
}

std::optional<tessel::Color> httpStatusColor(const tessel::ColorScheme& scheme, int64_t status) {
  switch (httpStatusTone(status)) {
    case RecordTone::success:
      return tessel::ColorSchemeExtension::success(scheme);
    case RecordTone::warning:
      return tessel::ColorSchemeExtension::warning(scheme);
    case RecordTone::error:
      return scheme.error;
    default:
      return std::nullopt;
  }
}

// The status chip does not depend on the outcome chips, so status 200 with an error shows both. An
// error wins over pending, and it also hides the extra texts.
QList<HttpLabelText> outcomeLabels(const AppLocalizations& l, const QString& error, const QStringList& extra,
                                 bool pending, int64_t status, const QString& reason) {
  QList<HttpLabelText> labels;
  if (status != 0) labels.append(HttpLabelText{httpStatusText(status, reason), httpStatusTone(status)});
  if (!error.isEmpty()) {
    labels.append(HttpLabelText{error, RecordTone::error});
  } else if (!pending) {
    for (const QString& text : extra) labels.append(HttpLabelText{text, RecordTone::neutral});
  } else {
    labels.append(HttpLabelText{l.inProgress(), RecordTone::neutral});
  }
  return labels;
}

QString mitmActionLabel(const AppLocalizations& l, const QString& kind) {
  if (kind == u"url-rewrite") return l.urlRewrite();
  if (kind == u"header-rewrite") return l.headerRewrite();
  if (kind == u"body-rewrite") return l.bodyRewrite();
  if (kind == u"request-body-mock") return l.requestBodyMock();
  if (kind == u"map-local") return l.mapLocal();
  if (kind == u"script") return l.script();
  return kind;
}

// The operation word is all before the first space: "header-add X-Test: 1" becomes the localized
// add text followed by "X-Test: 1". A detail without a space, or with an unlisted word, comes back
// whole.
QString mitmActionDetail(const AppLocalizations& l, const MitmAction& action) {
  const qsizetype space = action.detail.indexOf(QLatin1Char(' '));
  if (action.kind != u"header-rewrite" || space < 0) return action.detail;
  const QString word = action.detail.left(space);
  QString name;
  if (word == u"header-add") name = l.add();
  else if (word == u"header-del") name = l.delete_();
  else if (word == u"header-replace") name = l.replace();
  else if (word == u"header-replace-regex" || word == u"header-text-replace") name = l.regexReplace();
  else return action.detail;
  return name + QLatin1Char(' ') + action.detail.mid(space + 1);
}

std::optional<QString> exchangeMark(const AppLocalizations& l, const MitmExchangeSummary& s) {
  std::optional<QString> answerLabel;
  std::optional<QString> answerKind;
  if (s.answer == u"reject") {
    answerLabel = l.httpAnswerReject();
    answerKind = QStringLiteral("url-rewrite");
  } else if (s.answer == u"redirect") {
    answerLabel = l.httpAnswerRedirect();
    answerKind = QStringLiteral("url-rewrite");
  } else if (s.answer == u"map-local") {
    answerLabel = l.mapLocal();
    answerKind = QStringLiteral("map-local");
  } else if (s.answer == u"script") {
    answerLabel = l.httpAnswerScript();
    answerKind = QStringLiteral("script");
  } else if (!s.answer.isEmpty()) {
    answerLabel = s.answer;
  }
  QString base;
  qsizetype count = 0;
  if (answerLabel) {
    base = *answerLabel;
    // Actions of the answer's own kind are already told by the label, so they are not counted:
    // "reject" with url-rewrite and script gives "+1". An unlisted answer has no kind, so all its
    // actions count.
    for (const QString& kind : s.actionKinds)
      if (!answerKind || kind != *answerKind) ++count;
  } else if (!s.actionKinds.isEmpty()) {
    base = mitmActionLabel(l, s.actionKinds.first());
    // Without an answer the first action gives the name and the others the number: three kinds
    // give "+2".
    count = s.actionKinds.size() - 1;
  } else {
    return std::nullopt;
  }
  if (count < 1) return base;
  return base + QStringLiteral(" +") + NumExt::grouped(count);
}

QString exchangePathOf(const QString& url) {
  const QUrl parsed(url, QUrl::StrictMode);
  // Text such as "example.com/a" parses as a relative URL without an authority, so it is returned
  // untouched.
  if (!parsed.isValid() || parsed.authority().isEmpty()) return url;
  // The encoded form keeps escapes as they are, so "%20" does not turn into a space. A fragment is
  // dropped.
  QString path = parsed.path(QUrl::FullyEncoded);
  if (path.isEmpty()) path = QStringLiteral("/");
  if (parsed.hasQuery()) path += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
  return path;
}

}  // namespace ks::features
