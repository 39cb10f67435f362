#pragma once

#include "HylaFaxSuite.h"
#include "PrivateSmtp.h"

#include <memory>

// A HylaFAX suite whose tests also mail: one private mail server for the suite, started by the
// first test that needs it, emptied for each test that asks for it.
class HylaFaxMailSuite : public HylaFaxSuite {
public:
    static void TearDownTestSuite() {
        smtp.reset();
        HylaFaxSuite::TearDownTestSuite();
    }

protected:
    // The mail server, started if need be and emptied; empty text, or why it cannot run (the
    // caller then skips with it).
    static QString readyMailServer() {
        if (!smtp)
            smtp = std::make_unique<PrivateSmtp>();
        if (!smtp->isRunning())
            return smtp->unavailableReason();
        smtp->clear();
        return {};
    }

    static inline std::unique_ptr<PrivateSmtp> smtp;
};
