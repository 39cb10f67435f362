#include "MailDelivery.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QTimer>

namespace MailDelivery {

Delivery start(std::function<MailResult(const SmtpTransfer::Stop&)> send) {
    auto promise = std::make_shared<QPromise<MailResult>>();
    Delivery delivery{promise->future(), std::make_shared<SmtpTransfer::Stop>()};
    promise->start();
    // The worker holds the stop as long as it sends, however soon the waiting side lets go.
    QThreadPool::globalInstance()->start([promise, stop = delivery.stop, send = std::move(send)] {
        promise->addResult(send(*stop));
        promise->finish();
    });
    return delivery;
}

MailResult await(const Delivery& delivery, int maxWaitMs, const std::function<bool()>& stopWanted) {
    const QFuture<MailResult>& future = delivery.result;
    const QDeadlineTimer deadline(maxWaitMs);
    const auto stopIfWanted = [&] {
        if (stopWanted && stopWanted())
            delivery.stop->request();
    };
    if (QCoreApplication::instance()) {
        // The watcher's notice of the end, and the timer at the bound, wake the waiting loop.
        QFutureWatcher<MailResult> watcher;
        watcher.setFuture(future);
        QTimer bound;
        bound.setSingleShot(true);
        bound.start(maxWaitMs);
        stopIfWanted();
        while (!future.isFinished() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            stopIfWanted();
        }
    } else {
        // Nothing to keep running, nobody to change their mind: the thread just waits.
        stopIfWanted();
        QFuture<MailResult>(future).waitForFinished();
    }
    if (future.isFinished() && future.resultCount() > 0)
        return future.result();
    MailResult late;
    late.outcome = MailResult::Outcome::Temporary;
    late.reason = QStringLiteral("メールサーバーから %1 秒以内に応答がありませんでした。")
                      .arg(maxWaitMs / 1000);
    return late;
}

} // namespace MailDelivery
