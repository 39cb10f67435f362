#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <stdexcept>

// A failure reported by a component of the fax suite (the engine, the document control, the
// monitor link). Callers that must survive one bad reception catch it at their boundary.
//
// Most failures pass (a server that is down, a full queue, a busy line) and are worth trying
// again later. A permanent one says that the same request will fail however often it is made:
// a route the engine does not have, a destination it refuses outright (a mail server's 5xx);
// forwarding gives such a rule up at once instead of retrying it.
class SuiteError : public std::runtime_error {
public:
    enum class Permanence { Temporary, Permanent };

    explicit SuiteError(const std::string& reason, Permanence permanence = Permanence::Temporary)
        : std::runtime_error(reason), permanence_(permanence) {}
    explicit SuiteError(const char* reason, Permanence permanence = Permanence::Temporary)
        : std::runtime_error(reason), permanence_(permanence) {}
    explicit SuiteError(const QString& reason, Permanence permanence = Permanence::Temporary)
        : SuiteError(reason.toStdString(), permanence) {}

    bool isPermanent() const { return permanence_ == Permanence::Permanent; }

private:
    Permanence permanence_;
};

// A send the engine ended early because the one waiting for it stopped waiting (see
// FaxEngine::SetSendStop): the destination did not take it, and sending it later is right.
class SendStopped : public SuiteError {
public:
    explicit SendStopped(const QString& reason) : SuiteError(reason, Permanence::Temporary) {}
};

// The reception a send forwards, as forwarding knows it.
struct ForwardedFax {
    QString receivedAt; // "YYYY/MM/DD hh:mm:ss", as the engine logged it
    QString faxId;
    QString folderName; // the receive folder's name; empty when no folder has the FAX ID
    int pageCount = 0;
};

// The fax engine control: the suite's reception log, sending, and the communication monitor.
// This is the seam the forwarding program binds; KorimbaEngine is the suite's implementation,
// tests may put a double in its place. Members keep the control's names and results; any call
// may throw SuiteError.
class FaxEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FaxEngine() override = default;

    // 2 or more: SetRoute is accepted.
    virtual int EngineLevel() = 0;

    // Number of log entries, indexed 0 .. count-1 in ascending reception time.
    virtual int EntryCount() = 0;
    // 0: the entry is now selected for the Entry* reads; anything else: no such entry.
    virtual int SelectEntry(int index) = 0;
    // Bit 0 set: a reception that may be forwarded.
    virtual int EntryFlags() = 0;
    // 0: completed without error.
    virtual int EntryResult() = 0;
    // "YYYY/MM/DD hh:mm:ss".
    virtual QString EntryTime() = 0;
    virtual QString EntryFaxId() = 0;
    // Native absolute path of the received document.
    virtual QString EntryDocument() = 0;
    // The identity of the selected reception: different for any two receptions (also two of the
    // same second) and the same for one reception however the log is trimmed or rewritten, so
    // the program can tell what it has handled without relying on times or indices.
    virtual QString EntryKey() = 0;

    // Route for the next SendDocument; empty text = no route.
    virtual void SetRoute(const QString& route) = 0;
    // Sends `document` to a fax number or mail address over the route set last. 0 when the
    // engine took the send on; a send it refuses throws SuiteError with the engine's reason
    // (permanent when trying again cannot help).
    virtual int SendDocument(const QString& subject, const QString& document,
                             const QString& numberOrAddress, const QString& extra) = 0;

    // Describes the reception the next SendDocument forwards, for engines that tell the
    // recipient about it (a mail's text says when the fax came, into which folder, and how many
    // pages it has). It applies to that one send; engines that need it not ignore it.
    virtual void SetForwardedFax(const ForwardedFax& fax) { Q_UNUSED(fax) }
    // Whether whoever waits for the next SendDocument has stopped waiting, asked while that send
    // waits for its destination (a mail waits for its server's answer): once it says yes the send
    // ends within about a second and throws SendStopped, unless the destination has already
    // taken it. It applies to that one send; engines whose sends do not wait ignore it.
    virtual void SetSendStop(std::function<bool()> stopped) { Q_UNUSED(stopped) }

    // Automatic reception after `rings` rings; may rewrite "KMB32.INI" [Monitor].
    virtual int SetAutoReceive(int rings) = 0;
    // StartMonitor: the monitor cannot be reached now, and the engine keeps trying by itself;
    // waiting may go on, and receptions are forwarded once it is reached.
    static constexpr int monitorRetrying = -6;

    // 0: started; -3: already running; monitorRetrying; anything else: failure.
    virtual int StartMonitor(int timeoutSeconds) = 0;
    // Asks the communication monitor to end.
    virtual void CloseManager() = 0;
    // 0 idle (or no monitor); 501 waiting for calls; 508, 509, 518, 519 other busy states.
    virtual int MonitorState() = 0;

Q_SIGNALS:
    // The control's notify event: something was logged; the program polls the log.
    void EngineNotify();
};
