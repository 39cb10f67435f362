#pragma once

#include "ForwardingLog.h"
#include "TestEnvironment.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Where the programs a run starts are: the build tree's, or an installation's.
struct TovaldePrograms {
    QString tovalde;
    QString kmbsuite;

    static TovaldePrograms built();
    static TovaldePrograms installedUnder(const QString& prefix);
};

// One run of the built programs in a private world: the suite set up by `kmbsuite init`, the
// forwarding program started as a user would start it (offscreen), and the suite's records
// read back through `kmbsuite`. The program and the monitor it started never outlive the run.
class TovaldeRun {
public:
    explicit TovaldeRun(TovaldePrograms programs = TovaldePrograms::built());
    ~TovaldeRun();
    TovaldeRun(const TovaldeRun&) = delete;
    TovaldeRun& operator=(const TovaldeRun&) = delete;

    TestEnvironment& environment() { return environment_; }

    // Runs kmbsuite with the arguments; its standard output. A failure is a test failure.
    QString suite(const QStringList& arguments);
    // The records a kmbsuite listing prints ("log", "outbox", "pokes"), fields unescaped.
    QVector<QStringList> records(const QString& listing);

    void setSetting(const QString& key, const QString& value);
    QString setting(const QString& key) const;
    void setProfile(const QString& section, const QString& key, const QString& value);
    QString profile(const QString& section, const QString& key) const;

    // Starts the program; true once it runs. For a program that is not to wait.
    bool start();
    // Starts the program and waits until it waits for receptions (the monitor answers, the
    // automatic reception is on, and the program has put the start of its waiting period on
    // record). False when it did not get there.
    bool startWaiting();
    // The same for any engine: until the program has put the start of its waiting period on
    // record and `alsoReady` holds.
    bool startUntilWaiting(const std::function<bool()>& alsoReady = {});
    bool isRunning() const { return tovalde_.state() == QProcess::Running; }
    // A sample fax of `pages` pages received into the folder with `faxId`, logged with the time
    // `secondsAhead` seconds from now. The stored document.
    QString receive(const QString& faxId, int pages, int secondsAhead, int flags = 1);
    // The same with a document of the test's making.
    QString receiveFile(const QString& faxId, const QString& file, int secondsAhead, int flags = 1);
    // `count` receptions into the folder with `faxId`, all logged at once with one time (a burst
    // as from several lines), each with a document of its own. The stored documents, in order.
    QStringList receiveBurst(const QString& faxId, int count, const QString& time);
    // Closes the program as the system does (SIGTERM); its exit code, or -1 when it did not end.
    int terminate();
    // Ends the program as a power cut or a crash would: no shutdown step runs.
    void kill();
    // Lines the suite's send record holds: every SendDocument so far.
    int sendCount() const;

    // What the program wrote to its standard output and error.
    QString programOutput();
    // The lines of the program's forwarding log, one per try of a rule.
    QStringList forwardingLog() const;
    // The same lines read back.
    QVector<ForwardingLog::Line> forwardingLogEntries() const;

    static bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000);

private:
    TestEnvironment environment_;
    TovaldePrograms programs_;
    QProcess tovalde_;
    QByteArray output_;
    int burstDocuments_ = 0;
};
