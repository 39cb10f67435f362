#include "GTestQtText.h"
#include "HfaxdClient.h"
#include "HylaFaxEngine.h"
#include "HylaFaxMonitorLink.h"
#include "HylaFaxSuite.h"
#include "JobDocument.h"
#include "PrivateServerEngine.h"
#include "ServerJob.h"
#include "TestEnvironment.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// The engine against a real fax server of the test's own: receptions placed in its received
// queue as the receiver records them, jobs in its send queue, its real-time events.

namespace {

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 10000) {
    return waitWhileEventsRun(condition, timeoutMs);
}

// A reader of one of the spool's named pipes, as a receiver (faxgetty) holds its own open.
class PipeReader {
public:
    explicit PipeReader(const QString& path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK)) {}
    ~PipeReader() { close(); }
    bool isOpen() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    QByteArray read() {
        QByteArray all;
        char buffer[512];
        for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;)
            all.append(buffer, n);
        return all;
    }

private:
    int fd_;
};

class HylaFaxEngineTest : public HylaFaxSuite {
protected:
    void SetUp() override {
        HylaFaxSuite::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(PrivateHylaFax::writeSampleFax(fax, 2));
    }
    QByteArray contents(const QString& path) const { return env.readFile(path); }

    HylaFaxSettings settings(bool administrator = true) const {
        HylaFaxSettings settings = privateServerSettings(
            *server, locks.path(), env.root() + QStringLiteral("/cache/documents"));
        if (!administrator)
            settings.adminPassword.clear();
        settings.timeoutMs = 3000;
        return settings;
    }

    QString place(PrivateHylaFax::Reception reception) {
        return server->placeReception(fax, reception);
    }

    TestEnvironment env;
    QTemporaryDir locks;
    QString fax = env.root() + QStringLiteral("/sample.tif");
};

QDateTime at(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy/MM/dd HH:mm:ss"));
}

} // namespace

TEST_F(HylaFaxEngineTest, ReceptionsReadAsTheReceiverRecordedThem) {
    struct Case {
        const char* subaddress;
        const char* localNumber;
        const char* modem;
        const char* reason;
        const char* time;
        const char* faxId;       // with the administrator password
        const char* faxIdAsUser; // without: faxgetty keeps its transfer log from users
        int result;              // with the administrator password; 0 without
    };
    const Case cases[] = {
        {"201", "+81.3.1111.2222", "ttyS0", "", "2026/03/02 10:11:12", "201", "201", 0},
        {"", "+81.3.1111.2222", "ttyS0", "", "2026/03/02 10:11:59", "+81.3.1111.2222", "", 0},
        {"", "", "ttyS1", "", "2026/03/02 23:59:01", "ttyS1", "", 0},
        {"", "+81.3.1111.3333", "ttyS2", "RSPREC error/got DCN", "2026/03/03 00:00:00",
         "+81.3.1111.3333", "", 1},
    };
    // Half are in the queue before the engine starts, half arrive while it runs.
    QStringList names;
    auto placeCase = [&](const Case& c) {
        PrivateHylaFax::Reception reception;
        reception.subaddress = QString::fromLatin1(c.subaddress);
        reception.localNumber = QString::fromLatin1(c.localNumber);
        reception.modem = QString::fromLatin1(c.modem);
        reception.reason = QString::fromLatin1(c.reason);
        reception.time = at(c.time);
        names.append(place(reception));
        ASSERT_FALSE(names.last().isEmpty());
    };
    placeCase(cases[0]);
    placeCase(cases[1]);
    HylaFaxEngine administrator(settings(true));
    HylaFaxEngine user(settings(false));
    placeCase(cases[2]);
    placeCase(cases[3]);

    for (HylaFaxEngine* engine : {&administrator, &user}) {
        const bool admin = engine == &administrator;
        SCOPED_TRACE(admin ? "administrator" : "user");
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(names[i].toStdString());
            int index = -1;
            // The receiver's record may take a moment; the engine waits for it.
            ASSERT_TRUE(
                waitFor([&] { return (index = indexOfReception(*engine, names[i])) >= 0; }));
            ASSERT_EQ(engine->SelectEntry(index), 0);
            EXPECT_EQ(engine->EntryFlags() & 1, 1);
            EXPECT_EQ(engine->EntryResult(), admin ? cases[i].result : 0);
            EXPECT_EQ(engine->EntryTime(), QString::fromLatin1(cases[i].time));
            EXPECT_EQ(engine->EntryFaxId(),
                      QString::fromLatin1(admin ? cases[i].faxId : cases[i].faxIdAsUser));
            const QString document = engine->EntryDocument();
            EXPECT_TRUE(document.startsWith(settings().cacheDirectory)) << document.toStdString();
            EXPECT_EQ(contents(document),
                      contents(server->spool() + QStringLiteral("/recvq/") + names[i]));
        }
    }
    // Receptions keep the order the server finished them in.
    EXPECT_LT(indexOfReception(administrator, names[0]), indexOfReception(administrator, names[3]));
}

