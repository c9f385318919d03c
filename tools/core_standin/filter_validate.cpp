#include "tools/core_standin/filter_validate.h"

#include "platform/base/errors.h"
#include "platform/base/regex.h"
#include <QString>
#include <QStringList>

namespace standin {

namespace {

// What a filter is run against in use: proxy names.
constexpr char16_t kSampleName[] = u"\U0001F1ED\U0001F1F0 HK 01 | IPLC x1.5 aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa!";

// The first problem of a filter, or the empty text.
QString problemOf(const QString& filter) {
  ks::RegexOptions options;
  options.syntax = ks::RegexOptions::Syntax::pcre;
  // Tight bounds: a filter runs against every proxy name on every update.
  ks::RegexLimits limits;
  limits.match = 1'000'000;
  limits.depth = 10'000;
  limits.heapKiB = 4096;
  limits.deadlineMs = 50;
  for (const QString& part : filter.split(u'`', Qt::SkipEmptyParts)) {
    const auto re = ks::Regex::compile(part, options, limits);
    if (!re) return QStringLiteral("error parsing regexp: invalid expression `%1`").arg(part);
    if (re->match(QStringView(kSampleName)) == ks::Regex::Result::limit)
      return QStringLiteral("regexp `%1` exceeds the matching limits").arg(part);
  }
  return {};
}

}  // namespace

ks::Json validateFilters(const ks::Json& args) {
  if (!args.is_object() || !args.contains("filters") || !args["filters"].is_array())
    throw ks::AppException("invalid_arguments", QStringLiteral("\"filters\" must be a list"));
  ks::Json out = ks::Json::array();
  const ks::Json& filters = args["filters"];
  for (size_t i = 0; i < filters.size(); ++i) {
    if (!filters[i].is_string()) {
      out.push_back({{"index", i}, {"message", "filter is not a text"}});
      continue;
    }
    const QString problem = problemOf(QString::fromStdString(filters[i].get<std::string>()));
    if (!problem.isEmpty()) out.push_back({{"index", i}, {"message", problem.toStdString()}});
  }
  return out;
}

}  // namespace standin
