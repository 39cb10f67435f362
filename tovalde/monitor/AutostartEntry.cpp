/*
 * Manages the desktop entry file that starts the program at login. path joins the folder with the
 * build's application id, text builds the file's contents with the program quoted by execArgument,
 * setEnabled writes that text through QSaveFile or removes the file, and isEnabled parses the file
 * back. The on or off state is kept only in the file, so isEnabled reflects edits made elsewhere,
 * including the Hidden and X-GNOME-Autostart-enabled keys this code never writes.
 */
#include "AutostartEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#ifndef TOVALDE_APP_ID
#error "TOVALDE_APP_ID must be defined by the build"
#endif

namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");

// What the desktop entry specification reserves inside an Exec argument.
bool needsQuoting(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (const QChar c : argument) {
        if (reserved.contains(c))
            return true;
    }
    // An argument without reserved characters is written bare; an empty one is still quoted, so
    // Exec gets a pair of quotes rather than nothing.
    return argument.isEmpty();
}

} // namespace

AutostartEntry::AutostartEntry(QString folder, QString program)
    : folder_(std::move(folder)), program_(std::move(program)) {}

AutostartEntry AutostartEntry::forRunningProgram() {
    return AutostartEntry(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                              QStringLiteral("/autostart"),
                          QCoreApplication::applicationFilePath());
}

QString AutostartEntry::path() const {
    // The build-defined id is joined to the literal at compile time, so the file name is fixed per
    // build.
    return folder_ + QStringLiteral("/" TOVALDE_APP_ID ".desktop");
}

bool AutostartEntry::isEnabled() const {
    QFile file(path());
    // A missing or unreadable file reads as off.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    bool inEntry = false;
    for (const QByteArray& raw : file.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Only keys inside the [Desktop Entry] group count, and each later group header turns
            // them off again.
            inEntry = line == kGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntry || equals < 0)
            continue;
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        // Either switch-off key makes the entry off; any other content, including a file with no
        // keys, leaves it on.
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") && value == QLatin1String("false")))
            return false;
    }
    return true;
}

bool AutostartEntry::setEnabled(bool enabled, QString* error) {
    auto failed = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!enabled) {
        QFile file(path());
        // Removing an entry that does not exist counts as success.
        if (file.exists() && !file.remove())
            return failed(file.errorString());
        return true;
    }
    if (!QDir().mkpath(folder_))
        return failed(QStringLiteral("cannot make the folder %1").arg(folder_));
    QSaveFile file(path());
    // QSaveFile replaces the entry only on commit, so a failed open, write or commit leaves the
    // old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text()) < 0 || !file.commit())
        return failed(file.errorString());
    return true;
}

QByteArray AutostartEntry::text() const {
    // Strings escape the backslash before Exec's own quoting applies.
    QString exec = execArgument(program_);
    exec.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=KORIMBA 自動転送\n"
                          "Comment=ログイン時に起動し, 設定に従って受信待機を始めます\n"
                          "Exec=%1\n"
                          "Icon=" TOVALDE_APP_ID "\n"
                          "Terminal=false\n")
        .arg(exec)
        .toUtf8();
}

QString AutostartEntry::execArgument(const QString& program) {
    QString argument = program;
    // A field code is a '%' the launcher expands; a literal one is doubled.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    if (!needsQuoting(program))
        return argument;
    QString quoted;
    for (const QChar c : argument) {
        // Inside the quotes only these four characters get a backslash; /opt/my apps/fax becomes
        // "/opt/my apps/fax".
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c;
    }
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}