// Debian's faxgetty keeps its transfer log in log/; the manual puts it in etc/. Either serves.
TEST_F(HylaFaxEngineTest, TheTransferLogIsFoundWhereTheManualPutsIt) {
    PrivateHylaFax::Reception reception;
    reception.localNumber = QStringLiteral("+81.3.1111.8888");
    const QString name = place(reception);
    const QString debianLog = server->spool() + QStringLiteral("/log/xferfaxlog");
    const QString manualLog = server->spool() + QStringLiteral("/etc/xferfaxlog");
    ASSERT_TRUE(QFile::rename(debianLog, manualLog));
    HylaFaxEngine engine(settings(true));
    ASSERT_EQ(engine.SelectEntry(indexOfReception(engine, name)), 0);
    EXPECT_EQ(engine.EntryFaxId(), QStringLiteral("+81.3.1111.8888"));
    ASSERT_TRUE(QFile::rename(manualLog, debianLog));
}

TEST_F(HylaFaxEngineTest, FaxesStillComingInAreNotReceptionsYet) {
    HylaFaxEngine engine(settings());
    const int before = engine.EntryCount();
    PrivateHylaFax::Reception reception;
    reception.announce = false;
    const QString name = place(reception);
    const QByteArray path = QFile::encodeName(server->spool() + QStringLiteral("/recvq/") + name);
    // The receiver holds the file locked while it writes it.
    const int fd = ::open(path.constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(engine.EntryCount(), before);
    // Its last page written, the receiver lets go of the file.
    const timespec written[2] = {{QDateTime::currentSecsSinceEpoch() + 2, 0},
                                 {QDateTime::currentSecsSinceEpoch() + 2, 0}};
    ::futimens(fd, written);
    ::close(fd);
    EXPECT_TRUE(waitFor([&] { return indexOfReception(engine, name) >= 0; }));
}

TEST_F(HylaFaxEngineTest, ARefusedDocumentIsAskedForAgain) {
    PrivateHylaFax::Reception reception;
    reception.subaddress = QStringLiteral("301");
    const QString name = place(reception);
    // The newest in the queue by far.
    const QByteArray path = QFile::encodeName(server->spool() + QStringLiteral("/recvq/") + name);
    const timespec later[2] = {{QDateTime::currentSecsSinceEpoch() + 60, 0},
                               {QDateTime::currentSecsSinceEpoch() + 60, 0}};
    ::utimensat(AT_FDCWD, path.constData(), later, 0);
    HylaFaxEngine engine(settings(false));
    const int index = engine.EntryCount() - 1;
    // The receiver's default mode: only the fax user reads it.
    ::chmod(path.constData(), 0600);
    ASSERT_EQ(engine.SelectEntry(index), 0);
    ASSERT_EQ(engine.EntryKey(), name);
    EXPECT_EQ(engine.EntryFaxId(), QStringLiteral("301"));
    try {
        engine.EntryDocument();
        ADD_FAILURE() << "the document was not refused";
    } catch (const SuiteError& e) {
        EXPECT_TRUE(e.isPermanent());
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("RecvFileMode を 0644 に")))
            << e.what();
    }
    ::chmod(path.constData(), 0644);
    EXPECT_EQ(contents(engine.EntryDocument()), contents(QFile::decodeName(path)));
}

