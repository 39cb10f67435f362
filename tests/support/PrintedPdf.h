#pragma once

#include <QImage>
#include <QList>
#include <QString>

// What a printed PDF holds, read with poppler's pdfimages: the pictures on its pages and the
// size they are drawn at.
struct PrintedPicture {
    int page = 0;
    int width = 0; // pixels
    int height = 0;
    double xPpi = 0; // pixels per inch on paper, as whole numbers
    double yPpi = 0;

    double widthInches() const { return width / xPpi; }
    double heightInches() const { return height / yPpi; }
};

// Every picture in `pdf`, in page order.
QList<PrintedPicture> picturesIn(const QString& pdf);

// The first picture on `page` of `pdf`, as it is stored there; `scratchFolder` holds it briefly.
QImage pictureOnPage(const QString& pdf, int page, const QString& scratchFolder);
