#include "HylaFaxEngine.h"

#include "JobDocument.h"
#include "KmbDocument.h"
#include "MailDelivery.h"
#include "ServerJob.h"
#include "ServerRoutes.h"
#include "SpoolFifo.h"
#include "TiffFile.h"
#include "VbValue.h"

#include <QDir>
#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace {

Q_LOGGING_CATEGORY(lcServer, "tovalde.hylafax")

constexpr int defaultListingIntervalMs = 2000;
// A server whose events cannot be registered is asked again after this long; the listing
// covers for them meanwhile.
constexpr qint64 eventsRetryMs = 30000;
// Fine faxes are sent fine, everything else at standard resolution.
constexpr float fineLinesPerInch = 150;
// How long a mail may keep a rule waiting: making the PDF and the conversation each keep to
// their own limits, so this bound is never reached by a mail that behaves.
constexpr int mailWaitMs = SmtpTransfer::Limits{}.totalMs + 2 * 60000;

bool completedEarlier(const ReceivedFile& a, const ReceivedFile& b) {
    return std::tie(a.completedAt, a.name) < std::tie(b.completedAt, b.name);
}

// The lines per inch a job must be sent at to keep the document's resolution.
int jobResolution(const QString& document) {
    TiffFile tiff(document);
    float resolution = 0;
    uint16_t unit = RESUNIT_INCH;
    if (!tiff.isOpen() || TIFFGetField(tiff.handle(), TIFFTAG_YRESOLUTION, &resolution) != 1)
        return 98;
    TIFFGetFieldDefaulted(tiff.handle(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_CENTIMETER)
        resolution *= 2.54f;
    return resolution >= fineLinesPerInch ? 196 : 98;
}

} // namespace

HylaFaxEngine::HylaFaxEngine(HylaFaxSettings settings, std::function<QString()> lineDevice,
                             QObject* parent)
    : FaxEngine(parent), settings_(std::move(settings)), client_(settings_),
      cache_(settings_.cacheDirectory), log_(client_), line_(settings_, std::move(lineDevice)),
      events_(settings_) {
    connect(&events_, &ReceiveEventWatch::receptionEvent, this, &HylaFaxEngine::check);
    connect(&listing_, &QTimer::timeout, this, &HylaFaxEngine::check);
    listing_.setInterval(defaultListingIntervalMs);
    listing_.start();
    try {
        refresh(); // what the queue holds now is not news
    } catch (const SuiteError& e) {
        lastFailure_ = QString::fromUtf8(e.what());
        qCWarning(lcServer, "%s", e.what());
    }
}

HylaFaxEngine::~HylaFaxEngine() = default;

// ---- the received queue --------------------------------------------------------------------

bool HylaFaxEngine::refresh() {
    client_.setFormat(QStringLiteral("RCVFMT"), ServerListing::receivedFormat);
    const std::vector<ReceivedFile> files =
        ServerListing::receivedFiles(client_.list(QStringLiteral("recvq")));

    std::vector<ReceivedFile> complete;
    QSet<QString> listed;
    for (const ReceivedFile& file : files) {
        listed.insert(file.name);
        if (!file.beingReceived)
            complete.push_back(file);
    }
    std::sort(complete.begin(), complete.end(), completedEarlier);
    // A name the server no longer lists may come back for another fax.
    taken_.intersect(listed);

    const bool first = !baselined_;
    baselined_ = true;
    for (const ReceivedFile& file : complete) {
        if (taken_.contains(file.name))
            continue;
        taken_.insert(file.name);
        Reception reception;
        reception.file = file;
        reception.seen.start();
        // Receptions found at the first listing are made ready when they are first read.
        (first ? entries_ : pending_).push_back(reception);
    }
    cache_.keepOnly(files);

    // New receptions join the log only when they are ready, and in order: one that cannot be
    // made ready yet holds back those after it, so none is ever passed by a later one.
    const size_t before = entries_.size();
    while (!pending_.empty() && prepare(pending_.front(), true)) {
        entries_.push_back(pending_.front());
        pending_.erase(pending_.begin());
    }
    return entries_.size() > before;
}

// False when the reception is not ready yet and must be tried again later; throws when the
// server cannot be reached.
bool HylaFaxEngine::prepare(Reception& reception, bool waitForRecord) {
    if (reception.prepared)
        return true;
    fetch(reception);
    const auto record = log_.recordOf(reception.file.name);
    // The receiver writes its record just after the document; a new fax waits for it a while.
    if (!record && reception.file.subaddress.isEmpty() && waitForRecord && log_.readable() &&
        !reception.seen.hasExpired(recordWaitMs_))
        return false;

    const auto recorded = reception.document.isEmpty()
                              ? std::nullopt
                              : DocumentCache::recordedDate(reception.document);
    reception.time = VbValue::formatDateTime(
        recorded ? *recorded
                 : QDateTime::fromSecsSinceEpoch(reception.file.completedAt).toLocalTime());
    reception.faxId = faxIdOf(reception, record);
    reception.result =
        reception.file.error.isEmpty() && (!record || record->reason.isEmpty()) ? 0 : 1;
    reception.prepared = true;
    return true;
}

