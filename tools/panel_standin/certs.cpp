#include "tools/panel_standin/certs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <stdexcept>

namespace panelstandin {

namespace {

void runOpenssl(const QString& dir, const QStringList& args) {
  QProcess p;
  p.setWorkingDirectory(dir);
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(QStringLiteral("openssl"), args);
  if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw std::runtime_error("openssl " + args.join(' ').toStdString() + " failed: " + p.readAll().toStdString());
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return f.readAll();
}

}  // namespace

TestCertificates makeTestCertificates(const QString& dataDir) {
  QDir().mkpath(dataDir);
  QFile ext(QDir(dataDir).filePath(QStringLiteral("server.ext")));
  if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write server.ext");
  ext.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth\nsubjectAltName=IP:127.0.0.1,DNS:localhost\n");
  ext.close();
  runOpenssl(dataDir, {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem",
                       "-days", "2", "-subj", "/CN=Kestrova panel stand-in test CA", "-addext",
                       "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"});
  runOpenssl(dataDir, {"req", "-newkey", "rsa:2048", "-nodes", "-keyout", "server.key", "-out", "server.csr", "-subj",
                       "/CN=127.0.0.1"});
  runOpenssl(dataDir, {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                       "-out", "server.pem", "-days", "2", "-extfile", "server.ext"});
  const QDir dir(dataDir);
  QSslKey key(readAll(dir.filePath("server.key")), QSsl::Rsa, QSsl::Pem);
  const auto chain = QSslCertificate::fromData(readAll(dir.filePath("server.pem")), QSsl::Pem);
  if (key.isNull() || chain.isEmpty()) throw std::runtime_error("generated certificates do not load");
  TestCertificates out;
  out.caPath = dir.filePath(QStringLiteral("ca.pem"));
  out.server = QSslConfiguration::defaultConfiguration();
  out.server.setPrivateKey(key);
  out.server.setLocalCertificateChain(chain);
  out.server.setPeerVerifyMode(QSslSocket::VerifyNone);
  return out;
}

}  // namespace panelstandin
