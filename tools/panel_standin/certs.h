#pragma once
// The stand-in's test certificates: a CA of its own and a loopback server certificate it
// signs, made with the openssl program into the data directory at every start.
#include <QSslConfiguration>
#include <QString>

namespace panelstandin {

struct TestCertificates {
  QString caPath;  // PEM of the CA that clients trust explicitly
  QSslConfiguration server;
};

// Throws std::runtime_error when openssl fails or its output does not load.
TestCertificates makeTestCertificates(const QString& dataDir);

}  // namespace panelstandin