void HylaFaxEngine::fetch(Reception& reception) {
    if (!reception.document.isEmpty())
        return;
    if (!cache_.has(reception.file)) {
        try {
            cache_.store(reception.file,
                         client_.retrieve(QStringLiteral("recvq/") + reception.file.name));
        } catch (const SuiteError& e) {
            if (!e.isPermanent())
                throw;
            // The reception is kept, and the forwarding of it says why it has no document.
            reception.fetchError =
                QString::fromUtf8(e.what()) +
                QStringLiteral(
                    "（ユーザー %1 が受信したFAXを読めるよう、サーバーの RecvFileMode を "
                    "0644 にするか、管理者パスワードを設定してください）")
                    .arg(settings_.user);
            return;
        }
    }
    reception.fetchError.clear();
    reception.document = cache_.pathFor(reception.file);
}

QString HylaFaxEngine::faxIdOf(const Reception& reception,
                               const std::optional<TransferRecord>& record) {
    if (!reception.file.subaddress.isEmpty())
        return reception.file.subaddress;
    if (!record)
        return QString();
    return ServerModem{record->modem, false, record->localNumber, QString()}.faxId();
}

void HylaFaxEngine::check() {
    QString failure;
    bool grew = false;
    try {
        grew = refresh();
        watchEvents();
    } catch (const SuiteError& e) {
        failure = QString::fromUtf8(e.what());
    }
    // A poll learns of a server that went away or came back at once, not at its next turn.
    const bool changed = failure != lastFailure_;
    if (changed && !failure.isEmpty())
        qCWarning(lcServer, "%s", qUtf8Printable(failure));
    lastFailure_ = failure;
    if (grew || changed)
        Q_EMIT EngineNotify();
}

void HylaFaxEngine::watchEvents() {
    if (events_.isWatching() ||
        (sinceEventsTried_.isValid() && !sinceEventsTried_.hasExpired(eventsRetryMs)))
        return;
    sinceEventsTried_.start();
    try {
        events_.start();
    } catch (const SuiteError& e) {
        qCInfo(lcServer, "no real-time events (%s); the received queue is listed instead",
               e.what());
    }
}

// ---- the log as the engine control shows it -----------------------------------------------

int HylaFaxEngine::EngineLevel() {
    return 2;
}

int HylaFaxEngine::EntryCount() {
    refresh();
    return int(entries_.size());
}

int HylaFaxEngine::SelectEntry(int index) {
    selected_.reset();
    if (index < 0)
        return -1;
    if (size_t(index) >= entries_.size())
        refresh();
    if (size_t(index) >= entries_.size())
        return -1;
    if (!prepare(entries_[size_t(index)], false))
        return -1;
    selected_ = size_t(index);
    return 0;
}

const HylaFaxEngine::Reception* HylaFaxEngine::current() const {
    return selected_ ? &entries_[*selected_] : nullptr;
}

QString HylaFaxEngine::EntryKey() {
    return current() ? current()->file.name : QString();
}

int HylaFaxEngine::EntryFlags() {
    return current() ? 1 : 0;
}

int HylaFaxEngine::EntryResult() {
    return current() ? current()->result : 0;
}

QString HylaFaxEngine::EntryTime() {
    return current() ? current()->time : QString();
}

QString HylaFaxEngine::EntryFaxId() {
    return current() ? current()->faxId : QString();
}

QString HylaFaxEngine::EntryDocument() {
    if (!selected_)
        return QString();
    Reception& reception = entries_[*selected_];
    // A document the server refused is asked for again, in case its rights were mended; as it
    // stands, trying the reception again cannot help, so forwarding does not wait for it.
    fetch(reception);
    if (!reception.fetchError.isEmpty())
        throw SuiteError(reception.fetchError, SuiteError::Permanence::Permanent);
    return reception.document;
}

// ---- sending -------------------------------------------------------------------------------

void HylaFaxEngine::SetRoute(const QString& route) {
    route_ = route;
}

void HylaFaxEngine::SetForwardedFax(const ForwardedFax& fax) {
    forwarded_ = fax;
}

void HylaFaxEngine::SetSendStop(std::function<bool()> stopped) {
    sendStop_ = std::move(stopped);
}

int HylaFaxEngine::SendDocument(const QString& subject, const QString& document,
                                const QString& numberOrAddress, const QString&) {
    const ForwardedFax forwarded = std::exchange(forwarded_, {});
    const std::function<bool()> stopped = std::exchange(sendStop_, {});
    const MailSettings mail = MailSettings::load();
    const ServerRoutes::Destination destination = ServerRoutes::destination(
        route_, numberOrAddress, ServerRoutes::MailAddresses::fromSuite(mail.ifaxDefaultAddress));
    if (destination.kind == ServerRoutes::Destination::Kind::Mail)
        sendMail(describe(subject, document, forwarded), destination.target, mail, stopped);
    else
        sendFax(subject, document, destination.target);
    return 0;
}

