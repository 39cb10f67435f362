#pragma once

#include <QList>
#include <QString>

#include <utility>

// The per-user settings store, addressed by application, section and key; every value is text.
// Kept by QSettings in the native format under organization and application `application`
// (on Linux: $XDG_CONFIG_HOME/<application>/<application>.conf, group <section>).
namespace SettingsStore {

QString getSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue = QString());

// Returns false when the store could not be written. The store's folder is made when missing.
bool saveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value);

// Several keys of one section in one write of the store, in the order given.
bool saveSettings(const QString& application, const QString& section,
                  const QList<std::pair<QString, QString>>& keyValues);

// The file that holds the application's settings.
QString storeFile(const QString& application);

// Makes the application's settings file readable and writable by its owner only, creating it
// (empty) when it does not exist yet, so a secret written next never lies open even for a moment.
// Later writes keep the mode: the store replaces the file by one with the same permissions.
// False when the file could not be made or restricted.
bool restrictToOwner(const QString& application);

// Whether anyone but the owner may read or write the application's settings file.
bool isOpenToOthers(const QString& application);

// Writes the keys as saveSettings does, into a file made its owner's alone first. When the file
// cannot be restricted and `holdsSecret` says a value is one (a password), nothing is written:
// a secret never goes into a file others may read. False when something was not written.
bool saveSettingsPrivately(const QString& application, const QString& section,
                           const QList<std::pair<QString, QString>>& keyValues, bool holdsSecret);

// A file that holds a secret (`holdsSecret`, as its reader found) while others may read it, as
// one written by hand may, is shut to them.
void keepSecretPrivate(const QString& application, bool holdsSecret);

} // namespace SettingsStore
