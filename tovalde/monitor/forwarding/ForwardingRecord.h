#pragma once

#include "Reception.h"
#include "ReceptionMarks.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

#include <optional>

// Where the forwarding record is kept.
class RecordStore {
public:
    virtual ~RecordStore() = default;
    // What was saved last; empty when nothing was.
    virtual QByteArray load() = 0;
    // Replaces what is stored in one step, so a program killed at any moment leaves either the
    // old record or the new one. False, with *error saying why, when it could not.
    virtual bool save(const QByteArray& bytes, QString* error) = 0;
};

// The record as a file beside the per-user settings, replaced atomically the way the profile
// files are.
class FileRecordStore : public RecordStore {
public:
    // "KmbRxTrans/forwarding.state" in the per-user configuration directory ($XDG_CONFIG_HOME).
    static QString defaultPath();

    explicit FileRecordStore(QString path = defaultPath());
    QByteArray load() override;
    bool save(const QByteArray& bytes, QString* error) override;
    QString path() const { return path_; }

private:
    QString path_;
};

// A rule that failed and is due to be tried again.
struct PendingRetry {
    qint64 due = 0; // ReceptionMarks::secondsOf the clock's time
    int tryNumber = 2;
    Reception reception;
    AppliedRule rule;
};

// What forwarding has done, kept durably so that neither a crash nor a kill loses a reception or
// carries out a rule twice more than once: the marks, whether the program was waiting, the rules
// already carried out for receptions not finished yet, and the retries still pending.
//
// Changes are made in memory; save() writes them all in one replacement. Forwarding saves after
// each rule, so a program killed at any point repeats at most the rule that was running.
//
// Stored as UTF-8 lines of tab-separated fields (TabRecord), the first naming the format:
//   KmbRxTrans forwarding record  1
//   waiting   1 or 0
//   horizon   seconds               (absent before waiting ever began)
//   position  count  first key  last key
//   known     seconds  key          one a known reception
//   done      key  row  type  destination          one a rule carried out
//   retry     due  try  key  time  FAX ID  document  row  folder  type  destination
class ForwardingRecord {
public:
    explicit ForwardingRecord(RecordStore& store);

    // Reads what the store holds. A record that cannot be read is reported and taken as none:
    // forwarding then starts afresh rather than not at all.
    void load();
    // Stores the record; false when the store refused (reported as a diagnostic: forwarding goes
    // on, the stored record is only behind).
    bool save();

    ReceptionMarks& marks() { return marks_; }
    const ReceptionMarks& marks() const { return marks_; }

    // Whether a waiting period is running, as last saved: still true after loading when the
    // program ended without its shutdown steps.
    bool isWaiting() const { return waiting_; }
    void setWaiting(bool waiting) { waiting_ = waiting; }

    // Everything logged before `horizon`, and every reception whose key is added afterwards, is
    // old; what was half done is forgotten.
    void startAfresh(qint64 horizon);

    bool isRuleDone(const QString& receptionKey, const AppliedRule& rule) const;
    void markRuleDone(const QString& receptionKey, const AppliedRule& rule);
    // The reception is dealt with: its rules are forgotten, its key becomes known.
    void finishReception(const QString& key, std::optional<qint64> time);

    void addRetry(const PendingRetry& retry);
    // The retry due first, taken out of the record, once it is due at `now`.
    std::optional<PendingRetry> takeDueRetry(qint64 now);
    const QVector<PendingRetry>& retries() const { return retries_; }

    QByteArray serialize() const;
    // False for bytes that are not a record of this format.
    bool parse(const QByteArray& bytes);

private:
    QByteArray knownLine(const QString& key, qint64 time) const;

    RecordStore& store_;
    ReceptionMarks marks_;
    // The known receptions' lines as last written, while marks_ has not changed them otherwise:
    // a burst adds one reception a save, and rewriting every line each time would make a burst
    // of n receptions cost n squared.
    mutable QByteArray knownLines_;
    mutable std::optional<quint64> knownLinesRevision_;
    bool waiting_ = false;
    QHash<QString, QVector<AppliedRule>> done_;
    QVector<PendingRetry> retries_;
};
