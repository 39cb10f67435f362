#pragma once

#include "GTestQtText.h"
#include "PrivateCups.h"

#include <QStringList>

#include <gtest/gtest.h>
#include <memory>

// A test suite over one private print service with PDF queues (it takes a while to start, so one
// per suite, not per test). Its tests skip, saying why, where the service cannot run, and fail
// where it runs but a queue could not be added.
class PrintServiceSuite : public ::testing::Test {
protected:
    // For a suite's own SetUpTestSuite: the service with a PDF queue of each name.
    static void startWithQueues(const QStringList& queues) {
        cups = std::make_unique<PrivateCups>();
        if (!cups->isRunning())
            return;
        for (const QString& queue : queues) {
            QString error;
            if (!cups->addPdfQueue(queue, &error)) {
                queueError = error.isEmpty()
                                 ? QStringLiteral("the queue %1 cannot be added").arg(queue)
                                 : error;
                return;
            }
        }
    }
    static void TearDownTestSuite() {
        cups.reset();
        queueError.clear();
    }

    void SetUp() override {
        if (!cups->isRunning())
            GTEST_SKIP() << "no private print service: " << cups->unavailableReason().toStdString();
        ASSERT_EQ(queueError, QString());
    }

    static inline std::unique_ptr<PrivateCups> cups;
    static inline QString queueError;
};
