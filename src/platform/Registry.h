#pragma once

#include "platform/base/Result.h"

#include <QString>
#include <QStringList>

// The program's settings store: string values under keys in two hives, kept in one INI file
// under the user's configuration folder ($XDG_CONFIG_HOME/Sorvane/Sorvane.ini), one group per
// hive and key part, read through QSettings. A change rewrites the file whole, every byte
// checked, and replaces the old file only once the new one is complete: a change that fails
// (a full disk) leaves the store as it was and says why. Key and value names match without
// regard to case; the empty name is the key's default value.
namespace registry {

enum class Hive { LocalMachine, ClassesRoot };

// The program's own key in the local-machine hive.
inline const QString kAppKey = QStringLiteral("SOFTWARE\\Dovrel\\Sorvane");

// The value's text, cut to 255 characters and trimmed; empty when the key or value is missing.
QString getValue(Hive hive, const QString &key, const QString &name);

// Creates the key as needed and sets the value.
Status setValue(Hive hive, const QString &key, const QString &name, const QString &value);

bool keyExists(Hive hive, const QString &key);

// Removes a key with its values and every key below it; a missing key is no error.
Status deleteKey(Hive hive, const QString &key);

// Direct sub-keys of key (names only).
QStringList subKeys(Hive hive, const QString &key);

// Shorthands for the program's own values.
inline QString appValue(const QString &name) { return getValue(Hive::LocalMachine, kAppKey, name); }
inline Status setAppValue(const QString &name, const QString &value) { return setValue(Hive::LocalMachine, kAppKey, name, value); }

// Where the store lives (for messages and tests).
QString storePath();

// Why the store is neither read nor written: it is there, but no regular file (a named pipe
// would hold every read for ever). Then every value reads empty (the defaults) and every
// change fails with this reason. Ok when the store is a regular file or not there yet.
Status storeProblem();

} // namespace registry
