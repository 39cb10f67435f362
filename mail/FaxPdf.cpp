/*
 * Turns a fax TIFF into a PDF by running tiff2pdf and reading its standard output. pageCount then
 * checks the result's page count against the count the caller gives.
 */
#include "FaxPdf.h"

#include <QProcess>
#include <QStandardPaths>

#include <cctype>

namespace FaxPdf {

int pageCount(const QByteArray& pdf) {
    // tiff2pdf writes the page tree's root before any page, so its count is the first one.
    const qsizetype root = pdf.indexOf("/Type /Pages");
    const qsizetype count = root < 0 ? -1 : pdf.indexOf("/Count ", root);
    if (count < 0)
        return -1;
    // Seven is the length of "/Count ". The digits after it are the count, so "/Count 3 " gives 3;
    // no digits give an empty string that fails to convert.
    qsizetype end = count + 7;
    while (end < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf[end])))
        ++end;
    bool ok = false;
    const int pages = pdf.mid(count + 7, end - count - 7).toInt(&ok);
    return ok ? pages : -1;
}

Result fromTiff(const QString& tiffPath, int pages, int timeoutMs) {
    const QString converter = QStandardPaths::findExecutable(QStringLiteral("tiff2pdf"));
    if (converter.isEmpty())
        return {{}, QStringLiteral("tiff2pdf was not found (package libtiff-tools)")};
    QProcess process;
    process.start(converter, {tiffPath});
    if (!process.waitForStarted(timeoutMs))
        return {{}, QStringLiteral("tiff2pdf did not start: %1").arg(process.errorString())};
    // The timeout applies to starting and to finishing separately. A converter that overruns is
    // killed and waited for before returning.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {{}, QStringLiteral("tiff2pdf took longer than %1 ms").arg(timeoutMs)};
    }
    const QByteArray pdf = process.readAllStandardOutput();
    const QString messages = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {{}, QStringLiteral("tiff2pdf failed: %1").arg(messages)};
    const int made = pageCount(pdf);
    // An unreadable count is -1, so it fails here as well.
    if (made != pages)
        return {
            {},
            QStringLiteral("tiff2pdf made %1 of %2 pages: %3").arg(made).arg(pages).arg(messages)};
    return {pdf, {}};
}

} // namespace FaxPdf
