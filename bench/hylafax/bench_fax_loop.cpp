// Figures of the whole loop through a private HylaFAX server with only the telephone lines
// simulated (two fax modem emulators, each served by faxgetty) and the built program forwarding
// every fax of the receiving line by a folder rule to a number, over the fax-server engine:
//   1. from the end of an incoming call (the caller's last page taken and the call ended, as
//      the receiving line reports it) to the program's job being queued, as the server's
//      real-time job event (SITE TRIGGER, job created) tells it; the program itself learns of
//      the fax by the server's real-time receive event, and the time from that event (the fax
//      filed) to the job is the program's own share;
//   2. the whole loop for a 2-page fine fax, from the call to the last page captured on the
//      sending line, by phase, beside the time its page data takes at the sessions' bit rates:
//      the part of the loop the line's speed explains. With --pace the emulators move page data
//      at that speed, as a real line does.
// Medians of --runs loops (10). Needs root (the private server); says so and ends otherwise.
//
//   bench_fax_loop [--runs N] [--pace]

#include "HfaxdClient.h"
#include "HylaFaxLoop.h"
#include "PhaseFigures.h"
#include "SampleFaxPages.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString kForwardTo = QStringLiteral("0312340017");
const QString kWholeLoop = QStringLiteral("WHOLE LOOP: call to last page captured");
const QString kLineTime = QStringLiteral("page data at the sessions' bit rates, both");
constexpr int kReportWaitMs = 120000;

struct Options {
    int runs = 10;
    bool pace = false;
};

Options parse(const QStringList& arguments) {
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--pace"))
            options.pace = true;
        else if (arguments[i] == QStringLiteral("--runs") && i + 1 < arguments.size())
            options.runs = std::max(1, arguments[++i].toInt());
    }
    return options;
}

// The reports a line is to give, in their order, each with the time it came.
class Expected {
public:
    Expected(EmulatedFaxLine& line, QStringList prefixes)
        : line_(line), prefixes_(std::move(prefixes)) {}

    // Takes what came since the last look.
    void look() {
        while (next_ < prefixes_.size()) {
            const auto report = line_.waitForReport(prefixes_[next_], 0);
            if (!report)
                return;
            reports_.push_back(*report);
            ++next_;
        }
    }
    bool complete() const { return next_ == prefixes_.size(); }
    const EmulatedFaxLine::Report& operator[](int index) const { return reports_[index]; }

private:
    EmulatedFaxLine& line_;
    QStringList prefixes_;
    int next_ = 0;
    std::vector<EmulatedFaxLine::Report> reports_;
};

// One kind of the server's real-time events, with the time the first of them came since the
// last reset, on the receiving line's clock.
class EventTime {
public:
    EventTime(const HylaFaxSettings& settings, const QString& trigger, const EmulatedFaxLine& clock)
        : client_(settings) {
        client_.open();
        stream_ = client_.openStream(QStringLiteral("SITE TRIGGER ") + trigger);
        QObject::connect(stream_.get(), &QTcpSocket::readyRead, [this, &clock] {
            if (!at_)
                at_ = clock.elapsedMs();
            stream_->readAll();
        });
    }
    void reset() {
        stream_->readAll();
        at_.reset();
    }
    std::optional<qint64> at() const { return at_; }

private:
    HfaxdClient client_;
    std::unique_ptr<QTcpSocket> stream_;
    std::optional<qint64> at_;
};

