#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

// A HylaFAX server of the test's own: a copy of the installed spool with the configuration in
// tests/support/hylafax, the scheduler faxq and the client server hfaxd on a free port. Its fax
// lines (EmulatedFaxLine) are fax modem emulators, each served by a faxgetty, so only the
// telephone line is simulated. The notification scripts of the copy record their calls instead
// of sending mail. It needs root (the server gives its files and devices to the "uucp" user);
// where it cannot run, unavailableReason() says why and the tests skip.
//
// Clients of this machine log in without a password; ADMIN with adminPassword gives them the
// server's administrative privileges. Tests that need no fax line place receptions as faxgetty
// leaves them (placeReception) and stand in for modems (addModem).
//
// With TOVALDE_KEEP_HYLAFAX_SPOOL set, the spool (session logs in log/) stays for reading.
//
// Every daemon runs under a small shell that ends it when the test program ends, even by a
// crash: HylaFAX's daemons drop their privileges, which clears a parent-death signal. The shell,
// the daemon and the sessions it forks share a process group, which stopping ends as a whole.
class PrivateHylaFax {
public:
    static constexpr const char* adminPassword = "tovalde-admin";

    // What faxgetty records of a fax it took in.
    struct Reception {
        QString modem = QStringLiteral("ttyS0");
        QString localNumber;                                // the line's number in the transfer log
        QString sender = QStringLiteral("+81 3 5555 0100"); // the sender's identity (TSI)
        QString callerNumber;                               // caller id
        QString subaddress;                            // the number the sender addressed (T.30 SUB)
        QDateTime time = QDateTime::currentDateTime(); // the document's own date
        QString reason;       // why the reception ended badly; empty when it did not
        bool announce = true; // tell the scheduler, as faxgetty does (real-time events)
    };

    // A modem as the server's status shows it, standing in for one a faxgetty serves: its
    // configuration, status file and pipe.
    struct Modem {
        QString name;
        QString number;
        QString status = QStringLiteral("Running and idle");
    };

    struct Job {
        QString id;
        QString number; // the dial string
        QString tag;    // the client's job tag
        QString owner;
        QString document; // the spool file of its document
    };

    PrivateHylaFax();
    ~PrivateHylaFax();
    PrivateHylaFax(const PrivateHylaFax&) = delete;
    PrivateHylaFax& operator=(const PrivateHylaFax&) = delete;

    bool isRunning() const { return unavailableReason_.isEmpty(); }
    QString unavailableReason() const { return unavailableReason_; }

    QString spool() const { return spool_; }
    // "localhost:PORT", for the -h option of the client programs.
    QString host() const;
    int port() const { return port_; }

    // Stops the scheduler and the client server, and every session they serve, as a stopped
    // service does; restart() brings them back on the same spool and port.
    void stop();
    bool restart();

    // Runs a HylaFAX client program (sendfax, faxstat, ...) against this server; its output.
    QString client(const QString& program, const QStringList& arguments, bool* ok = nullptr) const;
    // Queues `document` for `number` with sendfax (no cover page, fine resolution); the job's
    // number, or empty with sendfax's answer in `error`.
    QString submit(const QString& number, const QString& document, QString* error) const;
    // A field of a job's queue file (sendq/ while it waits, doneq/ when it is done).
    QString jobField(const QString& job, const QString& field) const;

    // etc/xferfaxlog, one transfer (RECV, SEND, CALL, ...) a line, fields split at tabs.
    QList<QStringList> transferLog() const;
    // The calls of a notification script ("faxrcvd" or "notify"), arguments split at tabs.
    QList<QStringList> scriptCalls(const QString& script) const;
    // The jobs of the send queue as `faxstat -s` lists them, with each job's document.
    std::vector<Job> jobs() const;

    // Places a received fax in recvq/ as faxgetty leaves it: a Class F TIFF holding the pages of
    // `source` with the tags recvq(5) lists, readable by clients (RecvFileMode 0644), its RECV
    // record in the transfer log and, with `announce`, faxgetty's notices to the scheduler. The
    // file's name in recvq/ ("fax000000001.tif"), or empty text when it could not be written.
    QString placeReception(const QString& source, const Reception& reception);
    void addModem(const Modem& modem);
    void setModemStatus(const QString& modem, const QString& status);

    // A G3 fax of `pages` distinct pages (standard or fine resolution), for placing.
    static bool writeSampleFax(const QString& path, int pages, bool fine = false);

    // Starts `program` as a daemon of this server (see above). Null when it did not start.
    std::unique_ptr<QProcess> startDaemon(const QString& program, const QStringList& arguments);
    // Ends a daemon started here and waits for it.
    static void stopDaemon(QProcess* daemon);

    // Text of a file of the fixture's configuration (tests/support/hylafax) with the spool's
    // path filled in.
    QString fixtureText(const QString& name) const;

private:
    QString start();
    QString startDaemons();
    bool announce(const QByteArray& message) const;

    QTemporaryDir dir_;
    QString spool_;
    int port_ = 0;
    std::unique_ptr<QProcess> faxq_;
    std::unique_ptr<QProcess> hfaxd_;
    QString unavailableReason_;
    int commId_ = 0;
};

// One fax line of a PrivateHylaFax: the fax modem emulator on a pseudo-terminal (its device
// given to the "uucp" user), the device's configuration (HylaFAX's Class 2.0 prototype with the
// fixture's additions), and a faxgetty serving it, known to the scheduler when the line is
// ready. What the emulator reports is kept with the time it came.
class EmulatedFaxLine {
public:
    struct Report {
        QString text;
        qint64 atMs = 0; // since the line was made
    };

    // `emulatorOptions` go to the emulator as well (e.g. "--pace"); `configuration` is added to
    // the device's configuration last, so its settings win (e.g. "ModemReadyState: D").
    EmulatedFaxLine(PrivateHylaFax& server, const QString& faxNumber, const QString& identifier,
                    const QStringList& emulatorOptions = {}, const QString& configuration = {});
    ~EmulatedFaxLine();
    EmulatedFaxLine(const EmulatedFaxLine&) = delete;
    EmulatedFaxLine& operator=(const EmulatedFaxLine&) = delete;

    // Empty when the line is ready: the emulator runs, faxgetty has set the modem up and the
    // scheduler lists it as idle.
    QString failure() const { return failure_; }
    // The emulator's device, e.g. "/dev/pts/3", and HylaFAX's name for it, "pts_3".
    QString device() const { return device_; }
    QString deviceId() const { return deviceId_; }
    QString captureDirectory() const { return captures_.path(); }
    qint64 elapsedMs() const { return clock_.elapsed(); }

    // An order for the emulator, e.g. "call /path/doc.tif".
    void order(const QString& line);
    // The first report since the last one taken that starts with `prefix`, waiting for it up
    // to `timeoutMs`; reports before it are passed over.
    std::optional<Report> waitForReport(const QString& prefix, int timeoutMs = 30000);
    // Waits until the scheduler lists the modem as idle again.
    bool waitUntilIdle(int timeoutMs = 30000) const;

private:
    QString start(const QString& faxNumber, const QString& identifier,
                  const QStringList& emulatorOptions, const QString& configuration);
    void readReports();
    bool isIdle() const;

    PrivateHylaFax& server_;
    QElapsedTimer clock_;
    QTemporaryDir captures_;
    QProcess emulator_;
    std::unique_ptr<QProcess> faxgetty_;
    QString device_;
    QString deviceId_;
    QByteArray pending_;
    std::vector<Report> reports_;
    std::size_t nextReport_ = 0;
    QString failure_;
};
