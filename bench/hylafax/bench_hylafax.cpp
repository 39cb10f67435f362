// Figures of the engine over a fax server, against a private HylaFAX server (faxq + hfaxd):
//   1. time from a reception placed in recvq/ (as the receiver leaves it, with its real-time
//      notice to the scheduler) to its forwarding job appearing in the server's send queue,
//      median of 20, through the main window and the real engine; the same without the notice,
//      found by the received-queue listing alone;
//   2. the cost of one forwarding job submitted through the client protocol (SendDocument)
//      beside one run of the server's own `sendfax`, medians of 20 in the same run;
//   3. one listing of the received queue (EntryCount), which every poll does, median of 20.
// Needs root (the private server); says so and ends when it cannot run.

#include "Clock.h"
#include "HylaFaxEngine.h"
#include "HylaFaxMonitorLink.h"
#include "KmbRxTrans.h"
#include "MessageBox.h"
#include "PhaseFigures.h"
#include "PrivateHylaFax.h"
#include "SettingsStore.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRuns = 20;

class SilentBoxes : public MessageBox::Presenter {
public:
    MessageBox::Answer present(QWidget*, const MessageBox::Request&) override {
        return MessageBox::Answer::Ok;
    }
};

int jobsQueued(const PrivateHylaFax& server) {
    return int(QDir(server.spool() + QStringLiteral("/sendq"))
                   .entryList({QStringLiteral("q*")}, QDir::Files)
                   .size());
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    for (const char* variable :
         {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "WINEPREFIX"})
        qputenv(variable, QFile::encodeName(home.path() + QLatin1Char('/') + variable));
    // Where the suite's profile (KMB32.INI) lives, as an installation has it.
    QDir(home.path()).mkpath(QStringLiteral("WINEPREFIX/drive_c/windows"));
    PrivateHylaFax server;
    if (!server.isRunning()) {
        std::printf("no private fax server: %s\n", qPrintable(server.unavailableReason()));
        return 0;
    }
    const QString fax = home.filePath(QStringLiteral("fax.tif"));
    PrivateHylaFax::writeSampleFax(fax, 2, true);

    HylaFaxSettings settings;
    settings.server = {QStringLiteral("localhost"), server.port()};
    settings.user = QStringLiteral("tovalde");
    settings.adminPassword = QString::fromLatin1(PrivateHylaFax::adminPassword);
    settings.spoolDirectory = server.spool();
    settings.lockDirectory = home.path();
    settings.cacheDirectory = home.filePath(QStringLiteral("documents"));

    // 1. Reception to job, through the window.
    for (const auto& [key, value] : {std::pair{"AllTrans", "1"},
                                     {"AllTransPort", "FAXまたはメールに転送"},
                                     {"AllTransAdr", "0312345678"}})
        SettingsStore::saveSetting(QStringLiteral("KmbRxTrans"), QStringLiteral("Setting"),
                                   QString::fromLatin1(key), QString::fromUtf8(value));
    SilentBoxes boxes;
    MessageBox::setPresenter(&boxes);
    HylaFaxEngine engine(settings);
    HylaFaxMonitorLink link(engine.line());
    SystemClock clock;
    KmbRxTrans window(engine, link, clock);
    window.Form_Load();
    window.INS_StartWaiting();

    const QDateTime base = QDateTime::currentDateTime().addSecs(600);
    int dated = 0;
    std::vector<double> placing;
    auto receptionToJob = [&](bool announced) {
        std::vector<double> times;
        for (int i = 0; i < kRuns; ++i) {
            const int before = jobsQueued(server);
            PrivateHylaFax::Reception reception;
            reception.time = base.addSecs(++dated); // each newer than the one before
            reception.announce = announced;
            // At a random point of the listing's period, as receptions come.
            QElapsedTimer pause;
            pause.start();
            const qint64 phase = QRandomGenerator::global()->bounded(2000);
            while (!pause.hasExpired(phase))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QElapsedTimer timer;
            timer.start();
            server.placeReception(fax, reception);
            placing.push_back(double(timer.nsecsElapsed()) / 1e6);
            while (jobsQueued(server) == before && !timer.hasExpired(30000))
                QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        return times;
    };
    PhaseFigures figures;
    const auto addAll = [&figures](const char* what, const std::vector<double>& milliseconds) {
        for (const double ms : milliseconds)
            figures.add(QString::fromUtf8(what), ms);
    };
    addAll("reception in recvq/ to its job in sendq/ (with the event)", receptionToJob(true));
    addAll("the same, found by the 2 s listing alone", receptionToJob(false));
    addAll("of which placing the reception (the bench's own share)", placing);

    // 2. One job by protocol beside one sendfax run.
    std::vector<double> byProtocol;
    std::vector<double> bySendfax;
    engine.SetRoute(QStringLiteral("ローカルモデム"));
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        engine.SendDocument(QStringLiteral("転送:bench"), fax, QStringLiteral("0312340000"),
                            QString());
        byProtocol.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
        bool ok = false;
        server.client(
            QStringLiteral("sendfax"),
            {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("0312340000"), fax}, &ok);
        bySendfax.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (!ok)
            std::printf("sendfax failed\n");
    }
    const char* const protocol = "one job through the client protocol (SendDocument)";
    const char* const sendfax = "one `sendfax` run";
    addAll(protocol, byProtocol);
    addAll(sendfax, bySendfax);

    // 3. What a poll costs when nothing is new.
    std::vector<double> listing;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        engine.EntryCount();
        listing.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    addAll("one listing of the received queue (EntryCount)", listing);
    figures.print();
    std::printf("ratio sendfax / protocol: %.1f\n",
                figures.median(QString::fromUtf8(sendfax)) /
                    figures.median(QString::fromUtf8(protocol)));
    window.close();
    return 0;
}
