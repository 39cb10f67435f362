/*
 * Reads the suite's internet-fax profile file. suitePaths finds that file from the Windows
 * directory through KMB32.INI's suite directory. forEachOffered walks profiles 1 to PROFILECNT and
 * skips empty and template names; appendNames and find both use it, so the list and a lookup see
 * the same profiles in the same order.
 */
#include "IfaxProfiles.h"

#include "IniFile.h"
#include "ItemList.h"
#include "VbValue.h"

#include <functional>
#include <limits>

namespace IfaxProfiles {
namespace {

const QString kSection = QStringLiteral("IFAXPROF");

// Counters are 16-bit integers; a larger count can only come from a damaged file, and walking
// it would keep the dialog busy for minutes.
constexpr double kMaxProfileCount = std::numeric_limits<short>::max();

// Empty stays empty, so an empty windir gives the bare name "KMB32.INI"; "C:\WINDOWS" becomes
// "C:\WINDOWS\".
QString withBackslash(QString path) {
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('\\')))
        path += QLatin1Char('\\');
    return path;
}

// Visits the profiles the route list offers, in profile-number order, until `visit` says stop.
void forEachOffered(const QString& ifaxProfPath,
                    const std::function<bool(int number, const QString& name)>& visit) {
    // A count of 3.5 rounds to 4 and 2.5 to 2; 40000 is held at 32767; zero or negative runs no
    // profiles.
    const double count = qMin(VbValue::numericValue(IniFile::strReadIni(
                                  ifaxProfPath, kSection, QStringLiteral("PROFILECNT"))),
                              kMaxProfileCount);
    const qint64 n = VbValue::roundHalfEven(count);
    for (qint64 i = 1; i <= n; ++i) {
        const QString name =
            IniFile::strReadIni(ifaxProfPath, kSection, QStringLiteral("PROFILENAME%1").arg(i));
        // An empty name is a gap, not the end of the list; only visit returning false stops the
        // walk.
        if (!name.isEmpty() && !isTemplate(name) && !visit(int(i), name))
            return;
    }
}

} // namespace

SuitePaths suitePaths(const QString& windir) {
    SuitePaths paths;
    paths.strSuiteIniPath = withBackslash(windir) + QStringLiteral("KMB32.INI");
    paths.strSuiteDir = withBackslash(IniFile::strReadIni(
        paths.strSuiteIniPath, QStringLiteral("Path"), QStringLiteral("KMB Directory")));
    paths.strIfaxProfPath = paths.strSuiteDir + QStringLiteral("Inifile\\IFAXPROF.INI");
    return paths;
}

SuitePaths suitePathsFromEnvironment() {
    return suitePaths(qEnvironmentVariable("windir"));
}

bool isTemplate(const QString& name) {
    return name.startsWith(QStringLiteral("テンプレート")) ||
           name.startsWith(QStringLiteral("(テンプレート")) ||
           name.startsWith(QStringLiteral("（テンプレート"));
}

void appendNames(ItemList& list, const QString& ifaxProfPath) {
    forEachOffered(ifaxProfPath, [&](int, const QString& name) {
        list.addItem(name);
        return true;
    });
}

std::optional<Profile> find(const QString& ifaxProfPath, const QString& name) {
    std::optional<Profile> found;
    forEachOffered(ifaxProfPath, [&](int number, const QString& offered) {
        if (offered != name)
            return true;
        // Stops at the first match, so a later profile with the same name is never returned.
        found = Profile{number, offered,
                        IniFile::strReadIni(ifaxProfPath, kSection,
                                            QStringLiteral("PROFILEADDRESS%1").arg(number))
                            .trimmed()};
        return false;
    });
    return found;
}

} // namespace IfaxProfiles
