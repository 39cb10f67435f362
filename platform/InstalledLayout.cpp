/*
 * Derives an installation's folders from the program's folder: a folder ending in the configured
 * program subfolder yields the prefix before it, accepted only when the shipped-data folder exists
 * under it. Every folder getter builds on below(), which cleans the joined path and ends it with a
 * slash; only the state folder leaves the prefix, for /usr and /.
 */
#include "InstalledLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

// The build system passes the installation's folders relative to the prefix.
#ifndef TOVALDE_INSTALL_BINDIR
#error "TOVALDE_INSTALL_BINDIR must be defined by the build"
#endif

std::optional<InstalledLayout> InstalledLayout::around(const QString& programFolder) {
    const QString folder = QDir::cleanPath(QDir(programFolder).absolutePath());
    const QString programs = QStringLiteral("/" TOVALDE_INSTALL_BINDIR);
    if (!folder.endsWith(programs))
        return std::nullopt;
    QString prefix = folder.chopped(programs.size());
    // A program folder of "/bin" chops to an empty prefix, which stands for the root.
    if (prefix.isEmpty())
        prefix = QStringLiteral("/");
    const InstalledLayout layout(prefix);
    if (!QFileInfo(layout.dataDirectory()).isDir())
        return std::nullopt;
    return layout;
}

std::optional<InstalledLayout> InstalledLayout::ofRunningProgram() {
    // The program does not move while it runs; the question is asked for every profile access.
    if (!QCoreApplication::instance())
        return std::nullopt;
    // Computed once, on the first call made while an application object exists; every later call
    // returns that result.
    static const std::optional<InstalledLayout> running =
        around(QCoreApplication::applicationDirPath());
    return running;
}

QString InstalledLayout::dataDirectory() const {
    return below(TOVALDE_INSTALL_DATADIR);
}

QString InstalledLayout::helperDirectory() const {
    return below(TOVALDE_INSTALL_HELPERDIR);
}

QString InstalledLayout::stateDirectory() const {
    if (prefix_ == QLatin1String("/usr") || prefix_ == QLatin1String("/"))
        return QDir::cleanPath(QStringLiteral("/" TOVALDE_INSTALL_STATEDIR)) + QLatin1Char('/');
    return below(TOVALDE_INSTALL_STATEDIR);
}

QString InstalledLayout::below(const char* relative) const {
    return QDir::cleanPath(QDir(prefix_).filePath(QString::fromUtf8(relative))) + QLatin1Char('/');
}
