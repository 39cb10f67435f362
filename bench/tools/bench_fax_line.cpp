// Times HylaFAX on the fax modem emulator's line: a 2-page fine fax coming in (from the call to
// faxgetty's announcement of the file in recvq/) and going out (from sendfax to the last page
// captured), each split into its phases, with the time the page data alone would take on a real
// line at the session's bit rate. Needs root (the private server).
//
//   bench_fax_line [--calls N] [--sends N] [--pace]
//
// --pace makes the emulator move page data at the session's bit rate, as a real line does.

#include "FaxPages.h"
#include "PhaseFigures.h"
#include "PrivateHylaFax.h"
#include "SampleFaxPages.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The number every transmission is submitted to; sendOne then waits for the line's "dialled "
// report.
const QString kDialled = QStringLiteral("0312345678");

// Defaults are 10 received calls, 3 transmissions and unpaced page data; parse raises any count
// below 1 to 1.
struct Options {
    int calls = 10;
    int sends = 3;
    bool pace = false;
};

// When `condition` came true, on the line's clock.
qint64 whenTrue(const EmulatedFaxLine& line, const std::function<bool()>& condition) {
    waitUntil(condition, 120000, 5);
    // The time comes from the line's clock, not a separate one, so it shares a zero with the
    // report timestamps (atMs) it is subtracted from.
    return line.elapsedMs();
}

bool receiveOne(PrivateHylaFax& server, EmulatedFaxLine& line, const QString& document,
                PhaseFigures* phases) {
    // Counting faxrcvd calls before the call lets the later wait look for one more than this,
    // since earlier runs already left calls behind.
    const qsizetype announced = server.scriptCalls(QStringLiteral("faxrcvd")).size();
    const qint64 start = line.elapsedMs();
    line.order(QStringLiteral("call ") + document);
    const auto answered = line.waitForReport(QStringLiteral("answered"));
    // The trailing space keeps page 1's wait from matching a report for page 10 or later.
    const auto page1 = line.waitForReport(QStringLiteral("page-sent 1 "));
    const auto page2 = line.waitForReport(QStringLiteral("page-sent 2 "));
    const auto delivered = line.waitForReport(QStringLiteral("call-delivered"));
    // Any report that never came fails this run, and repeat then stops with "call N failed".
    if (!answered || !page1 || !page2 || !delivered)
        return false;
    const qint64 filed = whenTrue(
        line, [&] { return server.scriptCalls(QStringLiteral("faxrcvd")).size() > announced; });
    // waitUntilIdle(0) is polled as a condition instead of blocking, so the idle time is read on
    // the line's clock like the others.
    const qint64 idle = whenTrue(line, [&] { return line.waitUntilIdle(0); });
    // Each phase is a difference on one clock: a call started at 1000 ms and answered at 4200 ms
    // adds 3200 ms here.
    phases->add(QStringLiteral("call to answer (rings, ATA)"), answered->atMs - start);
    phases->add(QStringLiteral("answer to last page delivered"), delivered->atMs - answered->atMs);
    phases->add(QStringLiteral("call to recvq file announced (faxrcvd)"), filed - start);
    phases->add(QStringLiteral("announced to line idle again"), idle - filed);
    // Only the two page reports count, so this is the page data's time alone, excluding the
    // handshake and answer.
    phases->add(QStringLiteral("page data at the session's bit rate"),
                lineMs({page1->text, page2->text}));
    return true;
}

