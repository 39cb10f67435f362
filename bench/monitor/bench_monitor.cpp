// Figures of the forwarding monitor:
//   1. start-up time from process start to the first shown main window, median of 10, beside
//      the same figure for a minimal Qt window measured in the same run;
//   2. time from starting `kmbsuite receive` to INS_Transmit being called, median of 20, with
//      the real engine and monitor (the command's own start-up included).
// Runs in a private temporary prefix; needs the built kmbsuite and kmbmon (suite/ of the build).

#include "BenchWorld.h"
#include "Clock.h"
#include "JapaneseFonts.h"
#include "KmbRxTrans.h"
#include "KorimbaEngine.h"
#include "LocalMonitorLink.h"
#include "MessageBox.h"
#include "SettingsStore.h"
#include "VbValue.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each run starts two child processes, one per mode, so the start-up figures come from 20
// processes in all.
constexpr int kStartupRuns = 10;
constexpr int kReceptions = 20;

// Takes the vector by value, so sorting leaves the caller's data alone. An even count averages the
// middle two: {4,1,3,2} sorts to {1,2,3,4} and gives (2+3)/2 = 2.5. Callers pass a non-empty
// vector.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

using BenchWorld::buildDir;
using BenchWorld::kmbsuite;

// Child modes: show a window and say so on the first pass of the event loop.
int showAndReport(QWidget& window) {
    window.show();
    // A zero-delay timer fires only once the event loop runs after show(). The flush pushes
    // "shown" through the pipe at once for timeStartup to read, and quitting lets the child exit
    // so the parent's wait ends.
    QTimer::singleShot(0, [] {
        std::printf("shown\n");
        std::fflush(stdout);
        QCoreApplication::quit();
    });
    return QApplication::exec();
}

int childMinimal(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(524, 300);
    return showAndReport(window);
}

int childTovalde(int argc, char** argv) {
    QApplication app(argc, argv);
    // Builds the same engine, link, clock and window as measureReceptions, plus font substitutions
    // and Form_Load, so their cost is inside the Tovalde figure.
    JapaneseFonts::installSubstitutions();
    KorimbaEngine engine;
    LocalMonitorLink link(engine.layout().monitorServerName());
    SystemClock clock;
    KmbRxTrans window(engine, link, clock);
    window.Form_Load();
    return showAndReport(window);
}

// Milliseconds from starting `mode` in a child process until it reports its shown window.
double timeStartup(const char* mode) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child is this same executable with no arguments; this variable alone makes main take a
    // child branch.
    env.insert(QStringLiteral("BENCH_MONITOR_CHILD"), QString::fromLatin1(mode));
    child.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), {});
    // If no output arrives for 30 s, the loop ends and the time elapsed so far is returned all the
    // same.
    while (child.waitForReadyRead(30000)) {
        if (child.readAllStandardOutput().contains("shown"))
            break;
    }
    // Read before waiting for the child to finish, so its shutdown is not counted.
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(30000);
    return ms;
}

// The main window whose hand-over to forwarding is timed.
class TimedWindow : public KmbRxTrans {
public:
    using KmbRxTrans::KmbRxTrans;
    // Only the first call per reception starts the timer. measureReceptions invalidates it before
    // each reception, so later calls keep the first moment.
    void INS_Transmit(int index) override {
        if (!transmitted.isValid())
            transmitted.start();
        KmbRxTrans::INS_Transmit(index);
    }
    QElapsedTimer transmitted;
};

