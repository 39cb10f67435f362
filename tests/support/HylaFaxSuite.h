#pragma once

#include "PrivateHylaFax.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A test suite over one private HylaFAX server (it takes a second to start, so one per suite,
// not per test), and the emulated fax lines a suite asks for, each served by a faxgetty. Its
// tests skip, saying why, where the server cannot run.
class HylaFaxSuite : public ::testing::Test {
public:
    static void SetUpTestSuite() { server = std::make_unique<PrivateHylaFax>(); }
    static void TearDownTestSuite() {
        lines.clear();
        server.reset();
    }

protected:
    // For a suite's own SetUpTestSuite, after this one's: one more line, in `lines` in the
    // order they were started. `configuration` goes into the line's device configuration.
    static void startLine(const QString& faxNumber, const QString& identifier,
                          const QString& configuration = {}) {
        if (server->isRunning())
            lines.push_back(std::make_unique<EmulatedFaxLine>(*server, faxNumber, identifier,
                                                              QStringList{}, configuration));
    }

    // A derived SetUp calls this first and returns when IsSkipped().
    void SetUp() override {
        if (!server->isRunning())
            GTEST_SKIP() << server->unavailableReason().toStdString();
        for (const auto& line : lines) {
            ASSERT_EQ(line->failure(), QString());
            ASSERT_TRUE(line->waitUntilIdle()) << "a line is still busy from an earlier test";
        }
    }

    static inline std::unique_ptr<PrivateHylaFax> server;
    static inline std::vector<std::unique_ptr<EmulatedFaxLine>> lines;
};
