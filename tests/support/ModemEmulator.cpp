/*
 * Runs the modem emulator as a child process on the Wine prefix's COM link, with a transcript file
 * of what the modem receives beside it. The constructor blocks until the emulator reports ready,
 * and the transcript methods read that file back.
 */
#include "ModemEmulator.h"

#include "TestEnvironment.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

ModemEmulator::ModemEmulator(const QString& winePrefix, int port, const QStringList& script,
                             const QString& program)
    : link_(QStringLiteral("%1/dosdevices/com%2").arg(winePrefix).arg(port)),
      transcriptPath_(QStringLiteral("%1/modem-com%2.txt").arg(winePrefix).arg(port)) {
    QStringList arguments{"--link", link_, "--transcript", transcriptPath_};
    arguments += script;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(program, arguments);
    // Each wait allows 5 seconds of silence. Output lines that do not start with "ready" are
    // skipped. If output stops or the process ends, ready_ stays false.
    while (!ready_ && process_.waitForReadyRead(5000))
        ready_ = process_.readLine().startsWith("ready");
}

QString ModemEmulator::builtModemEmulator() {
    return builtProgram(QStringLiteral("tools/modem_emulator/modem_emulator"));
}

ModemEmulator::~ModemEmulator() {
    // Asks the emulator to stop, and kills it if it has not ended after 5 seconds.
    process_.terminate();
    if (!process_.waitForFinished(5000))
        process_.kill();
}

QStringList ModemEmulator::transcript() const {
    QFile file(transcriptPath_);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QStringList ModemEmulator::transcriptOnceItHas(int lines) const {
    const QDeadlineTimer deadline(5000);
    QStringList seen = transcript();
    while (seen.size() < lines && !deadline.hasExpired()) {
        // Polls the file every 5 ms until the count is reached or 5 seconds pass.
        QThread::msleep(5);
        seen = transcript();
    }
    return seen;
}
