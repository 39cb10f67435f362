#include "MailDelivery.h"

#include <QPromise>
#include <QThreadPool>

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

} // namespace MailDelivery
