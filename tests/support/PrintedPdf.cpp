/*
 * Runs poppler's pdfimages on a printed PDF. One function lists its pictures with page, size and
 * resolution, and the other extracts one page's picture as a PNG, then loads and deletes it.
 */
#include "PrintedPdf.h"

#include <QDir>
#include <QFile>
#include <QProcess>

namespace {

QByteArray outputOf(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    // Returns whatever the tool printed within 30 seconds. A missing tool gives empty output, and
    // so no pictures or a null image.
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

} // namespace

QList<PrintedPicture> picturesIn(const QString& pdf) {
    QList<PrintedPicture> pictures;
    // The first two lines are the column header and its rule, so rows start at the third.
    const QStringList lines =
        QString::fromUtf8(outputOf(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf}))
            .split('\n');
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    for (const QString& line : lines.mid(2)) {
        const QStringList fields = line.split(' ', Qt::SkipEmptyParts);
        // Fields 0, 3, 4, 12 and 13 are page, width, height, x-ppi and y-ppi. Shorter lines, such
        // as the empty one at the end, are skipped.
        if (fields.size() >= 14)
            pictures.append({fields[0].toInt(), fields[3].toInt(), fields[4].toInt(),
                             fields[12].toDouble(), fields[13].toDouble()});
    }
    return pictures;
}

QImage pictureOnPage(const QString& pdf, int page, const QString& scratchFolder) {
    const QString prefix = QDir(scratchFolder).filePath(QStringLiteral("printed-picture"));
    outputOf(QStringLiteral("pdfimages"),
             {QStringLiteral("-png"), QStringLiteral("-f"), QString::number(page),
              QStringLiteral("-l"), QString::number(page), pdf, prefix});
    // With -f and -l set to one page, the first picture extracted is numbered 000.
    const QString png = prefix + QStringLiteral("-000.png");
    const QImage picture(png);
    QFile::remove(png);
    return picture;
}
