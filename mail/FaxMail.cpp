/*
 * Builds the forwarding mail for one received fax and sends it. attachmentsFor decides what goes
 * with the body. The TIFF goes only when it fits the size limit and reads back non-empty. The PDF
 * goes only when the settings ask for it, tiff2pdf makes it and both files together still fit. Any
 * reason the TIFF stays behind becomes the composition's problem, which deliver turns into a
 * permanent failure once the server has taken the mail; a missing PDF only adds a line to the
 * body.
 */
#include "FaxMail.h"

#include "FaxPdf.h"
#include "MailDiagnostics.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>

namespace FaxMail {
namespace {

QString bytesText(qint64 bytes) {
    // Uses Japanese digit grouping, so 1234567 gives "1,234,567 バイト".
    return QLocale(QLocale::Japanese).toString(bytes) + QStringLiteral(" バイト");
}

// The files that go with the mail, and the lines of the body that tell the recipient about them.
struct Attachments {
    QList<MailAttachment> files;
    QStringList lines;
    QString problem;
};

Attachments attachmentsFor(const ReceivedFax& fax, const MailSettings& settings) {
    Attachments result;
    const QFileInfo info(fax.document);
    const QString tiffName = fax.fileName.isEmpty() ? info.fileName() : fax.fileName;
    // The size is checked before reading, so an oversized document is never loaded. A missing file
    // has size 0 and falls through to the read below.
    if (info.size() > settings.maxBytes) {
        result.lines << QStringLiteral("原稿の大きさ（%1）が添付の上限（%2）を超えるため、"
                                       "原稿は添付していません。")
                            .arg(bytesText(info.size()), bytesText(settings.maxBytes));
        result.problem =
            QStringLiteral("原稿の大きさ（%1）が添付の上限（MailMaxBytes、%2）を超えるため、"
                           "原稿は添付していません。")
                .arg(bytesText(info.size()), bytesText(settings.maxBytes));
        return result;
    }
    QFile file(fax.document);
    QByteArray tiff;
    if (file.open(QIODevice::ReadOnly))
        tiff = file.readAll();
    if (tiff.isEmpty() || file.error() != QFileDevice::NoError) {
        result.lines << QStringLiteral(
            "原稿のファイルを読めなかったため、原稿は添付していません。");
        // A file that opened but held nothing keeps NoError and is reported as empty; a failed
        // open or read carries the device's error text.
        result.problem =
            file.error() == QFileDevice::NoError
                ? QStringLiteral("原稿のファイル %1 が空のため、原稿は添付していません。")
                      .arg(fax.document)
                : QStringLiteral("原稿のファイル %1 を読めないため、原稿は添付していません: %2")
                      .arg(fax.document, file.errorString());
        return result;
    }
    result.files << MailAttachment{tiffName, "image/tiff", tiff};
    result.lines << QStringLiteral("原稿はTIFファイル（%1）として添付しています。").arg(tiffName);
    if (!settings.attachPdf)
        return result;

    // "fax000123.tif" gives "fax000123.pdf": completeBaseName keeps everything before the last
    // dot.
    const QString pdfName = QFileInfo(tiffName).completeBaseName() + QStringLiteral(".pdf");
    const FaxPdf::Result pdf = FaxPdf::fromTiff(fax.document, fax.pageCount);
    if (!pdf.error.isEmpty()) {
        qCWarning(lcMail).noquote() << "no PDF for" << fax.document << "-" << pdf.error;
        result.lines << QStringLiteral("PDFファイルは作成できなかったため、添付していません。");
    } else if (tiff.size() + pdf.pdf.size() > settings.maxBytes) {
        result.lines << QStringLiteral("PDFファイルも添付すると添付の上限（%1）を超えるため、"
                                       "PDFファイルは添付していません。")
                            .arg(bytesText(settings.maxBytes));
    } else {
        result.files << MailAttachment{pdfName, "application/pdf", pdf.pdf};
        result.lines
            << QStringLiteral("同じ原稿をPDFファイル（%1）としても添付しています。").arg(pdfName);
    }
    return result;
}

} // namespace

Composition compose(const ReceivedFax& fax, const QString& to, const MailSettings& settings) {
    const Attachments attachments = attachmentsFor(fax, settings);
    QStringList body{
        QStringLiteral("FAXを受信しましたので転送します。"),
        QString(),
        QStringLiteral("受信日時：%1").arg(fax.receivedAt),
        QStringLiteral("FAX ID：%1").arg(fax.faxId),
        QStringLiteral("受信フォルダ：%1").arg(fax.folderName),
        QStringLiteral("ページ数：%1").arg(fax.pageCount),
        QString(),
    };
    body << attachments.lines;

    Composition composition;
    composition.message.from = settings.mailFrom;
    composition.message.senderName = kSenderName;
    composition.message.to = to;
    composition.message.subject = fax.subject;
    // Lines are joined with CRLF and the body ends in one, the line ending mail uses.
    composition.message.body = body.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    composition.message.attachments = attachments.files;
    composition.problem = attachments.problem;
    return composition;
}

MailResult deliver(const ReceivedFax& fax, const QString& to, const MailSettings& settings,
                   const SmtpTransfer::Limits& limits, const SmtpTransfer::Stop* stop) {
    // Making the PDF takes time that a program being closed does not have.
    if (stop && stop->isRequested())
        return SmtpTransfer::stopped();
    const Composition composition = compose(fax, to, settings);
    MailResult result = SmtpTransfer::send(composition.message, settings, limits, stop);
    // A PDF that could not go along sets no problem; only a TIFF left behind turns a mail the
    // server took into a failure.
    if (result.isOk() && !composition.problem.isEmpty()) {
        result.outcome = MailResult::Outcome::Permanent;
        result.reason = composition.problem;
    }
    return result;
}

} // namespace FaxMail