TEST_F(HylaFaxEngineTest, TheServersEventsBringReceptionsAtOnce) {
    HylaFaxEngine engine(settings());
    engine.setListingInterval(60000); // only the events can be quick
    ASSERT_EQ(engine.StartMonitor(5), -3);
    ASSERT_TRUE(waitFor([&] { return engine.watchingEvents(); }));
    QSignalSpy notified(&engine, &FaxEngine::EngineNotify);
    PrivateHylaFax::Reception reception;
    reception.subaddress = QStringLiteral("401");
    const QString name = place(reception);
    ASSERT_TRUE(waitFor([&] { return notified.count() > 0; }, 5000));
    EXPECT_GE(indexOfReception(engine, name), 0);

    // A fax put into the queue by hand raises no event: the listing finds it.
    engine.setListingInterval(100);
    notified.clear();
    reception.announce = false;
    const QString byHand = place(reception);
    ASSERT_TRUE(waitFor([&] { return notified.count() > 0; }, 5000));
    EXPECT_GE(indexOfReception(engine, byHand), 0);
}

TEST_F(HylaFaxEngineTest, SendingMakesAJobOfTheReceivedFax) {
    HylaFaxEngine engine(settings());
    PrivateHylaFax::Reception reception;
    reception.subaddress = QStringLiteral("501");
    const QString name = place(reception);
    int index = -1;
    ASSERT_TRUE(waitFor([&] { return (index = indexOfReception(engine, name)) >= 0; }));
    ASSERT_EQ(engine.SelectEntry(index), 0);
    const QString document = engine.EntryDocument();

    struct Case {
        const char* route;
        const char* number;
    };
    for (const Case& c : {Case{"", "0312340001"}, Case{"ローカルモデム", "0312340002"},
                          Case{"ＮＰサーバー", "0312340003"}}) {
        SCOPED_TRACE(c.route);
        engine.SetRoute(QString::fromUtf8(c.route));
        EXPECT_EQ(engine.SendDocument(QStringLiteral("転送:501"), document,
                                      QString::fromLatin1(c.number), QString()),
                  0);
        std::vector<PrivateHylaFax::Job> matching;
        for (const PrivateHylaFax::Job& job : server->jobs()) {
            if (job.number == QLatin1String(c.number))
                matching.push_back(job);
        }
        ASSERT_EQ(matching.size(), 1u)
            << server->client(QStringLiteral("faxstat"), {QStringLiteral("-s")}).toStdString();
        EXPECT_EQ(matching[0].tag, QStringLiteral("転送:501"));
        EXPECT_EQ(matching[0].owner, QStringLiteral("tovalde"));
        // The received fax made ready for the server's sender; its pages, one-dimensional,
        // are to go out so.
        EXPECT_EQ(contents(matching[0].document), JobDocument::prepare(document).bytes);
        EXPECT_EQ(server->jobField(matching[0].id, QStringLiteral("desireddf")),
                  QStringLiteral("0"));
    }

    // What can go nowhere is refused for good and leaves no job behind: an address over a modem
    // route, mail while no mail server and no standard internet-fax address are set, a profile
    // the suite does not have.
    const size_t jobs = server->jobs().size();
    for (const Case& c :
         {Case{"インターネット", "soumu@example.jp"}, Case{"大阪支店", "0612345678"},
          Case{"soumu@example.jp", ""}, Case{"ローカルモデム", ""}, Case{"", "soumu@example.jp"}}) {
        SCOPED_TRACE(c.route);
        engine.SetRoute(QString::fromUtf8(c.route));
        try {
            engine.SendDocument(QStringLiteral("転送:501"), document, QString::fromUtf8(c.number),
                                QString());
            ADD_FAILURE() << "sent";
        } catch (const SuiteError& e) {
            EXPECT_TRUE(e.isPermanent()) << e.what();
        }
    }
    EXPECT_EQ(server->jobs().size(), jobs);
}

