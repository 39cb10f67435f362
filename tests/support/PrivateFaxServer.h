#pragma once

#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

// A fax server (HylaFAX) of the test's own: a copy of the installed spool in a temporary folder
// with its own configuration, and its scheduler (faxq) and client-protocol server (hfaxd) on a
// free port of the loopback interface, both ended by their process ids when the object goes.
// Start one per test program, not per case: it takes about a second. It needs root (the server
// runs as the fax user with root's real id) and the hylafax-server and hylafax-client packages;
// where it cannot run, unavailableReason() says why and the tests skip.
//
// Clients on this machine log in without a password; ADMIN with adminPassword gives the
// server's administrative privileges. Received faxes are readable by every client, as with
// "RecvFileMode: 0644". Jobs stay queued: the scheduler's transmitter and mailer are switched
// off in etc/config (SendFaxCmd, NotifyCmd), so nothing ever drives a serial device; a test
// that wants transmissions sets its own there and restarts the server.
class PrivateFaxServer {
public:
    static constexpr const char* adminPassword = "tovalde-admin";

    // What a receiver (faxgetty) records of a fax it took in.
    struct Reception {
        QString modem = QStringLiteral("ttyS0");
        QString localNumber;                                // the line's number in the transfer log
        QString sender = QStringLiteral("+81 3 5555 0100"); // the sender's identity (TSI)
        QString callerNumber;                               // caller id
        QString subaddress;                            // the number the sender addressed (T.30 SUB)
        QDateTime time = QDateTime::currentDateTime(); // the document's own date
        QString reason;       // why the reception ended badly; empty when it did not
        bool announce = true; // tell the scheduler, as the receiver does (real-time events)
    };

    // A modem the server knows: its configuration, status and receiver pipe.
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

    PrivateFaxServer();
    ~PrivateFaxServer();
    PrivateFaxServer(const PrivateFaxServer&) = delete;
    PrivateFaxServer& operator=(const PrivateFaxServer&) = delete;

    bool isRunning() const { return unavailableReason_.isEmpty() && running_; }
    QString unavailableReason() const { return unavailableReason_; }
    quint16 port() const { return port_; }
    // "localhost:<port>", as FAXSERVER and the clients' -h take it.
    QString address() const;
    QString spool() const { return spool_; }

    // Ends both programs, and starts them again on the same spool and port. start() is false,
    // with the reason in unavailableReason(), when they did not come up.
    void stop();
    bool start();

    // Places a received fax in recvq/ as the receiver leaves it: a Class F TIFF holding the
    // pages of `source` with the tags recvq(5) lists, readable by clients, its RECV record in
    // etc/xferfaxlog and, with `announce`, the receiver's notices to the scheduler. The file's
    // name in recvq/ ("fax00001.tif"), or empty text when it could not be written.
    QString placeReception(const QString& source, const Reception& reception);

    void addModem(const Modem& modem);
    void setModemStatus(const QString& modem, const QString& status);

    // The jobs of the send queue as `faxstat -s` lists them, with each job's document.
    std::vector<Job> jobs() const;
    // Runs a client program of the server's (faxstat, sendfax) against it; its output.
    QString runClient(const QString& program, const QStringList& arguments,
                      bool* ok = nullptr) const;

    // A G3 fax of `pages` distinct pages (standard or fine resolution), for placing.
    static bool writeSampleFax(const QString& path, int pages, bool fine = false);

private:
    QString prepare();
    QString launch();
    bool announce(const QString& message) const;

    QTemporaryDir dir_;
    QString spool_;
    quint16 port_ = 0;
    QProcess faxq_;
    QProcess hfaxd_;
    QString unavailableReason_;
    bool running_ = false;
    int commId_ = 0;
};