void measureReceptions(const QString& sample) {
    // Saved to the store before the engine and window below are built and loaded.
    for (const auto& [key, value] : {std::pair{"AllTrans", "1"},
                                     {"AllTransPort", "FAX"},
                                     {"AllTransAdr", "0311112222"},
                                     {"FaxManClose", "True"},
                                     {"AutoRun", "False"}})
        SettingsStore::saveSetting(QStringLiteral("KmbRxTrans"), QStringLiteral("Setting"),
                                   QString::fromLatin1(key), QString::fromLatin1(value));
    KorimbaEngine engine;
    LocalMonitorLink link(engine.layout().monitorServerName());
    SystemClock clock;
    TimedWindow window(engine, link, clock);
    window.Form_Load();
    window.INS_StartWaiting();
    // An inactive TimerIDLE is taken to mean waiting never started, and then no reception is run.
    if (!window.TimerIDLE->isActive()) {
        std::printf("waiting could not start; reception figures skipped\n");
        return;
    }
    std::vector<double> fromStart;
    // Starts two seconds ahead and adds one second per reception, so each of the 20 receptions
    // gets its own time stamp.
    const QDateTime base = QDateTime::currentDateTime().addSecs(2);
    for (int i = 0; i < kReceptions; ++i) {
        const QString time = VbValue::formatDateTime(base.addSecs(i));
        window.transmitted.invalidate();
        QProcess receive;
        QElapsedTimer started;
        started.start();
        receive.start(buildDir() + QStringLiteral("/suite/kmbsuite"),
                      {QStringLiteral("receive"), QStringLiteral("--fax-id"), QStringLiteral("101"),
                       QStringLiteral("--time"), time, sample});
        QElapsedTimer limit;
        limit.start();
        // The window reacts only while events are processed, so this pumps them in 1 ms slices
        // until the hand-over or 10 s.
        while (!window.transmitted.isValid() && limit.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        receive.waitForFinished(30000);
        if (!window.transmitted.isValid()) {
            std::printf("reception %d was not handed over within 10 s\n", i + 1);
            continue;
        }
        // Elapsed since start minus elapsed since the hand-over is the start-to-transmit time. For
        // example, if started shows 850 ms and transmitted shows 40 ms, the figure is 810 ms. Both
        // are read after waitForFinished, so that wait does not enlarge it.
        const double total =
            static_cast<double>(started.nsecsElapsed() - window.transmitted.nsecsElapsed()) / 1e6;
        fromStart.push_back(total);
    }
    window.close();
    if (fromStart.empty())
        return;
    std::printf("kmbsuite receive -> INS_Transmit: median %.1f ms (min %.1f, max %.1f, "
                "n=%zu)\n",
                median(fromStart), *std::min_element(fromStart.begin(), fromStart.end()),
                *std::max_element(fromStart.begin(), fromStart.end()), fromStart.size());
}

} // namespace

int main(int argc, char** argv) {
    // Set before any child starts, so children read it from the system environment and inherit it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Child modes return before the parent's QApplication and private world are set up.
    const QByteArray child = qgetenv("BENCH_MONITOR_CHILD");
    if (child == "minimal")
        return childMinimal(argc, argv);
    if (child == "tovalde")
        return childTovalde(argc, argv);

    QApplication app(argc, argv);
    QTemporaryDir dir;
    // The temporary directory lives until main returns, so the private world outlasts both
    // measurements.
    BenchWorld::usePrivateWorld(dir);
    const QString sample = dir.filePath(QStringLiteral("sample.tif"));
    if (!kmbsuite({QStringLiteral("init")}) || !kmbsuite({QStringLiteral("sample-fax"), sample})) {
        std::fprintf(stderr, "kmbsuite is not built beside this bench\n");
        return 1;
    }

    std::vector<double> minimal;
    std::vector<double> tovalde;
    // Alternates the two modes within each run, so changing machine load falls on both alike.
    for (int run = 0; run < kStartupRuns; ++run) {
        minimal.push_back(timeStartup("minimal"));
        tovalde.push_back(timeStartup("tovalde"));
    }
    std::printf("start-up to first shown window, median of %d: Tovalde %.1f ms, minimal Qt "
                "window %.1f ms\n",
                kStartupRuns, median(tovalde), median(minimal));
    measureReceptions(sample);
    return 0;
}
