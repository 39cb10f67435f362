#pragma once

#include "FaxEngine.h"
#include "HylaFaxSettings.h"
#include "ServerListing.h"
#include "ServerReply.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QTcpSocket>

#include <memory>

// One logged-in session with the fax server's client-protocol server (hfaxd) over TCP, spoken
// in full here: nothing is run. Every call blocks for at most the settings' timeout per step
// and throws SuiteError when the server cannot be reached, goes away or refuses; the session
// is then closed, and a later call opens a new one (after a failed attempt, not before a pause
// that grows from 2 to 30 s; calls meanwhile fail at once with the same reason).
class HfaxdClient {
public:
    explicit HfaxdClient(HylaFaxSettings settings);
    ~HfaxdClient();
    HfaxdClient(const HfaxdClient&) = delete;
    HfaxdClient& operator=(const HfaxdClient&) = delete;

    // Connects and logs in unless a session is open.
    void open();
    bool isOpen() const;
    void close();

    // Sends one command line (opening a session first when none is open) and returns the
    // server's reply, whatever it says.
    ServerReply command(const QString& line);
    // The same, but a reply that is not positive throws (permanent for a 5yz reply).
    ServerReply require(const QString& line);

    // Sets the format of a listing (`command` is "RCVFMT", "MDMFMT", ...) unless this session
    // has it set already: the polls list the same folders in the same formats every few
    // seconds, and a command less is a round trip less each time.
    void setFormat(const QString& command, const QString& format);
    // The listing of a server folder in the formats set before.
    QByteArray list(const QString& folder);
    // A file's bytes from `offset` on.
    QByteArray retrieve(const QString& path, qint64 offset = 0);
    // Starts a transfer of text that goes on until the server ends it (a trigger's events) and
    // returns its data connection; the session serves nothing else meanwhile.
    std::unique_ptr<QTcpSocket> openStream(const QString& command);
    // Stores the bytes as a new temporary file on the server; its server-side name.
    QString storeTemporary(const QByteArray& bytes);

    const HylaFaxSettings& settings() const { return settings_; }

    // A text fit to stand as one quoted argument of a command: line breaks and quotes, which
    // would end the argument or the command, are left out.
    static QString quoted(const QString& text);

private:
    void login();
    ServerReply exchange(const QString& line);
    ServerReply readReply();
    void send(const QString& line);
    std::unique_ptr<QTcpSocket> openDataConnection();
    QByteArray download(const QString& command, qint64 offset);
    // Why the server's refusal of `command` ends what was asked, in its own words.
    QString refusal(const QString& command, const ServerReply& reply) const;
    [[noreturn]] void refuseTransfer(const QString& command, const ServerReply& reply);
    [[noreturn]] void fail(const QString& what);
    [[noreturn]] void lost(const QString& what);

    HylaFaxSettings settings_;
    QTcpSocket control_;
    ReplyReader reader_;
    bool loggedIn_ = false;
    QHash<QString, QString> formats_; // the listing formats this session has set
    QString lastFailure_; // of the last attempt to open a session; empty after one that worked
    QElapsedTimer sinceFailure_;
    qint64 backoffMs_ = 0;
};

// The server's scheduler and modems, read with the listing format of ServerListing.
ServerStatus serverStatus(HfaxdClient& client);
