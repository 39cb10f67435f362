#include "ReceivedFaxPrinter.h"

#include "FaxDocument.h"
#include "PrintError.h"
#include "Printers.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>

#include <cmath>

namespace {

// Where one page goes on the sheet, in user units: the scale of the printable area and the
// rectangle the page's picture is drawn into, from its top-left corner.
struct PagePlacement {
    double unitsAcross = 0;
    double unitsDown = 0;
    QRectF target;
};

// A unit is one dot of the page across. The page spans the printable width and each of its
// lines is drawn as tall as its two resolutions make it, so a square on the fax is a square on
// paper. A page that would then run past the bottom of the printable area is scaled down to
// its height instead, keeping its proportions: nothing of a received fax is cut off.
PagePlacement placePage(const FaxDocument::PageGeometry& page, const QSize& printable) {
    if (printable.width() <= 0 || printable.height() <= 0)
        throw PrintError(QStringLiteral("プリンタの印刷可能な範囲（%1 x %2 twips）に合わせて"
                                        "印刷できません。")
                             .arg(printable.width())
                             .arg(printable.height()));
    if (page.width <= 0 || page.height <= 0 || page.horizontalResolution <= 0 ||
        page.verticalResolution <= 0)
        throw PrintError(QStringLiteral("ページの大きさ（%1 x %2 ドット、%3 x %4 dpi）に合わせて"
                                        "印刷できません。")
                             .arg(page.width)
                             .arg(page.height)
                             .arg(page.horizontalResolution)
                             .arg(page.verticalResolution));
    const double printableShape = double(printable.height()) / double(printable.width());
    const double drawnHeight =
        double(page.height) * double(page.horizontalResolution) / double(page.verticalResolution);
    PagePlacement placement;
    placement.unitsAcross = double(page.width);
    placement.unitsDown = placement.unitsAcross * printableShape;
    if (drawnHeight > placement.unitsDown) {
        placement.unitsDown = drawnHeight;
        placement.unitsAcross = drawnHeight / printableShape;
    }
    placement.target = QRectF(0, 0, double(page.width), drawnHeight);
    return placement;
}

} // namespace

ReceivedFaxPrinter::ReceivedFaxPrinter(FaxDocument& document, Printers& printers,
                                       QString strWorkFile, EventPump letEventsRun)
    : document_(document), printers_(printers), strWorkFile_(std::move(strWorkFile)),
      letEventsRun_(std::move(letEventsRun)) {}

ReceivedFaxPrinter::EventPump ReceivedFaxPrinter::defaultEventPump() {
    return [] { QCoreApplication::processEvents(); };
}

PrintReport ReceivedFaxPrinter::INS_PrnOut(const QString& strFileName, const QString& strPrnName) {
    PrintReport report;
    if (!printers_.deviceNames().contains(strPrnName, Qt::CaseSensitive)) {
        report.notStarted = PrintReport::printerMissingReason();
        report.printerMissing = true;
        return report;
    }
    const std::unique_ptr<Printer> printer =
        printers_.select(strPrnName, QFileInfo(strFileName).fileName());

    try {
        const int n = document_.PageCount(strFileName);
        if (n <= 0) {
            report.notStarted = document_.lastError();
            if (report.notStarted.isEmpty())
                report.notStarted = QStringLiteral("原稿にページがありません。");
            return report;
        }
        report.pagesEndEarly = document_.lastError();
        letEventsRun_();
        for (int page = 1; page <= n; ++page) {
            letEventsRun_();
            if (document_.SavePageImage(strFileName, strWorkFile_, page) != 0) {
                report.leftOut.append({page, document_.lastError()});
                continue;
            }
            letEventsRun_();
            // Held only while this page is drawn: a long fax never has two page images in
            // memory at once.
            QImage PicturePrnWork;
            if (!PicturePrnWork.load(strWorkFile_))
                throw PrintError(
                    QStringLiteral("%2 の %1 ページ目を画像として読み込めませんでした（%3）。")
                        .arg(page)
                        .arg(strFileName, strWorkFile_));
            const PagePlacement placement =
                placePage(document_.PageInfo(strFileName, page), printer->printableArea());
            printer->setUserScale(placement.unitsAcross, placement.unitsDown);
            printer->drawPicture(PicturePrnWork, placement.target);
            ++report.pagesPrinted;
            if (page != n)
                printer->newPage();
        }
        printer->endDocument();
    } catch (...) {
        printer->abortDocument();
        throw;
    }
    return report;
}
