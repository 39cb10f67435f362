#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// What became of every rule the program carried out, so a person (and the history window) can
// see afterwards what was forwarded where and why something was not. One line per try of a rule,
// UTF-8, fields separated by tabs (TabRecord lines, so a tab or line break inside a field never
// breaks one):
//
//   1 time the line was written        "yyyy/MM/dd hh:mm:ss"
//   2 FAX ID                           of the reception
//   3 document                         the received document's path
//   4 type                             the rule's forwarding type
//   5 destination                      the rule's destination
//   6 outcome                          "ok"        the rule did its job
//                                      "error"     it failed; another try is pending
//                                      "given-up"  it failed and will not be tried again
//                                      "skipped"   there was nothing to do (no pages, unknown
//                                                  type, a reception logged while the program
//                                                  was not waiting)
//   7 reason                           why, for anything but "ok"; the real cause
//   8 try                              1 for the first try, 2 for the first retry, ...
//   9 note                             ""            forwarded while waiting
//                                      "caught-up"   logged while the program was down after an
//                                                    unclean end, forwarded when it came back
//                                      "not-waiting" logged while the program was stopped on
//                                                    purpose: not forwarded
//  10 reception key                    the engine's identity of the reception
//  11 reception time                   as the engine logged it
//  12 receive folder                   the folder whose FAX ID the reception has, if any
//
// Lines written before fields 8 to 12 existed have seven fields; they read as try 1 with no
// note, and their "error" as "given-up" (nothing was ever retried then).
//
// The file is only ever appended to and never held open. When a line would take it past its
// limit it becomes "<name>.1" (replacing the older one) and a fresh file begins, so the log
// never holds more than twice the limit on disk.
class ForwardingLog {
public:
    enum class Outcome { Ok, Skipped, Error, GivenUp };
    enum class Note { None, CaughtUp, NotWaiting };

    struct Entry {
        QString faxId;
        QString document;
        QString type;
        QString destination;
        Outcome outcome = Outcome::Ok;
        QString reason;
        int tryNumber = 1;
        Note note = Note::None;
        QString receptionKey;
        QString receptionTime;
        QString folder;
    };

    // A line read back: the entry and when it was written.
    struct Line {
        QDateTime written;
        Entry entry;
    };

    static constexpr qint64 kDefaultLimitBytes = 1024 * 1024;

    using Now = std::function<QDateTime()>;
    using Observer = std::function<void(const Entry& entry)>;

    // "KmbRxTrans/forwarding.log" in the per-user data directory ($XDG_DATA_HOME).
    static QString defaultPath();

    explicit ForwardingLog(
        QString path = defaultPath(), qint64 limitBytes = kDefaultLimitBytes,
        Now now = [] { return QDateTime::currentDateTime(); });

    // False when the line could not be written; a log that cannot be written never stops
    // forwarding, so this only reports it as a diagnostic.
    bool append(const Entry& entry);

    // Told of every entry appended from now on, written or not: what happened happened even
    // when the log could not say so.
    void setObserver(Observer observer) { observer_ = std::move(observer); }

    QString path() const { return path_; }
    QString rotatedPath() const { return rotatedPathOf(path_); }
    // Where the log at `path` is set aside when full.
    static QString rotatedPathOf(const QString& path) { return path + QStringLiteral(".1"); }

    static QString outcomeText(Outcome outcome);
    static QString noteText(Note note);
    // One line (without its line break) read back; nullopt for a line that is not one.
    static std::optional<Line> parse(const QByteArray& line);

private:
    bool write(const Entry& entry);
    void rotateBefore(qint64 lineBytes);

    QString path_;
    qint64 limitBytes_;
    Now now_;
    Observer observer_;
};
