#pragma once

#include <QString>

#include <optional>

// Where an installed copy of the programs keeps its files. The folders are found from the
// program's own folder (<prefix>/bin), so one build works from any prefix: a package under
// /usr, or `cmake --install --prefix` anywhere. A program run from the build tree has no
// installed layout, because no shipped-data folder lies where an installation puts it.
class InstalledLayout {
public:
    // The layout of an installation under `prefix`, whether or not one is there.
    explicit InstalledLayout(QString prefix) : prefix_(std::move(prefix)) {}

    // The installation whose programs live in `programFolder`; none when that folder is not
    // the program folder of an installation.
    static std::optional<InstalledLayout> around(const QString& programFolder);
    // The running program's installation; none when it runs from the build tree.
    static std::optional<InstalledLayout> ofRunningProgram();

    QString prefix() const { return prefix_; }
    // <prefix>/share/tovalde/: the shipped data, such as the help file.
    QString dataDirectory() const;
    // <prefix>/lib/tovalde/: programs that only other programs start.
    QString helperDirectory() const;
    // The per-system folder for the files the programs write: an installed program's own
    // folder is not writable. /var/lib/tovalde/ for the /usr prefix, as the file-system
    // hierarchy keeps variable data out of /usr; <prefix>/var/lib/tovalde/ under any other.
    QString stateDirectory() const;

private:
    QString below(const char* relative) const;

    QString prefix_;
};
