#include "ServerJob.h"

namespace {

// How long a job may try (days, hours, minutes): three hours, as the server's own client asks.
// The scheduler refuses a job whose limit the client left unset.
const QString jobTimeLimit = QStringLiteral("000259");

} // namespace

int submitJob(HfaxdClient& client, const ServerJob& job, const std::function<void(int)>& created) {
    // The parameters are set on the session's default job, and the new job copies them. hfaxd
    // writes a new job to its queue file at once and, whenever that file looks newer than its
    // own note of it (a write at a second's turn), reads the file back before each command. A
    // file still without a dial string does not read back cleanly, so every later command
    // would put the blank job back and the submission would be refused for a missing
    // DIALSTRING. A job born complete reads back as it is; only the document is added after.
    client.require(QStringLiteral("JOB default"));
    for (const QString& parameter :
         {QStringLiteral("LASTTIME ") + jobTimeLimit,
          QStringLiteral("FROMUSER ") + HfaxdClient::quoted(job.fromUser),
          QStringLiteral("NOTIFY \"none\""),
          QStringLiteral("JOBINFO ") + HfaxdClient::quoted(job.tag),
          QStringLiteral("DIALSTRING ") + HfaxdClient::quoted(job.dialString),
          QStringLiteral("VRES %1").arg(job.linesPerInch)})
        client.require(QStringLiteral("JPARM ") + parameter);
    const auto id = ReplyText::newJobId(client.require(QStringLiteral("JNEW")));
    if (!id)
        throw SuiteError(QStringLiteral("FAXサーバーが送信ジョブを作成しませんでした。"));
    if (created)
        created(*id);
    // A setting only some jobs make goes on the job itself: made on the default job, it would
    // stay there for the jobs after it.
    if (!job.dataFormat.isEmpty())
        client.require(QStringLiteral("JPARM DATAFORMAT ") + HfaxdClient::quoted(job.dataFormat));
    client.require(QStringLiteral("JPARM DOCUMENT ") + job.document);
    client.require(QStringLiteral("JSUBM"));
    return *id;
}
