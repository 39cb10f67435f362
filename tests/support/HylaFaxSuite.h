#pragma once

#include "PrivateHylaFax.h"

#include <gtest/gtest.h>
#include <memory>

// A test suite over one private HylaFAX server (it takes a second to start, so one per suite,
// not per test), and when a suite asks for it one emulated fax line served by a faxgetty. Its
// tests skip, saying why, where the server cannot run.
class HylaFaxSuite : public ::testing::Test {
public:
    static void SetUpTestSuite() { server = std::make_unique<PrivateHylaFax>(); }
    static void TearDownTestSuite() {
        line.reset();
        server.reset();
    }

protected:
    // For a suite's own SetUpTestSuite, after this one's.
    static void startLine(const QString& faxNumber, const QString& identifier) {
        if (server->isRunning())
            line = std::make_unique<EmulatedFaxLine>(*server, faxNumber, identifier);
    }

    // A derived SetUp calls this first and returns when IsSkipped().
    void SetUp() override {
        if (!server->isRunning())
            GTEST_SKIP() << server->unavailableReason().toStdString();
        if (line) {
            ASSERT_EQ(line->failure(), QString());
            ASSERT_TRUE(line->waitUntilIdle()) << "the line is still busy from an earlier test";
        }
    }

    static inline std::unique_ptr<PrivateHylaFax> server;
    static inline std::unique_ptr<EmulatedFaxLine> line;
};
