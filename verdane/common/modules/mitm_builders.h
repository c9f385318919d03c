#pragma once
// Module lines built from a captured exchange (reject and map-local rules), their
// insertion into a module text, and the stored names of attachments and resources.
#include "platform/base/ordered.h"
#include "platform/base/value.h"
#include <QByteArray>
#include <QSet>
#include <QStringList>
#include <optional>

namespace ks {

QString mitmUrlPattern(const QString& url);
QString mitmRejectLine(const QString& url);
QString mitmMapLocalLine(const QString& url, const QString& contentType, const std::optional<QString>& attachment,
                         int status);
// The module text with the line added to its section, or none for a YAML module.
std::optional<QString> mitmAddLine(const QString& moduleText, const QString& section, const QString& line);
QString mitmAttachmentName(const QString& url, const QSet<QString>& inUse);
// Attachments of a stored module: none for a downloaded one (it has a url).
OrderedMap<QString, QString> mitmAttachments(const std::optional<QString>& moduleUrl,
                                             const OrderedMap<QString, QString>& resources);
QString mitmResourceName(const QString& url, const QByteArray& bytes);

}  // namespace ks
