#pragma once

#include <QString>

#include <optional>

class ItemList;

// The suite's internet-fax profiles, kept in its profile file "Inifile\IFAXPROF.INI" (written by
// the suite, read only here): the destination dialog offers their names as routes, and an engine
// that sends mail finds the address a route's profile mails to.
//
//   [IFAXPROF]
//   PROFILECNT=n            number of profiles, decimal text
//   PROFILENAMEi=name       display name of profile i, i = 1..n without leading zeros
//   PROFILEADDRESSi=address the mail address profile i sends to (a mail-to-fax gateway, or
//                           a person); a profile without one cannot be mailed to
namespace IfaxProfiles {

// Where the suite's files are, as Windows paths the profile routines take.
struct SuitePaths {
    QString strSuiteIniPath; // "KMB32.INI" in the Windows directory
    QString strSuiteDir;     // the suite's directory, ending in "\" unless empty
    QString strIfaxProfPath; // strSuiteDir + "Inifile\IFAXPROF.INI"
};

// `windir` is the value of the variable of that name; empty leaves the bare profile name, which
// the profile routines look for in the Windows directory.
SuitePaths suitePaths(const QString& windir);

// The paths as the programs find them: from the variable "windir" of the environment.
SuitePaths suitePathsFromEnvironment();

// Profile names the suite keeps as templates for new profiles; they are not routes.
bool isTemplate(const QString& name);

// Appends the profile names of the file in profile-number order, templates and empty names left
// out. The count is the leading number of "PROFILECNT", rounded half to even.
void appendNames(ItemList& list, const QString& ifaxProfPath);

struct Profile {
    int number = 0;
    QString name;
    QString address; // trimmed; empty when the file gives none
};

// The profile a route names: the first profile, in the order the route list shows them, whose
// name is `name` exactly. Nullopt when the route list has no such profile.
std::optional<Profile> find(const QString& ifaxProfPath, const QString& name);

} // namespace IfaxProfiles
