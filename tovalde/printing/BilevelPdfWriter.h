#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// A print job written as a PDF file a sheet at a time, each picture a black-and-white image
// coded the way fax pages are coded anyway (CCITT Group 4). Pictures of any other kind are
// printed in black and white too: what this program prints are received faxes.
//
// Only the sheet being drawn is in memory, and of it only its pictures' coded data, so a long
// fax takes no more memory than a short one. Coding a fax page this way is several times faster
// than the general-purpose compression of a PDF library, and the print service reads it as
// quickly. Failures are PrintError.
class BilevelPdfWriter {
public:
    // Writes to `path`, replacing what is there.
    explicit BilevelPdfWriter(const QString& path);

    // Starts a sheet of `paperPoints` (1/72 inch).
    void beginSheet(const QSizeF& paperPoints);
    // Draws `picture` stretched into `target`, in points from the sheet's top-left corner.
    void drawPicture(const QImage& picture, const QRectF& target);
    void endSheet();

    // Writes what makes the file a complete PDF; `title` names the document.
    void finish(const QString& title);

private:
    // Starts object `number` (1-based) where the file is now.
    void beginObject(int number);
    int newObject();
    void write(const QByteArray& bytes);

    QFile file_;
    QList<qint64> objectOffsets_; // by object number - 1
    QList<int> sheets_;           // their page objects
    // The sheet being drawn.
    QSizeF paper_;
    QByteArray contents_;
    QList<int> pictures_; // their image objects
};
