/*
 * Starts Xvfb and openbox as child processes and runs X command-line tools against that display.
 * start() must succeed first: it reads the display number from Xvfb into name_, and every tool
 * process, the window manager included, gets it through toolEnvironment(). The waiting helpers
 * pass predicates built on run() to waitUntil, and the destructor ends the window manager before
 * the server it is connected to.
 */
#include "PrivateDisplay.h"

#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QStandardPaths>

#include <signal.h>
#include <sys/prctl.h>

// The modifier runs in each child between fork and exec, so it applies to Xvfb and openbox but not
// to the tools started by run().
PrivateDisplay::PrivateDisplay() {
    // A test program that dies (a crash, ctest's timeout) never reaches the destructor: the
    // servers end with it instead of holding a display for good.
    for (QProcess* process : {&server_, &windowManager_})
        process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// The window manager is ended before the X server it is connected to.
PrivateDisplay::~PrivateDisplay() {
    end(windowManager_);
    end(server_);
}

// A process gets five seconds after SIGTERM, then SIGKILL and another five; a process never
// started is left alone.
void PrivateDisplay::end(QProcess& process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// Copies the test's environment and overrides only DISPLAY, so tools keep PATH and the other
// settings; before start() sets name_, DISPLAY is empty.
QProcessEnvironment PrivateDisplay::toolEnvironment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), name_);
    return environment;
}

bool PrivateDisplay::start() {
    // All five programs are looked up on PATH first, so a missing one gives a clear reason instead
    // of a failed start.
    for (const char* program : {"Xvfb", "openbox", "xdotool", "xprop", "import"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            whyNot_ = QStringLiteral("%1 is not installed").arg(QLatin1String(program));
            return false;
        }
    }
    // Xvfb picks a free display itself and writes its number to the descriptor given.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                   QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                   QStringLiteral("tcp")});
    // Xvfb writes the chosen number and a newline to descriptor 1, its standard output. Reading
    // stops at the newline, when Xvfb exits, or after 15 s in all. For the output "99\n" the name
    // becomes ":99".
    QByteArray number;
    const QDeadlineTimer deadline(15000);
    while (!number.contains('\n') && server_.state() != QProcess::NotRunning &&
           !deadline.hasExpired()) {
        server_.waitForReadyRead(int(deadline.remainingTime()));
        number += server_.readAllStandardOutput();
    }
    if (!number.contains('\n')) {
        whyNot_ = QStringLiteral("Xvfb did not start: %1")
                      .arg(QString::fromLocal8Bit(server_.readAllStandardError()));
        return false;
    }
    // trimmed() drops the newline and any blanks before the colon is prepended.
    name_ = QLatin1Char(':') + QString::fromLatin1(number.trimmed());

    // openbox gets DISPLAY through its environment. Readiness is judged by the root window's
    // _NET_SUPPORTING_WM_CHECK property, which xprop prints as a window id once a window manager
    // has set it. It is polled for up to 15 s, with 2 s allowed for each xprop run.
    windowManager_.setProcessEnvironment(toolEnvironment());
    windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!waitUntil(
            [&] {
                return run(QStringLiteral("xprop"),
                           {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")},
                           2000)
                    .contains(QStringLiteral("window id"));
            },
            15000)) {
        whyNot_ = QStringLiteral("openbox did not come up on %1").arg(name_);
        return false;
    }
    return true;
}

// A tool that overruns its time is killed and reaped for up to 2 s. Like a crash or a nonzero
// exit, that yields a null QString. Only standard output is returned.
QString PrivateDisplay::run(const QString& program, const QStringList& arguments, int timeoutMs) {
    QProcess tool;
    tool.setProcessEnvironment(toolEnvironment());
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished(2000);
        return QString();
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return QString();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

// xdotool lists matching window ids one per line. The first line is parsed as an unsigned number,
// so empty or unparsable output gives 0 and the search repeats every 100 ms; 0 is returned when
// the time runs out.
qulonglong PrivateDisplay::waitForWindow(const QString& titlePattern, int timeoutMs) {
    qulonglong window = 0;
    waitUntil(
        [&] {
            const QString found = run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--name"), titlePattern});
            window = found.section(QLatin1Char('\n'), 0, 0).trimmed().toULongLong();
            return window != 0;
        },
        timeoutMs, 100);
    return window;
}

// run() turns a failed xdotool run into a null text, which trims to empty, so a failed search
// counts as no window just as an empty result does.
bool PrivateDisplay::waitForNoWindow(const QString& titlePattern, int timeoutMs) {
    return waitUntil(
        [&] {
            return run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), titlePattern})
                .trimmed()
                .isEmpty();
        },
        timeoutMs, 100);
}

// Parses the KEY=value lines of the --shell output and ignores other keys; a failed run leaves a
// null rectangle. moveLeft/moveTop and setWidth/setHeight each keep the other fields, so the key
// order does not matter: X=10, Y=20, WIDTH=300, HEIGHT=200 gives QRect(10, 20, 300, 200).
QRect PrivateDisplay::geometry(qulonglong window) {
    QRect rect;
    const QString shell =
        run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"),
                                        QStringLiteral("--shell"), QString::number(window)});
    for (const QString& line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString key = line.section(QLatin1Char('='), 0, 0);
        const int value = line.section(QLatin1Char('='), 1).toInt();
        if (key == QLatin1String("X"))
            rect.moveLeft(value);
        else if (key == QLatin1String("Y"))
            rect.moveTop(value);
        else if (key == QLatin1String("WIDTH"))
            rect.setWidth(value);
        else if (key == QLatin1String("HEIGHT"))
            rect.setHeight(value);
    }
    return rect;
}

// The keys follow the fixed options as further arguments and are pressed 50 ms apart. Failure is
// not reported.
void PrivateDisplay::keys(const QStringList& keys) {
    run(QStringLiteral("xdotool"),
        QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys);
}

// The image is loaded back from the file after import runs, so a capture that failed gives a null
// QImage, or whatever the file held before.
QImage PrivateDisplay::screenshot(const QString& file) {
    run(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    return QImage(file);
}
