#pragma once
// Clearing the app's data from the start-up error screen: everything in the data directory goes
// (preferences, the encrypted set, the database, profiles, caches) except the single-instance
// lock the running process holds. It needs no database, preferences or state container.
#include <QString>

namespace ks {

// Removes every entry of `dir` but the file `keep` (an absolute path; may be empty). Every entry
// is tried; throws AppException("io") naming the ones that stayed.
void clearDataDirectory(const QString& dir, const QString& keep);

}  // namespace ks
