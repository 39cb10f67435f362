#include "SuiteLayout.h"

#include "IniFile.h"
#include "WindowsPaths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Room for "/kmbmon-<16 hex>.sock" and the terminating zero in a socket address.
bool fitsSocketPath(const QString& directory) {
    constexpr int nameLength = 1 + 7 + 16 + 5;
    return QFile::encodeName(directory).size() + nameLength < int(sizeof(sockaddr_un::sun_path));
}

// Anyone may make a folder in the temporary directory, so the one found there under our name
// may be someone else's: a socket in it could be swapped for theirs, and a monitor's requests
// read. It is used only when it is a real folder (no link) of this user's with no access for
// anyone else; it is never repaired, so a planted folder stays for its owner to look at.
QString privateTemporaryRuntimeDirectory(QString* problem) {
    const QString name = QStringLiteral("/kmbsuite-%1").arg(::geteuid());
    QString dir = QDir::tempPath() + name;
    if (!fitsSocketPath(dir))
        dir = QStringLiteral("/tmp") + name;
    const QByteArray encoded = QFile::encodeName(dir);
    ::mkdir(encoded.constData(), 0700);
    struct stat st {};
    QString refusal;
    if (::lstat(encoded.constData(), &st) != 0)
        refusal = QStringLiteral("cannot make %1: %2")
                      .arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
    else if (!S_ISDIR(st.st_mode))
        refusal = QStringLiteral("%1 is not a folder").arg(dir);
    else if (st.st_uid != ::geteuid())
        refusal = QStringLiteral("%1 belongs to user %2, not to this user").arg(dir).arg(st.st_uid);
    else if ((st.st_mode & 0077) != 0)
        refusal = QStringLiteral("%1 is open to other users (mode %2, must be 700)")
                      .arg(dir)
                      .arg(st.st_mode & 0777, 3, 8, QLatin1Char('0'));
    if (refusal.isEmpty())
        return dir;
    if (problem)
        *problem = refusal + QStringLiteral("; set XDG_RUNTIME_DIR or remove the folder");
    return QString();
}

QString runtimeDirectory(QString* problem) {
    const QString fromEnv = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!fromEnv.isEmpty() && QFileInfo(fromEnv).isDir() && fitsSocketPath(fromEnv))
        return fromEnv;
    return privateTemporaryRuntimeDirectory(problem);
}

} // namespace

SuiteLayout SuiteLayout::fromProfile() {
    QString configured =
        IniFile::strReadIni(QString::fromLatin1(profileName), QStringLiteral("Path"),
                            QStringLiteral("KMB Directory"))
            .trimmed();
    if (configured.isEmpty())
        configured = QString::fromLatin1(defaultSuiteDirectory);
    return SuiteLayout(WindowsPaths::toNativePath(configured));
}

SuiteLayout::SuiteLayout(const QString& directory)
    : directory_(QDir::cleanPath(QDir(directory).absolutePath())) {}

QString SuiteLayout::receptionLog() const {
    return directory_ + QStringLiteral("/Log/recv.log");
}

QString SuiteLayout::sendRecord() const {
    return directory_ + QStringLiteral("/Log/send.log");
}

QString SuiteLayout::pokeRecord() const {
    return directory_ + QStringLiteral("/Log/pokes.log");
}

QString SuiteLayout::receivedDocuments() const {
    return directory_ + QStringLiteral("/Recv");
}

QString SuiteLayout::faxProfiles() const {
    return WindowsPaths::matchCaseInsensitive(directory_, QStringLiteral("Inifile/IFAXPROF.INI"));
}

QString SuiteLayout::monitorServerName(QString* problem) const {
    const QString runtime = runtimeDirectory(problem);
    if (runtime.isEmpty())
        return QString();
    // The same directory reached through a symbolic link is the same suite.
    const QFileInfo info(directory_);
    const QString identity = info.exists() ? info.canonicalFilePath() : directory_;
    const QByteArray hash =
        QCryptographicHash::hash(QFile::encodeName(identity), QCryptographicHash::Sha1).toHex();
    return runtime + QStringLiteral("/kmbmon-") + QString::fromLatin1(hash.left(16)) +
           QStringLiteral(".sock");
}
