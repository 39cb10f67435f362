/*
 * Finds the build tree from this program's own folder, runs the built kmbsuite from it, and points
 * the Wine prefix, XDG and temporary variables at folders inside a temporary directory. Programs
 * started afterward inherit that private setup, so usePrivateWorld has to run before they are
 * started. The directory must outlive those programs, since the variables point into it.
 */
#include "BenchWorld.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace BenchWorld {

QString buildDir() {
    // Two levels up from the executable's folder; canonicalPath gives an empty string when that
    // path does not exist.
    return QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).canonicalPath();
}

bool kmbsuite(const QStringList& arguments) {
    QProcess process;
    process.start(buildDir() + QStringLiteral("/suite/kmbsuite"), arguments);
    // False on a failed start, a run past 60 seconds, or a nonzero exit code.
    return process.waitForFinished(60000) && process.exitCode() == 0;
}

void usePrivateWorld(const QTemporaryDir& dir) {
    for (const char* sub : {"wine/drive_c/windows", "config", "data", "runtime", "tmp"})
        QDir(dir.path()).mkpath(QString::fromLatin1(sub));
    // Owner-only access on the runtime folder, as the XDG base directory rules require of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(dir.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("WINEPREFIX", QFile::encodeName(dir.filePath(QStringLiteral("wine"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.filePath(QStringLiteral("data"))));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));
    qputenv("TEMP", QFile::encodeName(dir.filePath(QStringLiteral("tmp"))));
    qputenv("KMBSUITE_BIN_DIR", QFile::encodeName(buildDir() + QStringLiteral("/suite")));
}

} // namespace BenchWorld