bool sendOne(PrivateHylaFax& server, EmulatedFaxLine& line, const QString& document,
             PhaseFigures* phases) {
    // The start is taken before submit, so the first phase includes handing the job to the server.
    const qint64 start = line.elapsedMs();
    QString error;
    const QString job = server.submit(kDialled, document, &error);
    // An empty job id means the submission failed, and submit has filled error with the reason.
    if (job.isEmpty()) {
        std::fprintf(stderr, "sendfax: %s\n", qPrintable(error));
        return false;
    }
    // The dial wait gets an explicit 120000 ms, as it covers queueing, faxsend's start and the
    // modem reset.
    const auto dialled = line.waitForReport(QStringLiteral("dialled "), 120000);
    const auto page1 = line.waitForReport(QStringLiteral("page-received 1 "));
    const auto page2 = line.waitForReport(QStringLiteral("page-received 2 "));
    const auto captured = line.waitForReport(QStringLiteral("captured "));
    if (!dialled || !page1 || !page2 || !captured)
        return false;
    // The job's state field is polled until it reads "7", which ends the captured-to-done phase.
    const qint64 done = whenTrue(line, [&] { return server.jobField(job, "state") == "7"; });
    const qint64 idle = whenTrue(line, [&] { return line.waitUntilIdle(0); });
    phases->add(QStringLiteral("sendfax to dial (scheduler, faxsend, reset)"),
                dialled->atMs - start);
    phases->add(QStringLiteral("dial to last page captured"), captured->atMs - dialled->atMs);
    // This phase overlaps the two above: it equals their sum, reported on its own for a single
    // end-to-end figure.
    phases->add(QStringLiteral("sendfax to last page captured"), captured->atMs - start);
    phases->add(QStringLiteral("captured to job done"), done - captured->atMs);
    phases->add(QStringLiteral("job done to line idle again"), idle - done);
    phases->add(QStringLiteral("page data at the session's bit rate"),
                lineMs({page1->text, page2->text}));
    return true;
}

// Index 0 is the program name. A flag whose value would be past the end is ignored, as are unknown
// arguments; "--calls x" reads as 0 and becomes 1.
Options parse(const QStringList& arguments) {
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QStringLiteral("--pace"))
            options.pace = true;
        else if (arguments[i] == QStringLiteral("--calls") && i + 1 < arguments.size())
            options.calls = std::max(1, arguments[++i].toInt());
        else if (arguments[i] == QStringLiteral("--sends") && i + 1 < arguments.size())
            options.sends = std::max(1, arguments[++i].toInt());
    }
    return options;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = parse(app.arguments());
    QTemporaryDir dir;
    // Both documents hold the same pages: incoming is written as ordinary fax pages for the
    // emulator to call in with, outgoing as line-encoded pages for sendfax, each with the same
    // parameter string.
    const std::vector<FaxPage> pages = sampleFaxPages(2, 2200, true);
    std::string error;
    const QString incoming = dir.filePath(QStringLiteral("incoming.tif"));
    std::vector<LinePage> lineReady;
    for (const FaxPage& page : pages) {
        lineReady.push_back({encodeForLine(page, true, &error), {}});
        lineReady.back().parameters.assign("1,5,0,2,1,0,0,0");
    }
    const QString outgoing = dir.filePath(QStringLiteral("outgoing.tif"));
    if (!writeFaxPages(incoming.toStdString(), pages, &error) ||
        !writeLinePages(outgoing.toStdString(), lineReady, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    // One clock times the server's start and then the line's setup; the second figure is the total
    // minus serverReady.
    QElapsedTimer clock;
    clock.start();
    PrivateHylaFax server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.unavailableReason()));
        return 1;
    }
    const qint64 serverReady = clock.elapsed();
    EmulatedFaxLine line(server, QStringLiteral("+81.3.5555.0001"), QStringLiteral("BENCH"),
                         options.pace ? QStringList{QStringLiteral("--pace")} : QStringList{});
    if (!line.failure().isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(line.failure()));
        return 1;
    }
    std::printf("private server answering: %lld ms; line ready (faxgetty set the modem up): "
                "%lld ms%s\n",
                serverReady, clock.elapsed() - serverReady,
                options.pace ? "; page data paced at the session's bit rate" : "");

    // Runs the step up to times, stopping at the first failure with its run number; the figures
    // are printed only when every run succeeded.
    const auto repeat = [&](int times, const char* title, const char* what,
                            const std::function<bool(PhaseFigures*)>& once) {
        PhaseFigures phases;
        for (int run = 1; run <= times; ++run) {
            if (!once(&phases)) {
                std::fprintf(stderr, "%s %d failed\n", what, run);
                return false;
            }
        }
        std::printf("%s\n", title);
        phases.print();
        return true;
    };
    // The && means transmissions run only after every received call succeeded; any failure gives
    // exit status 1.
    const bool ok =
        repeat(options.calls, "2-page fine fax received (faxgetty):", "call",
               [&](PhaseFigures* phases) { return receiveOne(server, line, incoming, phases); }) &&
        repeat(options.sends, "2-page fine fax transmitted (faxq, faxsend):", "transmission",
               [&](PhaseFigures* phases) { return sendOne(server, line, outgoing, phases); });
    return ok ? 0 : 1;
}