// hfaxd reads a job's queue file back before each command whenever the file looks newer than
// its own note of it, which happens to a file written at a second's turn. The job must survive
// that whatever the moment: the file is dated ahead here, as such a write leaves it.
TEST_F(HylaFaxEngineTest, AJobSurvivesItsQueueFileBeingReadBack) {
    HfaxdClient client(settings(false));
    client.open();
    struct Case {
        const char* name;
        int secondsAhead; // the queue file's date against now once the job exists; 0: untouched
    };
    for (const Case& c :
         {Case{"untouched", 0}, Case{"a second ahead", 1}, Case{"an hour ahead", 3600}}) {
        SCOPED_TRACE(c.name);
        ServerJob job;
        job.dialString = QStringLiteral("03123409%1").arg(c.secondsAhead, 2, 10, QLatin1Char('0'));
        job.document = client.storeTemporary(contents(fax));
        job.tag = QString::fromLatin1(c.name);
        job.fromUser = QStringLiteral("tovalde");
        int id = -1;
        ASSERT_NO_THROW(id = submitJob(client, job, [&](int created) {
                            if (c.secondsAhead == 0)
                                return;
                            const QByteArray qfile = QFile::encodeName(
                                server->spool() + QStringLiteral("/sendq/q%1").arg(created));
                            const timespec ahead{::time(nullptr) + c.secondsAhead, 0};
                            const timespec times[2] = {ahead, ahead};
                            ASSERT_EQ(::utimensat(AT_FDCWD, qfile.constData(), times, 0), 0)
                                << qfile.constData();
                        }));
        bool found = false;
        for (const PrivateHylaFax::Job& queued : server->jobs()) {
            if (queued.id != QString::number(id))
                continue;
            found = true;
            EXPECT_EQ(queued.number, job.dialString);
            EXPECT_EQ(queued.tag, job.tag);
            EXPECT_EQ(contents(queued.document), contents(fax));
        }
        EXPECT_TRUE(found)
            << server->client(QStringLiteral("faxstat"), {QStringLiteral("-s")}).toStdString();
    }
}

TEST_F(HylaFaxEngineTest, RingsBeforeAnswerGoToTheReceiversOfThisMachine) {
    server->addModem({QStringLiteral("ttyR1"), QStringLiteral("+81.3.1111.4444")});
    HylaFaxEngine engine(settings());
    // No receiver runs: nothing can be set.
    EXPECT_EQ(engine.SetAutoReceive(3), -1);
    PipeReader receiver(server->spool() + QStringLiteral("/FIFO.ttyR1"));
    ASSERT_TRUE(receiver.isOpen());
    EXPECT_EQ(engine.SetAutoReceive(3), 0);
    EXPECT_EQ(receiver.read(), QByteArray("CRingsBeforeAnswer:3", 21));
    EXPECT_EQ(engine.SetAutoReceive(0), -1);
}

