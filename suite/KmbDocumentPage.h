#pragma once

#include <QByteArray>
#include <QString>

class TiffFile;

// The current page of a TIFF fax as the document control shows it: its size, its resolution,
// and its picture in black and white as a 1-bit Windows bitmap.
//
// A page without resolution tags is taken as 204 dots per inch across and 196 lines per inch,
// or 98 when its length says it is a standard page. Its height is the rows that are really in
// the file: a header that claims more rows than the data holds is believed only as far as the
// data goes.
class KmbDocumentPage {
public:
    explicit KmbDocumentPage(TiffFile& file);

    // Why this page has no usable size (empty when it has one).
    QString formatError() const { return formatError_; }

    quint32 width() const { return width_; }
    quint32 height() const { return height_; }
    double dotsPerInch() const { return dotsPerInch_; }
    double linesPerInch() const { return linesPerInch_; }

    // The whole page as a 1-bit bitmap file, rows that libtiff can only partly decode included
    // as they come out. Empty, with the reason in `*why`, when no row of it can be decoded.
    QByteArray bitmap(QString* why) const;

private:
    quint32 rowsInFile(quint32 claimedRows) const;

    TiffFile& file_;
    QString formatError_;
    quint32 width_ = 0;
    quint32 height_ = 0;
    double dotsPerInch_ = 0;
    double linesPerInch_ = 0;
};