// One loop; false when a step did not come.
bool loopOnce(EmulatedFaxLine& receiving, EmulatedFaxLine& sending, EventTime& filed,
              EventTime& queued, const QString& document, PhaseFigures* phases) {
    // The sending line's clock, read as the receiving line's.
    const qint64 skew = sending.elapsedMs() - receiving.elapsedMs();
    filed.reset();
    queued.reset();

    const qint64 start = receiving.elapsedMs();
    receiving.order(QStringLiteral("call ") + document);
    Expected in(receiving, {QStringLiteral("answered"), QStringLiteral("page-sent 1 "),
                            QStringLiteral("page-sent 2 "), QStringLiteral("call-delivered 2 ")});
    Expected out(sending,
                 {QStringLiteral("dialled ") + kForwardTo, QStringLiteral("page-received 1 "),
                  QStringLiteral("page-received 2 "), QStringLiteral("captured ")});
    while (!(in.complete() && out.complete()) && receiving.elapsedMs() - start < kReportWaitMs) {
        QCoreApplication::processEvents();
        in.look();
        out.look();
        QThread::usleep(500);
    }
    if (!in.complete() || !out.complete() || !filed.at() || !queued.at())
        return false;

    const qint64 callEnded = in[3].atMs;
    const qint64 dialled = out[0].atMs - skew;
    const qint64 captured = out[3].atMs - skew;
    phases->add(QStringLiteral("call to answer (rings, ATA)"), double(in[0].atMs - start));
    phases->add(QStringLiteral("answer to end of call (pages in)"), double(callEnded - in[0].atMs));
    phases->add(QStringLiteral("END OF CALL TO JOB QUEUED (job event)"),
                double(*queued.at() - callEnded));
    phases->add(QStringLiteral("  fax filed (receive event) to job queued"),
                double(*queued.at() - *filed.at()));
    phases->add(QStringLiteral("job queued to dial (faxq, faxsend start)"),
                double(dialled - *queued.at()));
    phases->add(QStringLiteral("dial to last page captured (pages out)"),
                double(captured - dialled));
    phases->add(kWholeLoop, double(captured - start));
    const double lineIn = lineMs({in[1].text, in[2].text});
    const double lineOut = lineMs({out[1].text, out[2].text});
    phases->add(QStringLiteral("page data at the sessions' bit rates, in"), lineIn);
    phases->add(QStringLiteral("page data at the sessions' bit rates, out"), lineOut);
    phases->add(kLineTime, lineIn + lineOut);
    // The next call finds both lines ready.
    return receiving.waitUntilIdle(60000) && sending.waitUntilIdle(60000);
}

} // namespace

int main(int argc, char** argv) {
    // The program runs as it does without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    PrivateHylaFax server;
    if (!server.isRunning()) {
        std::printf("no private fax server: %s\n", qPrintable(server.unavailableReason()));
        return 0;
    }
    const QStringList pace = options.pace ? QStringList{QStringLiteral("--pace")} : QStringList{};
    EmulatedFaxLine receiving(server, HylaFaxLoop::kReceivingNumber, QStringLiteral("BENCH IN"),
                              pace, HylaFaxLoop::kReceiveOnly);
    EmulatedFaxLine sending(server, HylaFaxLoop::kSendingNumber, QStringLiteral("BENCH OUT"), pace);
    for (const EmulatedFaxLine* line : {&receiving, &sending}) {
        if (!line->failure().isEmpty()) {
            std::printf("%s\n", qPrintable(line->failure()));
            return 1;
        }
    }

    HylaFaxSettings settings;
    settings.server = {QStringLiteral("localhost"), server.port()};
    settings.user = QStringLiteral("bench");
    settings.adminPassword = QString::fromLatin1(PrivateHylaFax::adminPassword);
    // RECV_DOC: faxgetty has filed a fax; JOB_CREATE: the scheduler has a job in its queue.
    EventTime filed(settings, QStringLiteral("R0008"), receiving);
    EventTime queued(settings, QStringLiteral("J0001"), receiving);

    TovaldeRun run;
    HylaFaxLoop::useServer(run, server);
    if (HylaFaxLoop::addFolderRule(
            run, receiving, QStringLiteral("F/") + kForwardTo + QStringLiteral("＞ローカルモデム"))
            .isEmpty() ||
        !run.startUntilWaiting()) {
        std::printf("the program did not start waiting: %s\n", qPrintable(run.programOutput()));
        return 1;
    }
    const QString document = run.environment().root() + QStringLiteral("/incoming.tif");
    std::string error;
    if (!writeFaxPages(document.toStdString(), sampleFaxPages(2, 2200, true), &error)) {
        std::printf("%s\n", error.c_str());
        return 1;
    }

    std::printf("2-page fine fax (2200 rows a page) through the loop, %d runs%s:\n", options.runs,
                options.pace ? ", page data paced at the sessions' bit rates" : "");
    PhaseFigures phases;
    for (int i = 1; i <= options.runs; ++i) {
        if (!loopOnce(receiving, sending, filed, queued, document, &phases)) {
            std::printf("loop %d did not complete: %s\n", i,
                        qPrintable(run.forwardingLog().join('\n') + '\n' + run.programOutput()));
            return 1;
        }
    }
    phases.print();
    const double line = phases.median(kLineTime);
    const double whole = phases.median(kWholeLoop);
    if (options.pace)
        std::printf("the line's speed explains %.0f ms of the %.0f ms loop (%.0f%%)\n", line, whole,
                    100 * line / whole);
    else
        std::printf("on a line of the sessions' speed the page data would add about %.0f ms to the "
                    "%.0f ms loop (see --pace)\n",
                    line, whole);
    run.terminate();
    return 0;
}
