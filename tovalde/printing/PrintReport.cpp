#include "PrintReport.h"

#include <QStringList>

QString PrintReport::printerMissingReason() {
    return QStringLiteral("このデバイス名のプリンタがインストールされていません。");
}

QString PrintReport::summary() const {
    const QString nothingPrinted = QStringLiteral("何も印刷できませんでした");
    if (!notStarted.isEmpty())
        return nothingPrinted + QStringLiteral(": ") + notStarted;
    // Every part is a whole sentence; the document control's words for a page stand in
    // brackets, so one page's reason cannot run into the next page's.
    QStringList parts;
    if (pagesPrinted == 0)
        parts << nothingPrinted + QStringLiteral("。");
    else if (!leftOut.isEmpty())
        parts << QStringLiteral("%1 ページ中 %2 ページを印刷しました。")
                     .arg(pagesPrinted + leftOut.size())
                     .arg(pagesPrinted);
    const QString fullStop = QStringLiteral("。");
    for (const LeftOutPage& page : leftOut) {
        QString reason = page.reason;
        if (reason.endsWith(fullStop))
            reason.chop(fullStop.size());
        parts << QStringLiteral("%1 ページ目は印刷できませんでした（%2）。")
                     .arg(page.page)
                     .arg(reason);
    }
    if (!pagesEndEarly.isEmpty())
        parts << pagesEndEarly;
    return parts.join(QString());
}
