#include "GTestQtText.h"
#include "HylaFaxEngine.h"
#include "HylaFaxMonitorLink.h"
#include "KMB95_DDE.h"
#include "PrivateHylaFax.h"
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
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class HylaFaxLineEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = new PrivateHylaFax;
        if (server_->isRunning())
            line_ = new EmulatedFaxLine(*server_, kLineNumber, QStringLiteral("TOVALDE LINE 9"));
    }
    static void TearDownTestSuite() {
        delete line_;
        delete server_;
        line_ = nullptr;
        server_ = nullptr;
    }
    void SetUp() override {
        if (!server_->isRunning())
            GTEST_SKIP() << server_->unavailableReason().toStdString();
        ASSERT_EQ(line_->failure(), QString());
        ASSERT_TRUE(line_->waitUntilIdle());
    }

    HylaFaxSettings settings() const {
        HylaFaxSettings settings;
        settings.server = {QStringLiteral("localhost"), server_->port()};
        settings.user = QStringLiteral("tovalde");
        // faxgetty keeps its transfer log from users.
        settings.adminPassword = QString::fromLatin1(PrivateHylaFax::adminPassword);
        settings.spoolDirectory = server_->spool();
        settings.lockDirectory = server_->spool() + QStringLiteral("/locks"); // its UUCPLockDir
        settings.cacheDirectory = environment_.root() + QStringLiteral("/documents");
        return settings;
    }
    // The line's device, as the pager's port names it.
    static QString device() {
        return QStringLiteral("/dev/") + line_->deviceId().replace('_', '/');
    }

    static PrivateHylaFax* server_;
    static EmulatedFaxLine* line_;
    TestEnvironment environment_;
};

PrivateHylaFax* HylaFaxLineEngine::server_ = nullptr;
EmulatedFaxLine* HylaFaxLineEngine::line_ = nullptr;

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
    line_->order(QStringLiteral("call ") + document);
    ASSERT_TRUE(line_->waitForReport(QStringLiteral("call-delivered 2 pages"), 60000));
    ASSERT_TRUE(waitFor([&] { return notified.count() > 0 && engine.EntryCount() > before; }));

    ASSERT_EQ(engine.SelectEntry(before), 0);
    EXPECT_EQ(engine.EntryFlags() & 1, 1);
    EXPECT_EQ(engine.EntryResult(), 0);
    // Addressed to no subaddress: the line's number as faxgetty's transfer log records it.
    EXPECT_EQ(engine.EntryFaxId(), kLineNumber);
    EXPECT_EQ(contents(engine.EntryDocument()),
              contents(server_->spool() + QStringLiteral("/recvq/") + engine.EntryKey()));
    const QDateTime time =
        QDateTime::fromString(engine.EntryTime(), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
    EXPECT_LE(qAbs(time.secsTo(QDateTime::currentDateTime())), 120)
        << engine.EntryTime().toStdString();
}

TEST_F(HylaFaxLineEngine, ThePagerTakesTheLineFromFaxgettyAndGivesItBack) {
    const QString line = device();
    HylaFaxEngine engine(settings(), [line] { return line; });
    HylaFaxMonitorLink link(engine.line());
    const auto fast = [](int) { QThread::msleep(20); };
    ASSERT_EQ(engine.MonitorState(), 501);

    ASSERT_TRUE(KMB95_DDE::bMonitorGoIdle(engine, link, QStringLiteral("pager"), fast));
    EXPECT_EQ(engine.MonitorState(), 0);
    const QString lock = server_->spool() + QStringLiteral("/locks/LCK..") + line.section('/', -1);
    EXPECT_EQ(contents(lock).trimmed(), QByteArray::number(qint64(::getpid())));
    // faxgetty has let go: the modem answers the dialer alone.
    QSerialPort port(line);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();
    port.write("AT\r");
    QByteArray answer;
    EXPECT_TRUE(waitFor(
        [&] {
            port.waitForReadyRead(50);
            answer += port.readAll();
            return answer.contains("OK");
        },
        5000))
        << answer.toStdString();
    port.close();

    ASSERT_TRUE(KMB95_DDE::bMonitorGoActive(engine, link, QStringLiteral("pager"), fast));
    EXPECT_FALSE(QFile::exists(lock));
    // faxgetty takes its line back at its next look and is ready for calls again.
    EXPECT_TRUE(line_->waitUntilIdle(15000));
    EXPECT_EQ(engine.MonitorState(), 501);
}
