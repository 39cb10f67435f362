// Prints a fine fax through a private print service and reports how long until the PDF is done
// and the peak memory, beside the same document sent by tiff2pdf + lp in the same run: in a
// process of its own started for the print, and inside this running program. Then prints every
// fax of the test corpus and reports the size and aspect of its square on paper.
//
//   bench_print_fax            the whole run (needs root for the print service)
//   bench_print_fax --print FAX QUEUE
//                              one print in this process; prints its peak memory in kB
#include "FaxCorpus.h"
#include "KmbDocument.h"
#include "PrintedPdf.h"
#include "PrivateCups.h"
#include "QtPrinters.h"
#include "ReceivedFaxPrinter.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QString kQueue = QStringLiteral("BenchPdf");
// Rounds of the comparison, alternating; the medians are reported, so a busy machine skews
// both sides alike.
constexpr int kRounds = 5;

long peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

bool runQuietly(const QString& program, const QStringList& arguments, QString* output = nullptr) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool ok = process.waitForFinished(600000) &&
                    process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    const QString text = QString::fromUtf8(process.readAll());
    if (output)
        *output = text;
    if (!ok)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), qPrintable(text));
    return ok;
}

QString uniqueTitle(const char* prefix) {
    return QString::fromLatin1(prefix) + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// A copy of `fax` under a name no other job has: the name is the job's title.
QString underUniqueName(const QTemporaryDir& dir, const QString& fax, const char* prefix) {
    const QString copy = dir.filePath(uniqueTitle(prefix) + QStringLiteral(".tif"));
    return QFile::copy(fax, copy) ? copy : QString();
}

QString sampleFax(const QTemporaryDir& dir, int pages) {
    const QString path = dir.filePath(QStringLiteral("sample%1.tif").arg(pages));
    const QString kmbsuite =
        QCoreApplication::applicationDirPath() + QStringLiteral("/../../suite/kmbsuite");
    if (!runQuietly(kmbsuite, {QStringLiteral("sample-fax"), path, QStringLiteral("--pages"),
                               QString::number(pages), QStringLiteral("--fine")}))
        return {};
    return path;
}

// One print in a fresh process, so its peak memory is the print's own.
int printOnce(const QString& fax, const QString& queue) {
    QTemporaryDir work;
    KmbDocument document;
    QtPrinters printers;
    ReceivedFaxPrinter routine(document, printers,
                               work.filePath(QStringLiteral("KMBVIEWTEMP.BMP")));
    const long before = peakResidentKb();
    routine.INS_PrnOut(fax, queue);
    std::printf("%ld %ld\n", before, peakResidentKb());
    return 0;
}

struct Run {
    double submitSeconds = 0; // until the job is handed to the print service
    double pdfSeconds = 0;    // until the queue's PDF is complete
    long peakKb = 0;
    long baselineKb = 0;
    int pages = 0;
};

Run printInChild(const PrivateCups& cups, const QString& fax) {
    Run run;
    QElapsedTimer clock;
    clock.start();
    QString output;
    if (!runQuietly(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--print"), fax, kQueue}, &output))
        return run;
    run.submitSeconds = clock.nsecsElapsed() / 1e9;
    const QString pdf = cups.waitForPdf(QFileInfo(fax).completeBaseName(), 600000);
    run.pdfSeconds = clock.nsecsElapsed() / 1e9;
    const QStringList figures = output.trimmed().split('\n').last().split(' ');
    run.baselineKb = figures.value(0).toLong();
    run.peakKb = figures.value(1).toLong();
    run.pages = PrivateCups::pdfInfo(pdf).value(QStringLiteral("Pages")).toInt();
    QFile::remove(pdf);
    return run;
}

// The same print inside this program, already running with its printer support loaded, as a
// print in Tovalde is: no process start in the figure.
Run printInProcess(const PrivateCups& cups, const QString& fax) {
    Run run;
    QTemporaryDir work;
    KmbDocument document;
    QtPrinters printers;
    ReceivedFaxPrinter routine(document, printers,
                               work.filePath(QStringLiteral("KMBVIEWTEMP.BMP")));
    QElapsedTimer clock;
    clock.start();
    run.pages = routine.INS_PrnOut(fax, kQueue).pagesPrinted;
    run.submitSeconds = clock.nsecsElapsed() / 1e9;
    const QString pdf = cups.waitForPdf(QFileInfo(fax).completeBaseName(), 600000);
    run.pdfSeconds = clock.nsecsElapsed() / 1e9;
    QFile::remove(pdf);
    return run;
}

Run tiff2pdfAndLp(const PrivateCups& cups, const QTemporaryDir& dir, const QString& fax) {
    Run run;
    const QString title = uniqueTitle("lp");
    const QString pdfIn = dir.filePath(title + QStringLiteral(".pdf"));
    QElapsedTimer clock;
    clock.start();
    if (!runQuietly(QStringLiteral("tiff2pdf"), {QStringLiteral("-o"), pdfIn, fax}) ||
        !runQuietly(QStringLiteral("lp"),
                    {QStringLiteral("-d"), kQueue, QStringLiteral("-t"), title, pdfIn}))
        return run;
    run.submitSeconds = clock.nsecsElapsed() / 1e9;
    const QString pdf = cups.waitForPdf(title, 600000);
    run.pdfSeconds = clock.nsecsElapsed() / 1e9;
    run.pages = PrivateCups::pdfInfo(pdf).value(QStringLiteral("Pages")).toInt();
    QFile::remove(pdf);
    return run;
}

// The run with the median time to a finished PDF.
Run median(std::vector<Run> runs) {
    std::sort(runs.begin(), runs.end(),
              [](const Run& a, const Run& b) { return a.pdfSeconds < b.pdfSeconds; });
    return runs[runs.size() / 2];
}

void report(const char* what, const Run& run) {
    std::printf("%-30s %3d pages  submitted %6.2f s  PDF done %6.2f s  %6.1f pages/s", what,
                run.pages, run.submitSeconds, run.pdfSeconds,
                run.pdfSeconds > 0 ? run.pages / run.pdfSeconds : 0.0);
    if (run.peakKb > 0)
        std::printf("  peak %ld kB (%ld kB before printing)", run.peakKb, run.baselineKb);
    std::printf("\n");
}

void compareWithTiff2pdf(const PrivateCups& cups, const QTemporaryDir& dir) {
    const QString fax50 = sampleFax(dir, 50);
    const QString fax5 = sampleFax(dir, 5);
    if (fax50.isEmpty() || fax5.isEmpty())
        return;
    printInProcess(cups, underUniqueName(dir, fax5, "warm-")); // loads the printer support
    std::vector<Run> ours, theirs, running;
    for (int round = 0; round < kRounds; ++round) {
        ours.push_back(printInChild(cups, underUniqueName(dir, fax50, "bench50-")));
        theirs.push_back(tiff2pdfAndLp(cups, dir, fax50));
        running.push_back(printInProcess(cups, underUniqueName(dir, fax50, "running50-")));
    }
    const Run ours50 = median(ours), theirs50 = median(theirs), running50 = median(running);
    const Run ours5 = printInChild(cups, underUniqueName(dir, fax5, "bench5-"));
    std::printf("Printing a fine fax to a PDF queue of a private print service (median of %d)\n",
                kRounds);
    report("INS_PrnOut, 50 pages", ours50);
    report("tiff2pdf + lp, 50 pages", theirs50);
    report("INS_PrnOut, 5 pages", ours5);
    report("INS_PrnOut in a running program", running50);
    std::printf("INS_PrnOut / (tiff2pdf + lp), time to the finished PDF: %.2fx, in a running "
                "program %.2fx\n",
                ours50.pdfSeconds / theirs50.pdfSeconds,
                running50.pdfSeconds / theirs50.pdfSeconds);
}

// Prints one fax of the corpus per resolution and measures its 40 mm square on paper.
void reportAspects(const PrivateCups& cups, const QTemporaryDir& dir) {
    const FaxCorpus corpus(dir.path());
    if (!corpus.failure().isEmpty()) {
        std::fprintf(stderr, "corpus: %s\n", qPrintable(corpus.failure()));
        return;
    }
    KmbDocument document;
    QtPrinters printers;
    ReceivedFaxPrinter routine(document, printers, dir.filePath(QStringLiteral("KMBVIEWTEMP.BMP")));
    std::printf("\nThe 40 mm square on paper, per resolution of the corpus\n");
    std::printf("%-58s %9s %9s %8s\n", "fax", "width mm", "height mm", "aspect");
    for (const CorpusFax& fax : corpus.faxes()) {
        const QString copy = underUniqueName(dir, fax.path, "aspect-");
        routine.INS_PrnOut(copy, kQueue);
        const QString pdf = cups.waitForPdf(QFileInfo(copy).completeBaseName(), 600000);
        const QList<PrintedPicture> pictures = picturesIn(pdf);
        if (pictures.isEmpty()) {
            std::printf("%-58s not printed\n", qPrintable(fax.name));
            continue;
        }
        const QSizeF square = FaxCorpus::printedSquare(fax, pdf, pictures.first(), dir.path());
        std::printf("%-58s %9.2f %9.2f %+7.2f%%\n", qPrintable(fax.name), square.width(),
                    square.height(), (square.height() / square.width() - 1) * 100);
        QFile::remove(pdf);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() == 4 && arguments[1] == QStringLiteral("--print"))
        return printOnce(arguments[2], arguments[3]);

    PrivateCups cups;
    if (!cups.isRunning()) {
        std::fprintf(stderr, "no private print service: %s\n",
                     qPrintable(cups.unavailableReason()));
        return 1;
    }
    QString error;
    if (!cups.addPdfQueue(kQueue, &error)) {
        std::fprintf(stderr, "queue: %s\n", qPrintable(error));
        return 1;
    }
    QTemporaryDir dir;
    compareWithTiff2pdf(cups, dir);
    reportAspects(cups, dir);
    return 0;
}
