#include "FaxPages.h"
#include "GTestQtText.h"
#include "HylaFaxSuite.h"
#include "SampleFaxPages.h"
#include "TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

// HylaFAX's own programs on the fax modem emulator: faxgetty answers a call and files the fax
// in recvq/, faxq and faxsend dial out and transmit. Only the telephone line is simulated, so
// what these tests see is what the real server writes and announces.
namespace {

const QString kRemoteId = QStringLiteral("+81 3 5555 0000"); // the emulator's far end
const QString kLineNumber = QStringLiteral("+81.3.5555.0001");
const QString kDialled = QStringLiteral("0312345678");

std::vector<FaxPage> pagesOf(const QString& path) {
    std::vector<FaxPage> pages;
    std::string error;
    EXPECT_TRUE(readFaxPages(path.toStdString(), &pages, &error)) << error;
    return pages;
}

// Pages in the form a fax server sends unchanged: fine, two-dimensional (MR) coding, the first
// bit in each byte's least significant place, every page ending with return-to-control.
QString writeLineReadyDocument(const QString& path, const std::vector<FaxPage>& pages) {
    std::vector<LinePage> line;
    std::string error;
    for (const FaxPage& page : pages) {
        LinePage coded{encodeForLine(page, true, &error), {}};
        coded.parameters.assign("1,5,0,2,1,0,0,0");
        line.push_back(coded);
    }
    EXPECT_TRUE(writeLinePages(path.toStdString(), line, &error)) << error;
    return path;
}

QString tiffText(const QString& path, ttag_t tag) {
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "r");
    char* text = nullptr;
    const QString value =
        tiff && TIFFGetField(tiff, tag, &text) == 1 ? QString::fromLatin1(text) : QString();
    if (tiff)
        TIFFClose(tiff);
    return value;
}

class HylaFaxLine : public HylaFaxSuite {
protected:
    static void SetUpTestSuite() {
        HylaFaxSuite::SetUpTestSuite();
        startLine(kLineNumber, QStringLiteral("TOVALDE LINE 1"));
    }
    static EmulatedFaxLine& line() { return *lines.front(); }

    // An incoming call of `pages`; the recvq file faxgetty announced for it (spool-relative).
    QString receive(const std::vector<FaxPage>& pages) {
        const QString document = dir_.filePath(QStringLiteral("incoming.tif"));
        std::string error;
        EXPECT_TRUE(writeFaxPages(document.toStdString(), pages, &error)) << error;
        const qsizetype announced = server->scriptCalls(QStringLiteral("faxrcvd")).size();
        line().order(QStringLiteral("call ") + document);
        EXPECT_TRUE(line().waitForReport(QStringLiteral("answered")));
        EXPECT_TRUE(line().waitForReport(
            QStringLiteral("call-delivered %1 pages").arg(pages.size()), 60000));
        const auto announcedAgain = [&] {
            return server->scriptCalls(QStringLiteral("faxrcvd")).size() > announced;
        };
        if (!waitUntil(announcedAgain, 30000)) {
            ADD_FAILURE() << "faxgetty announced no reception";
            return {};
        }
        const QStringList call = server->scriptCalls(QStringLiteral("faxrcvd")).last();
        return call.value(1);
    }

    // Queues `document`; the captured file of the transmission, once the emulator has it.
    QString transmit(const QString& document) {
        QString error;
        const QString job = server->submit(kDialled, document, &error);
        EXPECT_FALSE(job.isEmpty()) << error.toStdString();
        EXPECT_TRUE(line().waitForReport(QStringLiteral("dialled ") + kDialled, 60000));
        const auto captured = line().waitForReport(QStringLiteral("captured "), 60000);
        if (!captured) {
            ADD_FAILURE() << "nothing was transmitted";
            return {};
        }
        // "captured FILE PAGES NUMBER complete"
        const QStringList fields = captured->text.split(' ');
        EXPECT_EQ(fields.value(3), kDialled);
        EXPECT_EQ(fields.value(4), QStringLiteral("complete"));
        const auto done = [&] { return server->jobField(job, QStringLiteral("state")) == "7"; };
        EXPECT_TRUE(waitUntil(done, 30000)) << "job " << job.toStdString() << " is not done";
        return fields.value(1);
    }

