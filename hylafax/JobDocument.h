#pragma once

#include <QByteArray>
#include <QString>

// The document a job of the fax server carries for a received fax. The server's receiver files
// a page's coded rows in several strips, with no end-of-line after the last row. The server
// re-codes a page of several strips before sending it (its check wants one strip), and its
// sender keeps only the rows that an end-of-line closes: a received fax sent on as it was filed
// loses the last row of every page or some pages. Here Group 3 pages become one strip each, the
// received rows as they were coded, closed with the return-to-control sequence the line ends a
// page with where the last row is open. The server then sends the pages as they are.
namespace JobDocument {

struct Prepared {
    QByteArray bytes;
    // The coding the job must ask for so the server sends the pages as they are: "g31d" for
    // one-dimensional pages, which it would re-code two-dimensionally otherwise; empty for the
    // server's own choice.
    QString dataFormat;
};

// The document to hand to the server for the file at `path`. Throws SuiteError when the file
// cannot be read. A file that needs nothing, is no TIFF, holds pages other than Group 3, or
// cannot be rewritten, is handed over as it is, for the server's own checks to judge.
Prepared prepare(const QString& path);

// Whether T.4 data (one- or two-dimensional) ends with row data that no end-of-line follows.
// `lsbFirst`: the first bit of each byte is its least significant one (TIFF fill order 2).
bool lastRowIsOpen(const QByteArray& data, bool twoDimensional, bool lsbFirst);

// Six end-of-line codes (each with the tag of a one-dimensional row in two-dimensional data),
// from a byte boundary, padded with zeros to whole bytes.
QByteArray returnToControl(bool twoDimensional, bool lsbFirst);

} // namespace JobDocument
