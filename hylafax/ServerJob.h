#pragma once

#include "HfaxdClient.h"

#include <QString>

#include <functional>

// A fax job as the engine hands it to the server: one stored document to one number.
struct ServerJob {
    QString dialString;
    QString document; // the server's name for an uploaded file (STOT), e.g. "tmp/doc123"
    QString tag;      // JOBINFO, shown by faxstat
    QString fromUser;
    int linesPerInch = 98;
    QString dataFormat; // DATAFORMAT ("g31d", "g32d", "g4"); empty: the server's choice
};

// Submits the job in the open session and returns its number; throws SuiteError with the
// server's reply when it refuses a step. `created` runs once the job exists on the server and
// before its document is added (tests use it to disturb the job's queue file).
int submitJob(HfaxdClient& client, const ServerJob& job,
              const std::function<void(int job)>& created = {});
