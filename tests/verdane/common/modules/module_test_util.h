#pragma once
#include "verdane/common/modules/mitm_module.h"
#include <QFile>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace ks::test {

inline MitmModuleContent read(const QString& text, const OrderedMap<QString, QString>& resources = {},
                              const OrderedMap<QString, QString>& arguments = {}) {
  return parseMitmModule(text, arguments, resources, MitmRequirementEnvironment::withLocale(QStringLiteral("en_US")));
}

inline QString fixture(const char* name) {
  QString dir = QString::fromUtf8(qgetenv("KS_TEST_DATA"));
  if (dir.isEmpty()) dir = QStringLiteral(KS_MODULES_TEST_DATA);
  QFile f(dir + QLatin1Char('/') + QLatin1String(name));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return QString::fromUtf8(f.readAll());
}

}  // namespace ks::test