    QTemporaryDir dir_;
};

} // namespace

TEST_F(HylaFaxLine, IncomingCallIsFiledInRecvqAsSentAndAnnounced) {
    const std::vector<FaxPage> pages = sampleFaxPages(2, 2200, true);
    const QString file = receive(pages);
    ASSERT_TRUE(file.startsWith(QStringLiteral("recvq/fax"))) << file.toStdString();
    const QString path = server->spool() + '/' + file;
    EXPECT_EQ(pagesOf(path), pages);

    // recvq: the sender's identity in the image description, the modem's in make and model.
    EXPECT_EQ(tiffText(path, TIFFTAG_IMAGEDESCRIPTION), kRemoteId);
    EXPECT_EQ(tiffText(path, TIFFTAG_MAKE), QStringLiteral("TOVALDE TEST BENCH"));
    EXPECT_EQ(tiffText(path, TIFFTAG_MODEL), QStringLiteral("Class 2.0 line emulator"));

    // The announcement: faxrcvd FILE DEVICE COMMID REASON ...; an empty reason is success.
    const QStringList announcement = server->scriptCalls(QStringLiteral("faxrcvd")).last();
    EXPECT_EQ(announcement.value(2), line().deviceId());
    EXPECT_EQ(announcement.value(4), QString());
    const QString commid = announcement.value(3);

    // xferfaxlog: date RECV commid modem file <null> fax "local" "TSI" params pages ... "reason"
    QStringList record;
    for (const QStringList& line : server->transferLog()) {
        if (line.value(1) == QStringLiteral("RECV") && line.value(2) == commid)
            record = line;
    }
    ASSERT_FALSE(record.isEmpty()) << "no RECV record for " << commid.toStdString();
    EXPECT_EQ(record.value(3), line().deviceId());
    EXPECT_EQ(record.value(4), file);
    EXPECT_EQ(record.value(7), '"' + kLineNumber + '"');
    EXPECT_EQ(record.value(8), '"' + kRemoteId + '"');
    EXPECT_EQ(record.value(10), QStringLiteral("2"));
    EXPECT_EQ(record.value(13), QStringLiteral("\"\""));
}

TEST_F(HylaFaxLine, QueuedJobIsDialledAndTransmittedAsSubmitted) {
    const std::vector<FaxPage> pages = sampleFaxPages(2, 2200, true);
    const QString captured =
        transmit(writeLineReadyDocument(dir_.filePath(QStringLiteral("out.tif")), pages));
    EXPECT_EQ(pagesOf(captured), pages);

    // xferfaxlog: date SEND commid modem jobid jobtag sender "number" "CSI" params pages ...
    const QStringList record = server->transferLog().last();
    EXPECT_EQ(record.value(1), QStringLiteral("SEND"));
    EXPECT_EQ(record.value(3), line().deviceId());
    EXPECT_EQ(record.value(7), '"' + kDialled + '"');
    EXPECT_EQ(record.value(8), '"' + kRemoteId + '"');
    EXPECT_EQ(record.value(10), QStringLiteral("2"));
}

// What the server itself wrote on receiving goes out again with one row less on each page:
// faxsend trims page data after the last row it can decode up to the next end-of-line code, and
// the last row of a file without return-to-control has none. Anything that forwards received
// faxes through this server meets this.
TEST_F(HylaFaxLine, ReceivedFaxSentOnLosesTheLastRowOfEachPage) {
    const std::vector<FaxPage> pages = sampleFaxPages(2, 1200, true);
    const QString received = receive(pages);
    ASSERT_FALSE(received.isEmpty());
    const std::vector<FaxPage> sent = pagesOf(transmit(server->spool() + '/' + received));
    ASSERT_EQ(sent.size(), pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        FaxPage trimmed = pages[i];
        trimmed.height -= 1;
        trimmed.bits.resize(trimmed.bits.size() - std::size_t(trimmed.rowBytes()));
        EXPECT_EQ(sent[i], trimmed) << "page " << i + 1;
    }
}
