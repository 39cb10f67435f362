/*
 * Builds a temporary directory tree for one test and points environment variables at it.
 * setVariable records a variable's previous value the first time it touches that name, and the
 * destructor puts every recorded value back, unsetting those that had none. The same file holds
 * helpers that find the built programs and two polling waits: one sleeps between checks, the other
 * runs this process's events.
 */
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {
// Keeps "unset" apart from "set to empty", so restoring can unset a variable instead of leaving it
// empty.
std::optional<QByteArray> currentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}
} // namespace

TestEnvironment::TestEnvironment() {
    dir_.setAutoRemove(true);
    QDir root(dir_.path());
    root.mkpath(QStringLiteral("wine/drive_c/windows"));
    root.mkpath(QStringLiteral("wine/dosdevices"));
    // Without drive C: no suite path resolves, and every test would fail for a reason far away.
    const QByteArray driveC =
        QFile::encodeName(root.filePath(QStringLiteral("wine/dosdevices/c:")));
    // The relative target resolves from wine/dosdevices to wine/drive_c, so the link stays valid
    // wherever the temporary root lies.
    if (::symlink("../drive_c", driveC.constData()) != 0)
        qFatal("cannot make drive C: in the test environment: %s", std::strerror(errno));
    root.mkpath(QStringLiteral("config"));
    root.mkpath(QStringLiteral("data"));
    root.mkpath(QStringLiteral("cache"));
    root.mkpath(QStringLiteral("runtime"));
    root.mkpath(QStringLiteral("program"));
    // Owner-only permissions, as the XDG base directory rules require of XDG_RUNTIME_DIR.
    QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setVariable("WINEPREFIX", QFile::encodeName(winePrefix()));
    setVariable("XDG_CONFIG_HOME", QFile::encodeName(root.filePath(QStringLiteral("config"))));
    setVariable("XDG_DATA_HOME", QFile::encodeName(root.filePath(QStringLiteral("data"))));
    setVariable("XDG_CACHE_HOME", QFile::encodeName(root.filePath(QStringLiteral("cache"))));
    setVariable("XDG_RUNTIME_DIR", QFile::encodeName(root.filePath(QStringLiteral("runtime"))));
    setVariable("TOVALDE_PROGRAM_DIR", QFile::encodeName(programDirectory()));
    setVariable("TEMP", QFile::encodeName(root.filePath(QStringLiteral("tmp"))));
    root.mkpath(QStringLiteral("tmp"));
    // Where the fax engine finds the suite's monitor program when a test starts it.
    setVariable("KMBSUITE_BIN_DIR", QFile::encodeName(builtProgram(QStringLiteral("suite"))));
}

TestEnvironment::~TestEnvironment() {
    // Puts back each recorded value, or unsets the names that were unset before.
    for (const auto& [name, value] : saved_) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
}

QString TestEnvironment::winePrefix() const {
    return dir_.filePath(QStringLiteral("wine"));
}

QString TestEnvironment::windowsDirectory() const {
    return winePrefix() + QStringLiteral("/drive_c/windows");
}

QString TestEnvironment::programDirectory() const {
    return dir_.filePath(QStringLiteral("program"));
}

// Truncates an existing file, and aborts the test if the file cannot be opened.
QString TestEnvironment::writeFile(const QString& path, const QByteArray& bytes) const {
    const QString full = QDir::isAbsolutePath(path) ? path : dir_.filePath(path);
    QDir().mkpath(QFileInfo(full).absolutePath());
    QFile file(full);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(full));
    file.write(bytes);
    return full;
}

QByteArray TestEnvironment::readFile(const QString& path) const {
    QFile file(QDir::isAbsolutePath(path) ? path : dir_.filePath(path));
    // An unreadable or missing file gives empty bytes, the same as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void TestEnvironment::setVariable(const char* name, const std::optional<QByteArray>& value) {
    // Only the first call for a name records it, so setting it twice still restores the value from
    // before the environment.
    if (saved_.find(name) == saved_.end())
        saved_[name] = currentValue(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

QString buildDirectory() {
    // The environment variable, when set and non-empty, wins over the path compiled in.
    const QString fromEnv = qEnvironmentVariable("TOVALDE_BUILD_DIR");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QStringLiteral(TOVALDE_BUILD_DIR);
}

QString builtProgram(const QString& relativePath) {
    return buildDirectory() + QLatin1Char('/') + relativePath;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs, int pollMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // The condition is checked before the deadline, so one that already holds returns true even
    // with timeout 0; the sleep blocks this thread, so no events run meanwhile.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(static_cast<unsigned long>(pollMs));
    }
    return true;
}

bool waitWhileEventsRun(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        // Runs pending events for up to 20 ms, then sleeps 5 ms before checking again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
