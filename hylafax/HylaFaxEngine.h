#pragma once

#include "DocumentCache.h"
#include "FaxEngine.h"
#include "FaxMail.h"
#include "HfaxdClient.h"
#include "HylaFaxSettings.h"
#include "ReceiveEventWatch.h"
#include "ServerLine.h"
#include "ServerListing.h"
#include "TransferLog.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

// The fax engine over a fax server (HylaFAX), reached through its client protocol, so the
// server may run on another machine. Its reception log is the server's received queue: one
// entry per received fax file, in the order the server finished them. An entry's document is
// fetched into a local folder, its time is the one the document records (to the second), its
// FAX ID the number the fax was addressed to (subaddress) or else the line it came in on
// (called number, or the modem's name) as the server's transfer log records it. Sending makes
// a job of the server whose document is the received fax, or, over a mail route (see
// ServerRoutes), a mail through the mail server of the settings (FaxMail).
//
// EngineNotify follows the server: its real-time receive events, and a listing of the received
// queue every two seconds for what the events miss (a file put into the queue by hand, a
// server that sends none). A server that cannot be reached never ends anything: calls that
// need it throw SuiteError with the cause, and everything resumes when it is back.
class HylaFaxEngine : public FaxEngine {
    Q_OBJECT
public:
    // `lineDevice` names the serial device the pager dials through (see ServerLine).
    explicit HylaFaxEngine(HylaFaxSettings settings, std::function<QString()> lineDevice = {},
                           QObject* parent = nullptr);
    ~HylaFaxEngine() override;

    // How often the received queue is listed (milliseconds).
    void setListingInterval(int milliseconds) { listing_.setInterval(milliseconds); }
    // How long a new reception may wait for its transfer-log record before its FAX ID is
    // settled without it (milliseconds).
    void setRecordWait(int milliseconds) { recordWaitMs_ = milliseconds; }

    const HylaFaxSettings& settings() const { return settings_; }
    ServerLine& line() { return line_; }
    // The server's scheduler and modems. Throws SuiteError.
    ServerStatus serverStatus();
    // Whether the server's real-time events are coming in.
    bool watchingEvents() const { return events_.isWatching(); }

    int EngineLevel() override;
    int EntryCount() override;
    int SelectEntry(int index) override;
    int EntryFlags() override;
    int EntryResult() override;
    QString EntryTime() override;
    QString EntryFaxId() override;
    QString EntryDocument() override;
    // The server's name of the received file.
    QString EntryKey() override;
    void SetRoute(const QString& route) override;
    void SetForwardedFax(const ForwardedFax& fax) override;
    void SetSendStop(std::function<bool()> stopped) override;
    // A mail waits for the mail server's answer, while the window's events run: 2xx is done,
    // a temporary failure (4xx, no connection) throws a temporary SuiteError, a refusal (5xx)
    // or a mail that cannot be made a permanent one; the reason has the server's own words. A
    // mail stopped before the server accepted it throws SendStopped.
    int SendDocument(const QString& subject, const QString& document,
                     const QString& numberOrAddress, const QString& extra) override;
    int SetAutoReceive(int rings) override;
    int StartMonitor(int timeoutSeconds) override;
    void CloseManager() override;
    int MonitorState() override;

private:
    struct Reception {
        ReceivedFile file;
        bool prepared = false;
        QString document;   // the local copy; empty when it could not be fetched
        QString fetchError; // why the server would not give the document
        QString time;
        QString faxId;
        int result = 0;
        QElapsedTimer seen; // since the file was first listed complete
    };

    bool refresh();
    bool prepare(Reception& reception, bool waitForRecord);
    void fetch(Reception& reception);
    QString faxIdOf(const Reception& reception, const std::optional<TransferRecord>& record);
    void check();
    void watchEvents();
    const Reception* current() const;
    void sendFax(const QString& subject, const QString& document, const QString& dialString);
    void sendMail(const FaxMail::ReceivedFax& fax, const QString& address,
                  const MailSettings& settings, const std::function<bool()>& stopped);
    // What a mail says about the reception whose document is `document`: what forwarding
    // told, completed from what the engine knows.
    FaxMail::ReceivedFax describe(const QString& subject, const QString& document,
                                  const ForwardedFax& forwarded) const;

    HylaFaxSettings settings_;
    HfaxdClient client_;
    DocumentCache cache_;
    TransferLog log_;
    ServerLine line_;
    ReceiveEventWatch events_;
    QElapsedTimer sinceEventsTried_;

    std::vector<Reception> entries_; // what EntryCount and SelectEntry see, in order
    std::vector<Reception> pending_; // new receptions not yet fetched, oldest first
    QSet<QString> taken_;            // complete files already in entries_ or pending_
    bool baselined_ = false;
    std::optional<size_t> selected_;
    QString route_;
    ForwardedFax forwarded_;         // for the next send only
    std::function<bool()> sendStop_; // for the next send only
    int recordWaitMs_ = 10000;
    QTimer listing_;
    QString lastFailure_; // of the last check; empty when it went well
};
