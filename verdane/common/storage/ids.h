#pragma once
// Ids and order keys of stored items: time-based 64-bit ids, short text ids, and
// fractional order keys that sort between two neighbours.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

namespace ks {

class Snowflake {
 public:
  static constexpr int64_t kEpochMs = 1704067200000;  // 2024-01-01T00:00:00Z
  using Clock = std::function<int64_t()>;              // milliseconds since the Unix epoch

  explicit Snowflake(Clock clock = {});
  // A new id; throws ArgumentError while the clock is behind the last timestamp used.
  int64_t id();
  int64_t buildId(std::optional<int64_t> given) { return given ? *given : id(); }

 private:
  Clock clock_;
  std::mutex mutex_;
  int64_t lastTimestamp_ = -1;
  int64_t sequence_ = 0;
};

// The process-wide generator.
Snowflake& snowflake();

// Microseconds since the epoch followed by 8 random letters a-z (temporary names).
QString uniqueId();

namespace Indexing {
// A key strictly between a and b (none = open end). Throws ArgumentError on bad keys.
std::optional<QString> generateKeyBetween(const std::optional<QString>& a, const std::optional<QString>& b);
QStringList generateNKeysBetween(const std::optional<QString>& a, const std::optional<QString>& b, int n);
inline QStringList generateNKeys(int n) { return generateNKeysBetween(std::nullopt, std::nullopt, n); }
}  // namespace Indexing

}  // namespace ks
