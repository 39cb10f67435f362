#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A mail server of the test's own on loopback: Debian's aiosmtpd, run by private_smtp.py, with
// three listeners on ports the system chose (plain; STARTTLS required and then a login; TLS from
// the first byte and then a login), a self-signed certificate made for it, and every message
// kept and taken apart by Python's email package, so tests check what a mail program would see
// without trusting our own encoder. Start one per test program; it ends with the object (or
// with the test process). Where it cannot run, unavailableReason() says why.
class PrivateSmtp {
public:
    static inline const QString kUser = QStringLiteral("fax-forwarder");
    static inline const QString kPassword = QStringLiteral("p@ss wörd");

    struct Part {
        QString contentType;
        QString charset;
        QString fileName;
        QString disposition;
        QString transferEncoding;
        QByteArray data; // decoded
    };

    struct Message {
        QString mailFrom;
        QStringList rcptTos;
        bool encrypted = false;
        QString login;
        QString rawSubject; // as it came, encoded words and all
        QString subject;    // decoded
        QString from;       // decoded
        QString to;
        QString date;
        QString messageId;
        QList<Part> parts;
        QByteArray raw;
    };

    PrivateSmtp();
    ~PrivateSmtp();
    PrivateSmtp(const PrivateSmtp&) = delete;
    PrivateSmtp& operator=(const PrivateSmtp&) = delete;

    bool isRunning() const { return unavailableReason_.isEmpty(); }
    QString unavailableReason() const { return unavailableReason_; }

    int plainPort() const { return plainPort_; }
    int startTlsPort() const { return startTlsPort_; }
    int tlsPort() const { return tlsPort_; }
    // The server's certificate, which a client trusts to talk to it.
    QString certificate() const;
    // A port on loopback where nothing listens.
    static int closedPort();

    // The next time the server reaches `stage` ("MAIL", "RCPT" or "DATA") it answers `reply`
    // ("451 4.3.0 Try again later") instead of going on. Queued in order, each used once.
    void queueReply(const QString& stage, const QString& reply);
    // The next time the server reaches `stage` it first waits this long.
    void queueWait(const QString& stage, int milliseconds);
    // Whether the server has taken every reply and wait queued so far: it takes each on reaching
    // its stage, a wait as the wait begins (at "DATA" the whole message has come by then).
    bool queueTaken() const;
    // Waits until it has; false on timeout.
    bool waitForQueueTaken(int timeoutMs = 10000) const;
    // Waits until the clients have left the server's waits `count` times in all, each time
    // dropping the transaction; the stages of those waits then, or fewer on timeout.
    QStringList waitForAbandoned(int count, int timeoutMs = 10000) const;

    // Every message kept so far, oldest first.
    QList<Message> messages() const;
    // Waits until at least `count` messages are kept; the messages then, or fewer on timeout.
    QList<Message> waitForMessages(int count, int timeoutMs = 10000) const;
    // Forgets the kept messages, the waits left and any replies not used yet.
    void clear();

    // The pages of an attached PDF as poppler's pdfinfo counts them; -1 when it reads none.
    static int pdfPages(const QByteArray& pdf);

private:
    QString start();
    QString serverLog() const;

    QTemporaryDir dir_;
    QProcess server_;
    QString unavailableReason_;
    int plainPort_ = 0;
    int startTlsPort_ = 0;
    int tlsPort_ = 0;
};
