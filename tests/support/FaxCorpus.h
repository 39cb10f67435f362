#pragma once

#include "PrintedPdf.h"

#include <QImage>
#include <QList>
#include <QRect>
#include <QSizeF>
#include <QString>

// One fax of the corpus and what is known of it from the way it was made (never read back from
// the file itself).
struct CorpusFax {
    QString name; // what the fax is and who made it
    QString path;
    int pages = 1;
    int undecodablePage = 0; // a page of which nothing can be decoded (0: none)
    int width = 0;           // dots across
    double paperLength = 0;  // the page's length in inches: its lines are length x linesPerInch
    double dotsPerInch = 0;  // the resolution the page was made at
    double linesPerInch = 0;

    // The lines of each page, give or take what the producer adds or rounds.
    int expectedLines() const { return int(paperLength * linesPerInch + 0.5); }
};

// Real TIFF faxes, made at test time in a folder of their own by tools nobody here wrote:
// Ghostscript's fax devices, tiffcp, tiffset, fax2tiff, efax's efix and ImageMagick, plus the
// damage a transmission leaves. Making it takes a few seconds; a test program makes it once.
//
// Every page shows a black square of squareMillimetres whose top-left corner lies
// squareLeftMillimetres from the left and squareTopMillimetres from the top of the page, and
// nothing else black within searchMillimetres of the top-left corner.
class FaxCorpus {
public:
    static constexpr double squareMillimetres = 40;
    static constexpr double squareLeftMillimetres = 20;
    static constexpr double squareTopMillimetres = 30;
    static constexpr double searchMillimetres = 80;

    explicit FaxCorpus(const QString& folder);

    // The corpus made once for the whole test program, on first use, in a temporary folder of
    // its own that goes when the program ends.
    static const FaxCorpus& shared();

    QString folder() const { return folder_; }

    // Empty when some tool is missing or failed; failure() says which.
    const QList<CorpusFax>& faxes() const { return faxes_; }
    QString failure() const { return failure_; }

    // The bounding box of the dark dots within the search area of `picture`, a page drawn at the
    // given resolution; empty when there are none.
    static QRect squareIn(const QImage& picture, double dotsPerInch, double linesPerInch);

    // The square of a page of `fax` as `printed` in `pdf` shows it, in millimetres on paper.
    static QSizeF printedSquare(const CorpusFax& fax, const QString& pdf,
                                const PrintedPicture& printed, const QString& scratchFolder);

private:
    QString make();
    QString run(const QString& program, const QStringList& arguments,
                const QString& standardOutput = {});
    QString ghostscript(const QString& out, const QString& device, const QString& resolution,
                        const QStringList& options);

    QString folder_;
    QList<CorpusFax> faxes_;
    QString failure_;
};
