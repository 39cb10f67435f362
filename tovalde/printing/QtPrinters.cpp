/*
 * Adapts Printer to Qt's printer list and the CUPS print service. select() accepts only an
 * installed printer whose device name matches exactly, and QtPrinter takes its paper size and
 * printable area from that printer's page layout. Drawings are scaled from user units to points
 * and coded by a BilevelPdfWriter into a spool file, and endDocument() finishes that file and
 * hands it to cupsPrintFile.
 */
#include "QtPrinters.h"

#include "BilevelPdfWriter.h"
#include "PrintError.h"

#include <QDir>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>

#include <cups/cups.h>
#include <memory>

namespace {

// There are 1440 twips and 72 points to an inch.
constexpr int kTwipsPerPoint = 20;

// Renders the document into a private PDF with the printer's own paper and printable area and
// hands it to the print service only when the document ends, so an interrupted document leaves
// nothing behind.
class QtPrinter : public Printer {
public:
    QtPrinter(const QPrinterInfo& info, const QString& jobTitle)
        : deviceName_(info.printerName()), jobTitle_(jobTitle) {
        QPageLayout layout = QPrinter(info, QPrinter::HighResolution).pageLayout();
        // The printer's own margins, not Qt's default ones: a page spans what the device can
        // really print on.
        layout.setMargins(layout.minimumMargins());
        paper_ = layout.fullRectPoints().size();
        printable_ = layout.paintRectPoints();
        spool_.setFileTemplate(QDir::tempPath() + QStringLiteral("/tovalde-print-XXXXXX.pdf"));
        // Opening the file fixes a unique name for it. The writer reopens that path on the first
        // drawing, and the file is removed when this printer is destroyed.
        if (!spool_.open())
            throw PrintError(QStringLiteral("印刷用のファイルを作成できませんでした: %1")
                                 .arg(spool_.errorString()));
        spool_.close();
    }

    QSize printableArea() const override { return (printable_.size() * kTwipsPerPoint).toSize(); }

    void setUserScale(double unitsAcross, double unitsDown) override {
        unitsAcross_ = unitsAcross;
        unitsDown_ = unitsDown;
    }

    void drawPicture(const QImage& picture, const QRectF& target) override {
        // The test is negated so that a NaN scale fails too; if setUserScale was never called,
        // both values are still 0.
        if (!(unitsAcross_ > 0) || !(unitsDown_ > 0))
            throw PrintError(QStringLiteral("印刷可能な範囲の倍率が正しくありません（%1 x %2）。")
                                 .arg(unitsAcross_)
                                 .arg(unitsDown_));
        // The writer exists only after a drawing, so nothing is written for a document that draws
        // nothing; a pending newPage closes the current sheet first.
        if (!pdf_) {
            pdf_ = std::make_unique<BilevelPdfWriter>(spool_.fileName());
            pdf_->beginSheet(paper_);
        } else if (pageWanted_) {
            pdf_->endSheet();
            pdf_->beginSheet(paper_);
        }
        pageWanted_ = false;
        // Points per user unit: 540 printable points over 1728 units gives 0.3125, so a target
        // 1728 units wide spans the whole printable width.
        const double across = printable_.width() / unitsAcross_;
        const double down = printable_.height() / unitsDown_;
        pdf_->drawPicture(picture, QRectF(printable_.left() + target.left() * across,
                                          printable_.top() + target.top() * down,
                                          target.width() * across, target.height() * down));
    }

    void newPage() override {
        // Before the first drawing there is no sheet to leave, and repeated calls still make only
        // one new sheet.
        if (pdf_)
            pageWanted_ = true;
    }

    void endDocument() override {
        if (!pdf_)
            return;
        pdf_->endSheet();
        pdf_->finish(jobTitle_);
        // Destroying the writer closes its file before the print service reads it.
        pdf_.reset();
        pageWanted_ = false;
        const QByteArray file = QFile::encodeName(spool_.fileName());
        const QByteArray printer = deviceName_.toUtf8();
        const QByteArray title = jobTitle_.toUtf8();
        // cupsPrintFile returns the job id, or 0 on failure.
        if (cupsPrintFile(printer.constData(), file.constData(), title.constData(), 0, nullptr) ==
            0)
            throw PrintError(QStringLiteral("プリンタ %1 が印刷を受け付けませんでした: %2")
                                 .arg(deviceName_, QString::fromUtf8(cupsLastErrorString())));
    }

    void abortDocument() override {
        pdf_.reset();
        pageWanted_ = false;
    }

private:
    QString deviceName_;
    QString jobTitle_;
    QSizeF paper_;     // points
    QRectF printable_; // points from the sheet's top-left corner
    QTemporaryFile spool_;
    std::unique_ptr<BilevelPdfWriter> pdf_;
    double unitsAcross_ = 0;
    double unitsDown_ = 0;
    bool pageWanted_ = false;
};

} // namespace

QStringList QtPrinters::deviceNames() const {
    return QPrinterInfo::availablePrinterNames();
}

std::unique_ptr<Printer> QtPrinters::select(const QString& deviceName, const QString& jobTitle) {
    const QPrinterInfo info = QPrinterInfo::printerInfo(deviceName);
    if (info.isNull() || info.printerName() != deviceName)
        throw PrintError(
            QStringLiteral("プリンタ %1 はインストールされていません。").arg(deviceName));
    return std::make_unique<QtPrinter>(info, jobTitle);
}
