#pragma once
// A network manager that answers nothing by itself: each request becomes a reply the test
// answers, redirects or leaves hanging, so that downloads run without sockets.
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSslError>
#include <QPointer>

#include <optional>
#include <vector>

namespace ks::widgets::testing {

class FakeReply : public QNetworkReply {
 public:
  FakeReply(const QNetworkRequest& request, QObject* parent) : QNetworkReply(parent) {
    setRequest(request);
    setUrl(request.url());
    setOperation(QNetworkAccessManager::GetOperation);
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }
  // Answers with a status and a body; `declared` is the Content-Length header, when sent.
  void answer(int status, const QByteArray& body, std::optional<qint64> declared = std::nullopt) {
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    if (declared) setHeader(QNetworkRequest::ContentLengthHeader, *declared);
    emit metaDataChanged();
    if (aborted) return;
    data_ = body;
    emit downloadProgress(body.size(), declared.value_or(-1));
    if (aborted) return;
    emit readyRead();
    setFinished(true);
    emit finished();
  }
  void redirectTo(const QUrl& target) {
    emit redirected(target);
    if (!aborted) setUrl(target);
  }
  // The TLS handshake found these faults; the cache may then accept the certificate.
  void failTls(const QList<QSslError>& errors) { emit sslErrors(errors); }
  void ignoreSslErrors() override { tlsIgnored = true; }
  void abort() override {
    aborted = true;
    setFinished(true);
  }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return data_.size() - pos_ + QIODevice::bytesAvailable(); }
  bool aborted = false;
  bool tlsIgnored = false;
  // The proxy the manager's factory chose for this request's connection (none without a factory).
  std::optional<QNetworkProxy> proxy;

 protected:
  qint64 readData(char* out, qint64 max) override {
    qint64 n = std::min<qint64>(max, data_.size() - pos_);
    if (n <= 0) return -1;
    memcpy(out, data_.constData() + pos_, size_t(n));
    pos_ += n;
    return n;
  }

 private:
  QByteArray data_;
  qint64 pos_ = 0;
};

class FakeNetwork : public QNetworkAccessManager {
 public:
  std::vector<QPointer<FakeReply>> replies;
  int open() const {
    int n = 0;
    for (const auto& r : replies)
      if (r && !r->isFinished()) ++n;
    return n;
  }

 protected:
  QNetworkReply* createRequest(Operation, const QNetworkRequest& request, QIODevice*) override {
    auto* r = new FakeReply(request, this);
    if (QNetworkProxyFactory* f = proxyFactory()) {
      const QList<QNetworkProxy> chosen = f->queryProxy(QNetworkProxyQuery(request.url()));
      if (!chosen.isEmpty()) r->proxy = chosen.first();
    }
    replies.emplace_back(r);
    return r;
  }
};

}  // namespace ks::widgets::testing
