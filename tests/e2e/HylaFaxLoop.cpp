/*
 * Helpers for the HylaFAX loop tests. Each one drives a TovaldeRun or an EmulatedFaxLine.
 * useServer writes the settings and the profile entry that point the program at the private
 * server, so it belongs before the program starts. addFolderRule maps a line to its FAX ID through
 * the suite's "modems" listing, then makes and fills that line's folder with add-folder. callIn
 * writes the pages to a file first and then has the emulated line call with it.
 */
#include "HylaFaxLoop.h"

namespace HylaFaxLoop {

void useServer(TovaldeRun& run, const PrivateHylaFax& server) {
    run.environment().setVariable("TOVALDE_FAX_ENGINE", QByteArray("hylafax"));
    run.setSetting(QStringLiteral("FaxServer"), server.host());
    run.setSetting(QStringLiteral("FaxUser"), QStringLiteral("tovalde"));
    // faxgetty keeps its transfer log, and with it the lines' FAX IDs, from users.
    run.setSetting(QStringLiteral("FaxAdminPassword"),
                   QString::fromLatin1(PrivateHylaFax::adminPassword));
    run.setSetting(QStringLiteral("FaxSpool"), server.spool());
    run.setSetting(QStringLiteral("FaxLockDirectory"), server.spool() + QStringLiteral("/locks"));
    run.setSetting(QStringLiteral("AutoRun"), QStringLiteral("True"));
    run.setProfile(QStringLiteral("Monitor"), QStringLiteral("RingCount"), QStringLiteral("1"));
}

QString addFolderRule(TovaldeRun& run, const EmulatedFaxLine& line, const QString& rule) {
    QString faxId;
    // name, FAX ID, "receiving", status; the server lists the modem "pts/3" for "pts_3"
    for (const QStringList& modem : run.records(QStringLiteral("modems"))) {
        // Example: the server lists the modem "pts/3", which becomes "pts_3" and matches a line
        // whose deviceId is "pts_3". If several modems match, the last one wins.
        if (QString(modem.value(0)).replace('/', '_') == line.deviceId())
            faxId = modem.value(1);
    }
    // When no modem matches, no folder is made and the caller gets empty text to check.
    if (faxId.isEmpty())
        return {};
    const QString key = run.suite({QStringLiteral("add-folder"), QStringLiteral("--fax-id"), faxId,
                                   QStringLiteral("--name"), QStringLiteral("代表")})
                            .trimmed();
    // The key is the trimmed output of add-folder. The rule is appended after "⇒" to whatever
    // value add-folder left under that key, giving the form "101,受信フォルダ1⇒F/…" that the folders
    // use.
    const QString folder = run.profile(QStringLiteral("AGENT-Recv"), key);
    run.setProfile(QStringLiteral("AGENT-Recv"), key, folder + QStringLiteral("⇒") + rule);
    run.setSetting(QStringLiteral("FolderTRans"), QStringLiteral("1"));
    return key;
}

bool callIn(EmulatedFaxLine& line, const std::vector<FaxPage>& pages, const QString& document) {
    std::string error;
    // The error text is dropped; when the pages cannot be written, the line is never asked to
    // call.
    if (!writeFaxPages(document.toStdString(), pages, &error))
        return false;
    line.order(QStringLiteral("call ") + document);
    // The two reports are awaited in order, up to 60 s each. With 2 pages, the second wait is for
    // "call-delivered 2 pages". If the call is not answered, the second wait never starts.
    return line.waitForReport(QStringLiteral("answered"), 60000) &&
           line.waitForReport(QStringLiteral("call-delivered %1 pages").arg(pages.size()), 60000);
}

} // namespace HylaFaxLoop
