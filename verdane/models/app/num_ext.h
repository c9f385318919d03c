#pragma once
// Number texts shared by the screens: the compact form of counts.
#include <QString>
#include <cstdint>

namespace ks::NumExt {

// The number in the default locale's short compact form (1.2K, 12K, 3.4M); one shared formatter,
// made again only when the default locale changes.
QString compact(int64_t n);

// A count by the English decimal pattern in every language: digits grouped in threes, 12,345.
QString grouped(int64_t n);

}  // namespace ks::NumExt
