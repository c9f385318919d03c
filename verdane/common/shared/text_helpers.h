#pragma once
// Small text and time helpers many screens share: file stems, share-link detection, flag emoji,
// embedded base64 and the clock text.
#include "verdane/models/app/model_utils.h"  // dateTimeFromUnixEpoch
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace ks {

// The text before the last "."; the whole text without a dot or when the only dot leads it.
QString fileStem(const QString& name);
// "scheme://body" on one line with a known proxy scheme (any case) and a body.
bool isShareLink(const QString& text);
// Two letters (any case) become the regional-indicator flag; anything else stays as it is.
QString countryFlagEmoji(const QString& text);
// The bytes after "base64," up to the end of that line; none when missing, empty or not base64.
std::optional<QByteArray> getBase64(const QString& text);

// "HH:mm:ss" of a local time.
QString showTime(const QDateTime& time);

// A plan's transfer allowance: 0 is `unlimited`; a PPanel allowance is bytes, read in the traffic
// form ("1.5GB"); any other panel's is a number of gigabytes ("100 GB").
QString formatPlanTransferEnable(int64_t transferEnable, bool bytes, const QString& unlimited);

}  // namespace ks
