// Not part of the product: an account panel on loopback for local runs and tests.
//
//   panel_standin [--data-dir DIR] [--flavor v2board|xboard|ppanel] [--email E] [--password P]
//                 [--mixed-port N] [--proxy-port N] [--host H]... [--oss-key K] [--oss-iv V]
//                 [--https-address A] [--all-entries]
//
// Prints one JSON line: {"http": port, "https": port, "ca": "<CA file>", "dataDir": "<dir>"}.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QHostAddress>
#include <QStandardPaths>
#include <cstdio>
#include <iostream>
#ifdef __linux__
#include <csignal>
#include <sys/prctl.h>
#endif

#include "tools/panel_standin/certs.h"
#include "tools/panel_standin/panel.h"
#include "tools/panel_standin/web_services.h"

using namespace panelstandin;

int main(int argc, char** argv) {
#ifdef __linux__
  // A test that crashes takes its stand-in along instead of leaving it to hold its ports.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
#endif
  QCoreApplication app(argc, argv);
  QCommandLineParser cli;
  cli.addHelpOption();
  const QCommandLineOption dataDir("data-dir", "Where the certificates, accounts, session and orders are kept.", "dir");
  const QCommandLineOption flavor("flavor", "v2board, xboard or ppanel.", "name", "v2board");
  const QCommandLineOption email("email", "The account's e-mail.", "email");
  const QCommandLineOption password("password", "The account's password, blanks kept.", "password");
  const QCommandLineOption mixedPort("mixed-port", "Mixed port of the served profile.", "port", "7890");
  const QCommandLineOption proxyPort("proxy-port", "Port of the served profile's first proxy.", "port", "1");
  const QCommandLineOption host("host", "A host of the remote configuration (repeatable).", "host");
  const QCommandLineOption ossKey("oss-key", "Remote-configuration AES key (16 characters).", "key");
  const QCommandLineOption ossIv("oss-iv", "Remote-configuration AES IV (16 characters).", "iv");
  const QCommandLineOption httpsAddress("https-address", "The loopback address https listens on (127.0.0.0/8).", "address",
                                        "127.0.0.1");
  const QCommandLineOption allEntries("all-entries",
                                      "The remote configuration turns on traffic detail, tickets, customer service and the gift card.");
  cli.addOptions({dataDir, flavor, email, password, mixedPort, proxyPort, host, ossKey, ossIv, httpsAddress, allEntries});
  cli.process(app);

  PanelOptions options;
  options.flavor = cli.value(flavor);
  if (cli.isSet(email)) options.email = cli.value(email);
  if (cli.isSet(password)) options.password = cli.value(password);
  options.mixedPort = quint16(cli.value(mixedPort).toUInt());
  options.proxyPort = quint16(cli.value(proxyPort).toUInt());
  options.hosts = cli.values(host);
  options.allEntries = cli.isSet(allEntries);
  const QHostAddress httpsAt(cli.value(httpsAddress));
  if (!httpsAt.isLoopback() || httpsAt.protocol() != QAbstractSocket::IPv4Protocol) {
    std::cerr << "panel_standin: --https-address must be an IPv4 loopback address" << std::endl;
    return 1;
  }
  options.httpsAddress = httpsAt.toString();
  if (cli.isSet(ossKey)) options.ossKey = cli.value(ossKey).toLatin1();
  if (cli.isSet(ossIv)) options.ossIv = cli.value(ossIv).toLatin1();
  const QString dir = cli.isSet(dataDir) ? cli.value(dataDir)
                                         : QDir(QStandardPaths::writableLocation(QStandardPaths::TempLocation))
                                               .filePath(QStringLiteral("panel_standin-%1").arg(QCoreApplication::applicationPid()));

  TestCertificates certs;
  try {
    certs = makeTestCertificates(dir);
  } catch (const std::exception& e) {
    std::cerr << "panel_standin: " << e.what() << std::endl;
    return 1;
  }
  options.dataDir = dir;
  Panel panel(options);
  auto handler = withWebServices([&panel](const HttpRequest& r) { return panel.handle(r); });
  HttpServer http(handler, std::nullopt);
  HttpServer https(handler, certs.server);
  if (!http.listen(QHostAddress::LocalHost, 0) || !https.listen(httpsAt, 0)) {
    std::cerr << "panel_standin: cannot listen on loopback" << std::endl;
    return 1;
  }
  panel.setPorts(http.serverPort(), https.serverPort());
  const Json line{{"http", http.serverPort()}, {"https", https.serverPort()}, {"ca", certs.caPath.toStdString()},
                  {"dataDir", dir.toStdString()}};
  std::cout << line.dump() << std::endl;
  return app.exec();
}
