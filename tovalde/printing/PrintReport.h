#pragma once

#include <QList>
#include <QString>

// What became of one received fax sent to a printer: the pages on the job, the pages left out
// with the document control's reason for each, and why nothing was tried at all when that is
// so. Forwarding writes it to its log.
struct PrintReport {
    struct LeftOutPage {
        int page = 0;
        QString reason;
    };

    int pagesPrinted = 0;
    QList<LeftOutPage> leftOut;
    // The document control's reason why the document's pages end before its chain of pages
    // does (a damaged link): pages after it cannot be numbered, so they are not in leftOut.
    QString pagesEndEarly;
    // Why no page was tried: no such printer, or the document has no pages (with the document
    // control's reason).
    QString notStarted;
    // Nothing was tried because no printer has that device name: a printer that comes back may
    // print it yet, where a document without pages never will.
    bool printerMissing = false;

    bool anythingPrinted() const { return pagesPrinted > 0; }

    // One line for the forwarding log; empty when every page is on paper.
    QString summary() const;

    // Why nothing was tried when no printer has the rule's device name.
    static QString printerMissingReason();
};
