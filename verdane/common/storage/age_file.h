#pragma once
// Recognises the ASCII-armoured age format, in which a profile may come encrypted for a key the
// user holds: such a file goes to the core to be opened with that key before anything else.
#include <QByteArray>
#include <QString>

namespace ks::storage {

// True when the bytes begin with the armour header line of the age format.
bool isAgeArmored(const QByteArray& bytes);
// True when the file's first 34 bytes are that header line; throws AppException
// ("file_read_failed") when the file cannot be read. Blocks: for a worker.
bool isAgeEncrypted(const QString& path);

}  // namespace ks::storage
