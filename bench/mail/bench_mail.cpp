// Forwards a 10-page fine fax as mail to a private SMTP server on loopback and reports how long
// the hand-over takes (from the document on disk to the server's "250"), beside a short text
// mail in the same run, and how large the message is against the TIFF.
#include "FaxMail.h"
#include "PrivateSmtp.h"
#include "SampleFax.h"
#include "SmtpTransfer.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Each figure is the median of this many timed runs.
constexpr int kRuns = 15;

// Runs `once` kRuns times and returns the middle of the sorted times in milliseconds; the first
// run that reports failure stops the loop and gives -1 instead.
double medianMs(const std::function<bool()>& once) {
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!once())
            return -1;
        times.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 15 times, size()/2 is 7, the eighth smallest, so seven runs were faster and seven
    // slower.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // The sample fax needs fonts, not a screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    PrivateSmtp server;
    // Nothing can be timed without the server, so the bench ends with status 1.
    if (!server.isRunning()) {
        std::fprintf(stderr, "no mail server: %s\n", qPrintable(server.unavailableReason()));
        return 1;
    }
    QTemporaryDir dir;
    const QString fax = dir.filePath(QStringLiteral("fax00001.tif"));
    constexpr int kPages = 10;
    if (!SampleFax::write(fax, kPages, true)) {
        std::fprintf(stderr, "cannot write the sample fax\n");
        return 1;
    }
    // The TIFF size is the base of both size ratios printed at the end.
    const qint64 tiffBytes = QFileInfo(fax).size();
    const FaxMail::ReceivedFax reception{QStringLiteral("転送:101"),
                                         QStringLiteral("101"),
                                         QStringLiteral("2026/12/01 10:00:00"),
                                         QStringLiteral("営業部"),
                                         kPages,
                                         fax};

    MailSettings plain;
    plain.smtpServer = QStringLiteral("127.0.0.1:%1").arg(server.plainPort());
    plain.security = SmtpSecurity::None;
    plain.mailFrom = QStringLiteral("fax@example.jp");
    // Copies of the plain settings: tiffOnly differs only in attachPdf, startTls in port,
    // security, login and CA file, so each figure changes one thing against plain.
    MailSettings tiffOnly = plain;
    tiffOnly.attachPdf = false;
    MailSettings startTls = plain;
    startTls.smtpServer = QStringLiteral("127.0.0.1:%1").arg(server.startTlsPort());
    startTls.security = SmtpSecurity::StartTls;
    startTls.smtpUser = PrivateSmtp::kUser;
    startTls.smtpPassword = PrivateSmtp::kPassword;
    startTls.caFile = server.certificate();

    // Makes a closure for medianMs that keeps its own copy of the settings but reaches the
    // reception by reference; a run counts only when deliver reports ok.
    const auto deliver = [&](const MailSettings& settings) {
        return [&, settings] {
            return FaxMail::deliver(reception, QStringLiteral("taro@example.jp"), settings).isOk();
        };
    };
    const MailMessage note{plain.mailFrom,
                           QString(),
                           QStringLiteral("taro@example.jp"),
                           QStringLiteral("転送:101"),
                           QStringLiteral("本文\r\n"),
                           {}};

    // Baseline: a short text mail with no attachments over the same plain connection; the fax
    // times are printed as multiples of it.
    const double baseline = medianMs([&] { return SmtpTransfer::send(note, plain).isOk(); });
    // Times composing alone, with nothing sent; a run counts as failed when the composed message
    // has no attachments.
    const double compose = medianMs([&] {
        return !FaxMail::compose(reception, QStringLiteral("taro@example.jp"), plain)
                    .message.attachments.isEmpty();
    });
    const double withPdf = medianMs(deliver(plain));
    const double withoutPdf = medianMs(deliver(tiffOnly));
    const double overTls = medianMs(deliver(startTls));

    // Emptied so the two deliveries below are the only messages kept; kept[0] is read as the one
    // with the PDF, kept[1] as TIFF only.
    server.clear();
    FaxMail::deliver(reception, QStringLiteral("taro@example.jp"), plain);
    FaxMail::deliver(reception, QStringLiteral("taro@example.jp"), tiffOnly);
    const auto kept = server.waitForMessages(2);
    // The message with the PDF must have three parts; parts[2] is taken as the PDF for its size.
    if (kept.size() != 2 || kept[0].parts.size() != 3) {
        std::fprintf(stderr, "the server did not keep the two messages\n");
        return 1;
    }
    const qint64 pdfBytes = kept[0].parts[2].data.size();
    // Whole messages as the server kept them, set against the TIFF bytes in the ratios below.
    const qint64 messageWithPdf = kept[0].raw.size();
    const qint64 messageTiffOnly = kept[1].raw.size();

    std::printf("10-page fine fax (%lld bytes TIFF, %lld bytes PDF), median of %d runs\n",
                static_cast<long long>(tiffBytes), static_cast<long long>(pdfBytes), kRuns);
    std::printf("  short text mail, plain SMTP (baseline)       %8.1f ms\n", baseline);
    std::printf("  composing the fax mail (TIFF read, PDF made) %8.1f ms\n", compose);
    std::printf("  fax to the server's 250, TIFF + PDF, plain   %8.1f ms  (%.1f x baseline)\n",
                withPdf, withPdf / baseline);
    std::printf("  fax to the server's 250, TIFF only, plain    %8.1f ms  (%.1f x baseline)\n",
                withoutPdf, withoutPdf / baseline);
    std::printf("  fax to the server's 250, TIFF + PDF, STARTTLS %8.1f ms\n", overTls);
    std::printf("  message with TIFF + PDF  %8lld bytes = %.2f x the TIFF\n",
                static_cast<long long>(messageWithPdf),
                static_cast<double>(messageWithPdf) / tiffBytes);
    std::printf("  message with TIFF only   %8lld bytes = %.2f x the TIFF\n",
                static_cast<long long>(messageTiffOnly),
                static_cast<double>(messageTiffOnly) / tiffBytes);
    std::printf("  (times include the test server keeping and parsing each message)\n");
    return 0;
}