void HylaFaxEngine::sendFax(const QString& subject, const QString& document,
                            const QString& dialString) {
    const JobDocument::Prepared prepared = JobDocument::prepare(document);

    client_.open();
    const QString stored = client_.storeTemporary(prepared.bytes);
    ServerJob job;
    job.dialString = dialString;
    job.document = stored;
    job.tag = subject;
    job.fromUser = settings_.user;
    job.linesPerInch = jobResolution(document);
    job.dataFormat = prepared.dataFormat;
    const int id = submitJob(client_, job);
    qCInfo(lcServer, "job %d sends %s to %s", id, qUtf8Printable(document),
           qUtf8Printable(dialString));
}

// The mail goes off this thread; the events that run meanwhile may list the received queue
// and grow the log, so nothing here refers into it.
void HylaFaxEngine::sendMail(const FaxMail::ReceivedFax& fax, const QString& address,
                             const MailSettings& settings, const std::function<bool()>& stopped) {
    const MailResult result = MailDelivery::await(
        MailDelivery::start([fax, address, settings](const SmtpTransfer::Stop& stop) {
            return FaxMail::deliver(fax, address, settings, {}, &stop);
        }),
        mailWaitMs, stopped);
    if (result.isOk()) {
        qCInfo(lcServer, "mailed %s to %s: %s", qUtf8Printable(fax.document),
               qUtf8Printable(address), qUtf8Printable(result.serverReply));
        return;
    }
    // Stopped, it is not a failure: the forwarder says why it stopped.
    if (result.outcome == MailResult::Outcome::Stopped)
        throw SendStopped(QStringLiteral("メールを送信していません（%1）。").arg(address));
    QString reason =
        result.wasAccepted()
            ? QStringLiteral("メール（%1）は送信しましたが、%2").arg(address, result.reason)
            : QStringLiteral("メールの送信に失敗しました（%1）: %2").arg(address, result.reason);
    if (!result.serverReply.isEmpty() && result.reason != result.serverReply)
        reason += QStringLiteral("（メールサーバーの応答: %1）").arg(result.serverReply);
    throw SuiteError(reason, result.outcome == MailResult::Outcome::Temporary
                                 ? SuiteError::Permanence::Temporary
                                 : SuiteError::Permanence::Permanent);
}

FaxMail::ReceivedFax HylaFaxEngine::describe(const QString& subject, const QString& document,
                                             const ForwardedFax& forwarded) const {
    FaxMail::ReceivedFax fax{
        subject, forwarded.faxId, forwarded.receivedAt, forwarded.folderName, forwarded.pageCount,
        document};
    const auto reception =
        std::find_if(entries_.cbegin(), entries_.cend(), [&](const Reception& entry) {
            return entry.prepared && entry.document == document;
        });
    if (reception != entries_.cend()) {
        // The recipient knows the fax by the server's name, not by the local copy's.
        fax.fileName = reception->file.name;
        if (fax.receivedAt.isEmpty()) {
            fax.receivedAt = reception->time;
            fax.faxId = reception->faxId;
        }
    }
    if (fax.pageCount <= 0)
        fax.pageCount = KmbDocument().PageCount(document);
    return fax;
}

// ---- the server and its modems ------------------------------------------------------------

ServerStatus HylaFaxEngine::serverStatus() {
    return ::serverStatus(client_);
}

int HylaFaxEngine::SetAutoReceive(int rings) {
    if (rings < 1)
        return -1;
    ServerStatus status;
    try {
        status = serverStatus();
    } catch (const SuiteError& e) {
        qCWarning(lcServer, "rings before answer not set: %s", e.what());
        return -1;
    }
    int told = 0;
    for (const ServerModem& modem : status.modems) {
        if (!modem.receiverRunning)
            continue;
        QString why;
        const QString fifo =
            QDir(settings_.spoolDirectory).filePath(QStringLiteral("FIFO.") + modem.deviceId());
        if (SpoolFifo::send(fifo, "CRingsBeforeAnswer:" + QByteArray::number(rings), &why))
            ++told;
        else
            qCWarning(lcServer, "rings before answer of %s not set: %s", qUtf8Printable(modem.name),
                      qUtf8Printable(why));
    }
    return told > 0 ? 0 : -1;
}

int HylaFaxEngine::StartMonitor(int) {
    try {
        const ServerStatus status = serverStatus();
        if (!status.schedulerRunning) {
            qCWarning(lcServer, "fax server %s: its scheduler (faxq) does not run",
                      qUtf8Printable(settings_.serverText()));
            return monitorRetrying;
        }
        if (!baselined_)
            refresh();
        sinceEventsTried_.invalidate();
        watchEvents();
        return -3; // the server runs already; it is not this program's to start
    } catch (const SuiteError& e) {
        lastFailure_ = QString::fromUtf8(e.what());
        qCWarning(lcServer, "%s", e.what());
        return monitorRetrying;
    }
}

void HylaFaxEngine::CloseManager() {
    // The server serves others as well; it is left running.
}

int HylaFaxEngine::MonitorState() {
    ServerStatus status;
    try {
        status = serverStatus();
    } catch (const SuiteError& e) {
        qCInfo(lcServer, "line state from the lock only: %s", e.what());
    }
    return line_.state(status);
}
