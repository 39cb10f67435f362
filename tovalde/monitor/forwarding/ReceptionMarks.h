#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>

// Which receptions of the engine's log count as new: those forwarding has not dealt with and
// that were logged after waiting began.
//
// A reception is known by its key (FaxEngine::EntryKey), never by its time alone: two receptions
// of one second, or of one minute where the engine keeps minutes, are two. Time only bounds how
// far back the log is looked at: a reception older than the horizon is old whatever its key. The
// horizon lies a day behind the present, so a reception that an engine lists late (a long fax,
// a server polled every few seconds, a clock slightly off) is still within reach, and the keys
// of one day are all there is to remember.
//
// The position is where the log was last looked at to its end: the number of entries then and
// the keys of the first and the last one. While both are still where they were, only the
// entries after the last need looking at; when the log was trimmed or rewritten they are not,
// and the log is looked through back to the horizon, where the keys tell old receptions from
// new ones.
class ReceptionMarks {
public:
    // How far behind the present the horizon lies.
    static constexpr qint64 kReachSeconds = 24 * 60 * 60;

    struct Position {
        int count = 0;
        QString firstKey;
        QString lastKey;
    };

    // The wall-clock time of a date as seconds, counted on the calendar as written (the log's
    // times are local and coarse; a daylight-saving change must not move them).
    static qint64 secondsOf(const QDateTime& time);
    // The seconds of a log time; nullopt when the text is no date.
    static std::optional<qint64> secondsOf(const QString& logTime);

    // False until waiting has begun once: before that nothing is new.
    bool isStarted() const { return horizon_.has_value(); }

    // Starts afresh: everything logged before `horizon` is old, nothing is known yet.
    void restart(qint64 horizon);

    bool isNew(const QString& key, std::optional<qint64> time) const;
    void addKnown(const QString& key, qint64 time);

    // Moves the horizon up to a day before `now` and forgets the keys behind it. Only safe once
    // the log has been looked through to its end.
    void prune(qint64 now);

    std::optional<qint64> horizon() const { return horizon_; }
    const QHash<QString, qint64>& known() const { return known_; }
    // Changes whenever the known receptions do, so a copy of them can tell it is current.
    quint64 knownRevision() const { return knownRevision_; }
    Position position;

    // For reading a stored record back.
    void restore(std::optional<qint64> horizon, QHash<QString, qint64> known, Position position);

private:
    std::optional<qint64> horizon_;
    QHash<QString, qint64> known_; // key -> time
    quint64 knownRevision_ = 0;
};