TEST_F(HylaFaxEngineTest, ThePagerLineIsTakenFromTheServerAndGivenBack) {
    // A device below /dev/ as pseudo-terminals are: the server's files name it "tovalde_line",
    // its listing "tovalde/line", its lock the last part.
    const QString modem = QStringLiteral("tovalde_line");
    server->addModem({modem, QStringLiteral("+81.3.1111.5555")});
    HylaFaxEngine engine(settings(), [] { return QStringLiteral("/dev/tovalde/line"); });
    HylaFaxMonitorLink link(engine.line());
    const QString lock = locks.path() + QStringLiteral("/LCK..line");

    // The scheduler's modem events show what it was told.
    HfaxdClient watcher(settings());
    watcher.open();
    std::unique_ptr<QTcpSocket> events = watcher.openStream(QStringLiteral("SITE TRIGGER M*"));
    QByteArray seen;
    QObject::connect(events.get(), &QTcpSocket::readyRead, [&] { seen += events->readAll(); });

    // No receiver serves the modem: the server is not on the line.
    EXPECT_EQ(engine.MonitorState(), 0);

    PipeReader receiver(server->spool() + QStringLiteral("/FIFO.") + modem);
    ASSERT_TRUE(receiver.isOpen());
    EXPECT_EQ(engine.MonitorState(), 501);

    ASSERT_TRUE(link.poke(QStringLiteral("KMBMON|CONTROL"), QStringLiteral("Goidle"), QString()));
    EXPECT_EQ(contents(lock),
              QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n');
    EXPECT_EQ(receiver.read(), QByteArray("L", 2));
    // The scheduler reads its pipe when it gets to it: on a loaded machine that took over 10 s.
    EXPECT_TRUE(waitFor([&] { return seen.contains("MODEM tovalde_line: Marked busy"); }, 30000))
        << seen.toStdString();
    // Until the receiver has let go it is still on the line; setting the modem up again after
    // a call it still talks to it.
    EXPECT_EQ(engine.MonitorState(), 501);
    server->setModemStatus(modem, QStringLiteral("Initializing server"));
    EXPECT_EQ(engine.MonitorState(), 508);
    server->setModemStatus(modem, QStringLiteral("Waiting for modem to come free"));
    EXPECT_EQ(engine.MonitorState(), 0);

    ASSERT_TRUE(link.poke(QStringLiteral("KMBMON|CONTROL"), QStringLiteral("GoActive"), QString()));
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_EQ(engine.MonitorState(), 501);

    // A line another program holds is busy. Taking it waits a while for the holder to let go,
    // as the receiver does a moment after a call; it is not taken from one that keeps it.
    engine.line().setHolderWait(1000);
    const auto holdLock = [&] {
        QFile other(lock);
        return other.open(QIODevice::WriteOnly) && other.write("         1\n") == 11;
    };
    ASSERT_TRUE(holdLock());
    EXPECT_EQ(engine.MonitorState(), 508);
    QElapsedTimer waited;
    waited.start();
    EXPECT_FALSE(link.poke(QStringLiteral("KMBMON|CONTROL"), QStringLiteral("Goidle"), QString()));
    EXPECT_GE(waited.elapsed(), 1000);
    EXPECT_EQ(contents(lock), QByteArray("         1\n"));

    QTimer::singleShot(200, [&] { QFile::remove(lock); });
    EXPECT_TRUE(link.poke(QStringLiteral("KMBMON|CONTROL"), QStringLiteral("Goidle"), QString()));
    EXPECT_EQ(contents(lock),
              QByteArray::number(qint64(::getpid())).rightJustified(10, ' ') + '\n');
    ASSERT_TRUE(link.poke(QStringLiteral("KMBMON|CONTROL"), QStringLiteral("GoActive"), QString()));
}

// The lines a user makes receive folders for, with the FAX ID their receptions get.
TEST_F(HylaFaxEngineTest, KmbsuiteListsTheServersModems) {
    server->addModem({QStringLiteral("ttyM1"), QStringLiteral("+81.3.1111.6666")});
    server->addModem(
        {QStringLiteral("ttyM2"), QString(), QStringLiteral("Waiting for modem to come ready")});
    PipeReader receiver(server->spool() + QStringLiteral("/FIFO.ttyM1"));
    const auto kmbsuite = [](const QString& faxServer, QByteArray* errors) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FAXSERVER"), faxServer);
        process.setProcessEnvironment(environment);
        process.start(builtProgram(QStringLiteral("suite/kmbsuite")), {QStringLiteral("modems")});
        process.waitForFinished(30000);
        *errors = process.readAllStandardError();
        return process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput())
                                       : QStringLiteral("<failed>");
    };
    QByteArray errors;
    const QStringList lines =
        kmbsuite(server->host(), &errors).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(
        lines.contains(QStringLiteral("ttyM1\t+81.3.1111.6666\treceiving\tRunning and idle")))
        << lines.join('\n').toStdString() << errors.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("ttyM2\tttyM2\t\tWaiting for modem to come ready")))
        << lines.join('\n').toStdString();

    // A server that is not there is a clear failure.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_EQ(kmbsuite(QStringLiteral("localhost:%1").arg(port), &errors),
              QStringLiteral("<failed>"));
    EXPECT_TRUE(errors.contains(
        QStringLiteral("FAXサーバー（localhost:%1）: 接続できません").arg(port).toUtf8()))
        << errors.toStdString();
}

