#pragma once

#include <QByteArray>
#include <QString>

// The XDG autostart entry that starts Tovalde with the user's desktop session: a desktop entry
// in the user's autostart folder, named like the program's menu entry so that the session's
// own settings show the two as one program.
class AutostartEntry {
public:
    // The entry that starts `program` (an absolute path), kept in `folder`.
    AutostartEntry(QString folder, QString program);
    // The running program's entry in $XDG_CONFIG_HOME/autostart.
    static AutostartEntry forRunningProgram();

    QString path() const;
    // On when the file exists and neither hides itself nor is switched off, as the session
    // reads it (an entry the user switched off in the session's settings stays off).
    bool isEnabled() const;
    // Writes or removes the entry; false with the file as it was, and *error saying why, when
    // it cannot be changed.
    bool setEnabled(bool enabled, QString* error = nullptr);

    // The entry's file text.
    QByteArray text() const;
    // `program` as one argument of a desktop entry's Exec key.
    static QString execArgument(const QString& program);

private:
    QString folder_;
    QString program_;
};
