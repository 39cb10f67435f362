#pragma once

#include <QByteArray>
#include <QString>

// A PDF of a received fax, for people whose mail program shows no TIFF.
//
// Made by libtiff's own converter (tiff2pdf, package libtiff-tools): it carries each page's
// bilevel image into the PDF as CCITT G4 data, so the PDF is about as small as the fax itself,
// loses nothing, and every page keeps the size its resolution gives it (a fine fax's 196 lines
// per inch included). Drawing the pages through a painter instead would store them as deflated
// bitmaps, many times larger, and would need the GUI library in the sending thread.
namespace FaxPdf {

struct Result {
    QByteArray pdf; // empty on failure
    QString error;  // why there is no PDF
};

// Every page of the TIFF fax at `tiffPath`, which holds `pages` pages; a PDF with fewer pages
// (a document cut short) is an error, not a PDF that quietly lacks pages. Never takes longer
// than `timeoutMs`.
Result fromTiff(const QString& tiffPath, int pages, int timeoutMs = 60000);

// The number of pages a PDF made by tiff2pdf says it has; -1 when it says none.
int pageCount(const QByteArray& pdf);

} // namespace FaxPdf
