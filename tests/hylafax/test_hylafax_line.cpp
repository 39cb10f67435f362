#include "GTestQtText.h"
#include "HylaFaxEngine.h"
#include "HylaFaxMonitorLink.h"
#include "HylaFaxSuite.h"
#include "KMB95_DDE.h"
#include "PrivateServerEngine.h"
#include "SampleFaxPages.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

// The engine beside HylaFAX's own faxgetty on an emulated fax line (only the telephone line is
// simulated): what the real receiver files and announces becomes a reception, and the pager
// takes the real line from it and gives it back.

namespace {

const QString kLineNumber = QStringLiteral("+81.3.5555.0009");

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 20000) {
    return waitWhileEventsRun(condition, timeoutMs);
}

class HylaFaxLineEngine : public HylaFaxSuite {
protected:
    static void SetUpTestSuite() {
        HylaFaxSuite::SetUpTestSuite();
        startLine(kLineNumber, QStringLiteral("TOVALDE LINE 9"));
    }
    QByteArray contents(const QString& path) const { return environment_.readFile(path); }

    HylaFaxSettings settings() const {
        // The lock folder is the server's UUCPLockDir: the pager takes faxgetty's line.
        return privateServerSettings(*server, server->spool() + QStringLiteral("/locks"),
                                     environment_.root() + QStringLiteral("/documents"));
    }
    static EmulatedFaxLine& line() { return *lines.front(); }

    TestEnvironment environment_;
};

} // namespace

TEST_F(HylaFaxLineEngine, WhatFaxgettyFilesIsAReceptionAtItsEvent) {
    HylaFaxEngine engine(settings());
    engine.setListingInterval(60000); // only the real-time event can be quick
    ASSERT_EQ(engine.StartMonitor(5), -3);
    ASSERT_TRUE(waitFor([&] { return engine.watchingEvents(); }));
    const int before = engine.EntryCount();
    QSignalSpy notified(&engine, &FaxEngine::EngineNotify);

    const QString document = environment_.root() + QStringLiteral("/call.tif");
    std::string error;
    ASSERT_TRUE(writeFaxPages(document.toStdString(), sampleFaxPages(2, 1100, true), &error))
        << error;
    line().order(QStringLiteral("call ") + document);
    ASSERT_TRUE(line().waitForReport(QStringLiteral("call-delivered 2 pages"), 60000));
    ASSERT_TRUE(waitFor([&] { return notified.count() > 0 && engine.EntryCount() > before; }));

    ASSERT_EQ(engine.SelectEntry(before), 0);
    EXPECT_EQ(engine.EntryFlags() & 1, 1);
    EXPECT_EQ(engine.EntryResult(), 0);
    // Addressed to no subaddress: the line's number as faxgetty's transfer log records it.
    EXPECT_EQ(engine.EntryFaxId(), kLineNumber);
    EXPECT_EQ(contents(engine.EntryDocument()),
              contents(server->spool() + QStringLiteral("/recvq/") + engine.EntryKey()));
    const QDateTime time =
        QDateTime::fromString(engine.EntryTime(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    EXPECT_LE(qAbs(time.secsTo(QDateTime::currentDateTime())), 120)
        << engine.EntryTime().toStdString();
}

TEST_F(HylaFaxLineEngine, ThePagerTakesTheLineFromFaxgettyAndGivesItBack) {
    const QString port = line().device();
    HylaFaxEngine engine(settings(), [port] { return port; });
    HylaFaxMonitorLink link(engine.line());
    const auto fast = [](int) { QThread::msleep(20); };
    ASSERT_EQ(engine.MonitorState(), 501);

    ASSERT_TRUE(KMB95_DDE::bMonitorGoIdle(engine, link, QStringLiteral("pager"), fast));
    EXPECT_EQ(engine.MonitorState(), 0);
    const QString lock = server->spool() + QStringLiteral("/locks/LCK..") + port.section('/', -1);
    EXPECT_EQ(contents(lock).trimmed(), QByteArray::number(qint64(::getpid())));
    // faxgetty has let go: the modem answers the dialer alone.
    QSerialPort dialer(port);
    ASSERT_TRUE(dialer.open(QIODevice::ReadWrite)) << dialer.errorString().toStdString();
    dialer.write("AT\r");
    QByteArray answer;
    EXPECT_TRUE(waitFor(
        [&] {
            dialer.waitForReadyRead(50);
            answer += dialer.readAll();
            return answer.contains("OK");
        },
        5000))
        << answer.toStdString();
    dialer.close();

    ASSERT_TRUE(KMB95_DDE::bMonitorGoActive(engine, link, QStringLiteral("pager"), fast));
    EXPECT_FALSE(QFile::exists(lock));
    // faxgetty takes its line back at its next look and is ready for calls again.
    EXPECT_TRUE(line().waitUntilIdle(15000));
    EXPECT_EQ(engine.MonitorState(), 501);
}
