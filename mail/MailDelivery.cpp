#include "MailDelivery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

#include <memory>

namespace MailDelivery {

QFuture<MailResult> start(std::function<MailResult()> send) {
    auto promise = std::make_shared<QPromise<MailResult>>();
    QFuture<MailResult> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, send = std::move(send)] {
        promise->addResult(send());
        promise->finish();
    });
    return future;
}

MailResult await(const QFuture<MailResult>& future, int maxWaitMs) {
    const QDeadlineTimer deadline(maxWaitMs);
    if (QCoreApplication::instance()) {
        // The watcher's notice of the end, and the timer at the bound, wake the waiting loop.
        QFutureWatcher<MailResult> watcher;
        watcher.setFuture(future);
        QTimer bound;
        bound.setSingleShot(true);
        bound.start(maxWaitMs);
        while (!future.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        // Nothing to keep running: the thread just waits.
        QFuture<MailResult>(future).waitForFinished();
    }
    if (future.isFinished() && future.resultCount() > 0)
        return future.result();
    MailResult late;
    late.outcome = MailResult::Outcome::Temporary;
    late.reason = QStringLiteral("the mail had no answer within %1 s").arg(maxWaitMs / 1000);
    return late;
}

} // namespace MailDelivery
