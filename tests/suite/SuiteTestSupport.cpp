/*
 * Builds small fax TIFFs for the suite tests, damages one page of such a file, runs a built suite
 * program and splits its tab-separated output. pageWithBlock makes a 1-bit page holding one black
 * square, and writeBlockFax passes one such page per page number to writeFaxTiff. corruptPage
 * first reads a page's strip position through TiffFile, then overwrites those bytes through QFile.
 * runSuiteProgram returns a ProgramRun whose out field tabLines can split into fields.
 */
#include "SuiteTestSupport.h"

#include "TestEnvironment.h"
#include "TiffFile.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

// Dots are packed from the high bit down. For example, dot 13 of row 2 sets 0x80 >> 5 = 0x04 in
// byte 2 * rowBytes() + 1. Both loops stop at the page edge, so a square that runs past the width
// or height is cut off rather than written outside bits.
FaxPage pageWithBlock(int width, int height, int linesPerInch, int x, int y, int block) {
    FaxPage page;
    page.width = width;
    page.height = height;
    page.linesPerInch = linesPerInch;
    page.bits = QByteArray(qsizetype(page.rowBytes()) * height, '\0');
    for (int row = y; row < y + block && row < height; ++row)
        for (int dot = x; dot < x + block && dot < width; ++dot)
            page.bits[row * page.rowBytes() + dot / 8] =
                char(page.bits[row * page.rowBytes() + dot / 8] | (0x80 >> (dot % 8)));
    return page;
}

void writeBlockFax(const QString& path, int pages, int linesPerInch) {
    // Fine pages (196 lines per inch) get twice the rows of standard ones: 2286 = 2 * 1143.
    const int height = linesPerInch == 196 ? 2286 : 1143;
    QString error;
    // Page n's square starts at x = n * 100, so page 2 covers dots 200 to 239 of rows 50 to 89. A
    // failed ASSERT here returns only from this helper, not from the calling test.
    ASSERT_TRUE(writeFaxTiff(
        path, pages,
        [&](int n) { return pageWithBlock(1728, height, linesPerInch, n * 100, 50, 40); }, &error))
        << error.toStdString();
}

// page counts from 1, while TIFFSetDirectory counts from 0, so page 2 is directory 1. Only the
// first strip of that page is overwritten.
void corruptPage(const QString& path, int page) {
    quint64 offset = 0, length = 0;
    {
        // The inner block ends the TiffFile's lifetime before QFile opens the same path for
        // writing.
        TiffFile tiff(path);
        ASSERT_TRUE(tiff.isOpen());
        ASSERT_TRUE(TIFFSetDirectory(tiff.handle(), tdir_t(page - 1)));
        quint64* offsets = nullptr;
        quint64* counts = nullptr;
        ASSERT_TRUE(TIFFGetField(tiff.handle(), TIFFTAG_STRIPOFFSETS, &offsets));
        ASSERT_TRUE(TIFFGetField(tiff.handle(), TIFFTAG_STRIPBYTECOUNTS, &counts));
        offset = offsets[0];
        length = counts[0];
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.seek(qint64(offset)));
    // Runs of ones longer than any code word, no EOL anywhere.
    file.write(QByteArray(qsizetype(length), char(0xff)));
}

ProgramRun runSuiteProgram(const QString& name, const QStringList& arguments) {
    QProcess process;
    process.start(builtProgram(QStringLiteral("suite/") + name), arguments);
    // Closing stdin gives the child end-of-file, so a program that reads input does not wait for
    // the timeout.
    process.closeWriteChannel();
    ProgramRun run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << name.toStdString() << " did not finish";
        return run;
    }
    // A crash or kill reports -1 rather than whatever exitCode() holds.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Empty lines are dropped, but empty fields between two tabs are kept as empty strings.
QList<QStringList> tabLines(const QByteArray& out) {
    QList<QStringList> lines;
    for (const QString& line : QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines.append(line.split(QLatin1Char('\t')));
    return lines;
}
