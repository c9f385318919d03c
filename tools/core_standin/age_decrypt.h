#pragma once
// "config.decrypt": an age-encrypted profile file opened with the user's secret key, through
// Debian's `age` program. The key reaches it in a private identity file that is removed at once;
// it is never logged nor echoed in an error.
#include <QString>

namespace standin {

// The decrypted text of the file. Fails ("decrypt_failed") for a text that is not one age secret
// key, a file that does not open with it, or without the `age` program.
QString decryptAgeFile(const QString& path, const QString& secretKey);

}  // namespace standin
