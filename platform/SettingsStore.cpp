#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SettingsStore {

// The file the native format uses on this system (<config>/<organization>/<application>.conf),
// named afresh on every call: QSettings settles its own default folders once per process, so a
// change of XDG_CONFIG_HOME after the first use would otherwise go unseen.
QString storeFile(const QString& application) {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QLatin1Char('/') + application + QLatin1Char('/') + application + QLatin1String(".conf");
}

bool restrictToOwner(const QString& application) {
    const QString path = storeFile(application);
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    // Made with the owner's mode from the start, whatever the umask lets a new file have.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool restricted = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return restricted;
}

bool isOpenToOthers(const QString& application) {
    struct stat status {};
    if (::stat(QFile::encodeName(storeFile(application)).constData(), &status) != 0)
        return false;
    return (status.st_mode & (S_IRWXG | S_IRWXO)) != 0;
}

QString getSetting(const QString& application, const QString& section, const QString& key,
                   const QString& defaultValue) {
    QSettings settings(storeFile(application), QSettings::IniFormat);
    settings.beginGroup(section);
    if (!settings.contains(key))
        return defaultValue;
    return settings.value(key).toString();
}

bool saveSetting(const QString& application, const QString& section, const QString& key,
                 const QString& value) {
    return saveSettings(application, section, {{key, value}});
}

bool saveSettings(const QString& application, const QString& section,
                  const QList<std::pair<QString, QString>>& keyValues) {
    // QSettings makes the store's folder itself when it writes.
    QSettings settings(storeFile(application), QSettings::IniFormat);
    settings.beginGroup(section);
    for (const auto& [key, value] : keyValues)
        settings.setValue(key, value);
    settings.endGroup();
    settings.sync();
    return settings.status() == QSettings::NoError;
}

bool saveSettingsPrivately(const QString& application, const QString& section,
                           const QList<std::pair<QString, QString>>& keyValues, bool holdsSecret) {
    const bool restricted = restrictToOwner(application);
    if (!restricted && holdsSecret)
        return false;
    return saveSettings(application, section, keyValues) && restricted;
}

void keepSecretPrivate(const QString& application, bool holdsSecret) {
    if (holdsSecret && isOpenToOthers(application))
        restrictToOwner(application);
}

} // namespace SettingsStore
