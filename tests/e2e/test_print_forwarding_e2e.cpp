#include "GTestQtText.h"
#include "PrivateCups.h"
#include "TovaldeRun.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <memory>
#include <ostream>

namespace {

// One private print service for the whole program; each test has its own queue.
class PrintForwardingEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cups_ = std::make_unique<PrivateCups>(); }
    static void TearDownTestSuite() { cups_.reset(); }

    void SetUp() override {
        if (!cups_->isRunning())
            GTEST_SKIP() << "no private print service: "
                         << cups_->unavailableReason().toStdString();
    }

    // A program waiting with a rule that prints receptions into folder 101 on `queue`.
    static void printInto(TovaldeRun& run, const QString& queue) {
        QString error;
        ASSERT_TRUE(cups_->addPdfQueue(queue, &error)) << error.toStdString();
        run.setSetting(QStringLiteral("AutoRun"), QStringLiteral("True"));
        run.setSetting(QStringLiteral("FolderTRans"), QStringLiteral("1"));
        run.setSetting(QStringLiteral("FaxManClose"), QStringLiteral("True"));
        run.setProfile(QStringLiteral("AGENT-Recv"), QStringLiteral("1"),
                       QStringLiteral("101,受信フォルダ1⇒P/") + queue);
    }

    static std::unique_ptr<PrivateCups> cups_;
};

std::unique_ptr<PrivateCups> PrintForwardingEndToEnd::cups_;

// A reception into a folder whose rule prints: the program prints the document on the queue of
// a private print service, every page of it.
TEST_F(PrintForwardingEndToEnd, ReceptionInAFolderWithAPrinterRuleComesOutOfThePrinter) {
    TovaldeRun run;
    printInto(run, QStringLiteral("E2EFaxPrinter"));
    ASSERT_TRUE(run.startWaiting()) << run.programOutput().toStdString();

    const QString document = run.receive(QStringLiteral("101"), 3, 10);
    ASSERT_FALSE(document.isEmpty());

    // The job is titled with the document's name.
    const QString pdf = cups_->waitForPdf(QFileInfo(document).completeBaseName());
    ASSERT_FALSE(pdf.isEmpty()) << run.programOutput().toStdString();
    EXPECT_EQ(PrivateCups::pdfInfo(pdf).value(QStringLiteral("Pages")), QStringLiteral("3"));
    QFile::remove(pdf);
    EXPECT_TRUE(run.records(QStringLiteral("outbox")).isEmpty());

    EXPECT_EQ(run.terminate(), 0) << run.programOutput().toStdString();
}

// A queue that refuses jobs fails the print with the print service's own answer; once the queue
// accepts again, the retry prints it.
TEST_F(PrintForwardingEndToEnd, PrintRefusedByTheQueueIsTriedAgainUntilItIsAccepted) {
    const QString queue = QStringLiteral("E2ERefusingPrinter");
    TovaldeRun run;
    printInto(run, queue);
    run.setSetting(QStringLiteral("RetryDelays"), QStringLiteral("2,2,2,2,2"));
    ASSERT_TRUE(cups_->setAccepting(queue, false));
    ASSERT_TRUE(run.startWaiting()) << run.programOutput().toStdString();

    const QString document = run.receive(QStringLiteral("101"), 2, 0);
    ASSERT_TRUE(TovaldeRun::waitFor([&] { return !run.forwardingLog().isEmpty(); }))
        << run.programOutput().toStdString();
    const ForwardingLog::Entry refused = run.forwardingLogEntries().first().entry;
    EXPECT_EQ(refused.outcome, ForwardingLog::Outcome::Error);
    EXPECT_EQ(refused.tryNumber, 1);
    EXPECT_TRUE(refused.reason.contains(queue) && refused.reason.contains("accepting"))
        << refused.reason.toStdString();

    ASSERT_TRUE(cups_->setAccepting(queue, true));
    const QString pdf = cups_->waitForPdf(QFileInfo(document).completeBaseName());
    ASSERT_FALSE(pdf.isEmpty()) << run.programOutput().toStdString();
    EXPECT_EQ(PrivateCups::pdfInfo(pdf).value(QStringLiteral("Pages")), QStringLiteral("2"));
    QFile::remove(pdf);
    const QVector<ForwardingLog::Line> tries = run.forwardingLogEntries();
    EXPECT_EQ(tries.last().entry.outcome, ForwardingLog::Outcome::Ok);
    EXPECT_GE(tries.last().entry.tryNumber, 2);
    for (int i = 0; i + 1 < tries.size(); ++i)
        EXPECT_EQ(tries.at(i).entry.outcome, ForwardingLog::Outcome::Error) << i;

    EXPECT_EQ(run.terminate(), 0) << run.programOutput().toStdString();
}

} // namespace
