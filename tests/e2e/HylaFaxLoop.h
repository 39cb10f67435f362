#pragma once

#include "FaxPages.h"
#include "PrivateHylaFax.h"
#include "TovaldeRun.h"

#include <QString>

#include <vector>

// The loop through a private fax server with only the telephone lines simulated, as the loop
// test and its benchmark set it up: a receiving line and a sending line, each an emulated modem
// served by faxgetty, and the built program over the server with the fax-server engine.
namespace HylaFaxLoop {

inline const QString kReceivingNumber = QStringLiteral("+81.3.5555.0161");
inline const QString kSendingNumber = QStringLiteral("+81.3.5555.0162");
// Added to the receiving line's configuration: faxgetty marks it down for the scheduler when
// it is ready, so it is given no outbound job and what is forwarded leaves on the other line.
inline const QString kReceiveOnly = QStringLiteral("ModemReadyState:\tD\n");

// Points the program at the server (the engine chosen for this run by TOVALDE_FAX_ENGINE, as
// a user may), waiting from its start, and the server's receivers answering the first ring.
void useServer(TovaldeRun& run, const PrivateHylaFax& server);

// Makes the receive folder of `line` as a user does (its FAX ID from `kmbsuite modems`, the
// folder by `kmbsuite add-folder`) and gives it `rule` ("F/0312345678＞ローカルモデム") as the
// rule editor writes it. The folder's key in "AGENT-Recv", or empty text when the line was not
// listed.
QString addFolderRule(TovaldeRun& run, const EmulatedFaxLine& line, const QString& rule);

// A call on `line` offering `pages`, written to `document` first. False when the line did not
// deliver them all.
bool callIn(EmulatedFaxLine& line, const std::vector<FaxPage>& pages, const QString& document);

} // namespace HylaFaxLoop