TEST_F(HylaFaxEngineTest, ARefusedLoginIsReportedAndTriedAgain) {
    HylaFaxSettings wrong = settings();
    wrong.adminPassword = QStringLiteral("not-the-password");
    HylaFaxEngine engine(wrong);
    EXPECT_EQ(engine.StartMonitor(5), FaxEngine::monitorRetrying);
    try {
        engine.EntryCount();
        ADD_FAILURE() << "read with a refused login";
    } catch (const SuiteError& e) {
        EXPECT_TRUE(
            QString::fromUtf8(e.what()).contains(QStringLiteral("管理者の権限を与えませんでした")))
            << e.what();
        // The server's administrator may mend it: forwarding tries again later.
        EXPECT_FALSE(e.isPermanent());
    }
}

// A server that takes connections but never answers (a hung machine) holds the window once per
// pause, not at every call.
TEST_F(HylaFaxEngineTest, ASilentServerHoldsTheCallerOncePerPause) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    HylaFaxSettings hung = settings();
    hung.server = {QStringLiteral("localhost"), silent.serverPort()};
    hung.timeoutMs = 300;
    QElapsedTimer held;
    held.start();
    HylaFaxEngine engine(hung); // its first look at the queue waits for the greeting
    EXPECT_GE(held.elapsed(), 250);
    for (int call = 0; call < 5; ++call) {
        held.restart();
        EXPECT_THROW(engine.EntryCount(), SuiteError);
        EXPECT_LT(held.elapsed(), 100) << call;
    }
}

// Last: it stops the shared server and starts it again.
TEST_F(HylaFaxEngineTest, AServerThatGoesAwayIsReportedAndFoundAgain) {
    HylaFaxEngine engine(settings());
    engine.setListingInterval(100);
    ASSERT_EQ(engine.StartMonitor(5), -3);
    int index = -1;
    PrivateHylaFax::Reception reception;
    reception.subaddress = QStringLiteral("601");
    const QString before = place(reception);
    ASSERT_TRUE(waitFor([&] { return (index = indexOfReception(engine, before)) >= 0; }));
    ASSERT_EQ(engine.SelectEntry(index), 0);
    const QString document = engine.EntryDocument();

    QSignalSpy notified(&engine, &FaxEngine::EngineNotify);
    server->stop();
    // A poll hears of it at once.
    EXPECT_TRUE(waitFor([&] { return notified.count() > 0; }));
    try {
        engine.EntryCount();
        ADD_FAILURE() << "a server that is down was read";
    } catch (const SuiteError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(server->host().section(':', 1)))
            << e.what();
    }
    EXPECT_EQ(engine.StartMonitor(5), FaxEngine::monitorRetrying);
    try {
        engine.SetRoute(QString());
        engine.SendDocument(QStringLiteral("転送:601"), document, QStringLiteral("0312346001"),
                            QString());
        ADD_FAILURE() << "sent to a server that is down";
    } catch (const SuiteError& e) {
        EXPECT_FALSE(e.isPermanent()) << e.what();
    }
    // What the receiver takes in meanwhile is found when the server is back.
    reception.subaddress = QStringLiteral("602");
    reception.announce = false;
    const QString during = place(reception);

    notified.clear();
    ASSERT_TRUE(server->restart()) << server->unavailableReason().toStdString();
    EXPECT_TRUE(waitFor([&] { return notified.count() > 0; }));
    EXPECT_TRUE(waitFor([&] { return indexOfReception(engine, during) >= 0; }));
    EXPECT_EQ(engine.StartMonitor(5), -3);
}
