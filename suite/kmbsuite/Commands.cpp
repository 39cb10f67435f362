/*
 * Implements the kmbsuite subcommands. Each one checks its arguments against a usage line, throws
 * CommandFailure with usageStatus or failedStatus, and prints its results to stdout as tab-joined
 * escaped records. Every command finds the suite directory through SuiteLayout::fromProfile(), so
 * init, which writes that profile entry, comes first. init fills in missing defaults without
 * overwriting anything. receive stores a copy of a document and appends a reception-log entry
 * under the log's lock. add-folder renames or adds a receive folder in KMB32.INI. The remaining
 * commands list records, ask the monitor for its state, write a sample fax or list modems.
 */
#include "Commands.h"

#include "FaxEngine.h"
#include "HfaxdClient.h"
#include "LocalMonitorLink.h"
#include "PrivateProfile.h"
#include "ReceptionLog.h"
#include "RecordFile.h"
#include "SampleFax.h"
#include "SuiteLayout.h"
#include "VbValue.h"
#include "WindowsPaths.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace Commands {
namespace {

constexpr int maxReceiveFolders = 129; // the forwarding program's row capacity
// The upper limit of --pages for sample-fax.
constexpr int maxSamplePages = 999;

// Never returns: it always throws with usageStatus and the command's usage line.
[[noreturn]] void usage(const char* line) {
    throw CommandFailure(usageStatus, QStringLiteral("usage: kmbsuite ") + QLatin1String(line));
}

// Fails with the usage line when CommandLine::parse gives nothing, or when the number of plain
// arguments is not exactly plainCount.
CommandLine parse(const QStringList& arguments, const char* usageLine,
                  const QStringList& valueOptions = {}, const QStringList& switches = {},
                  int plainCount = 0) {
    const auto line = CommandLine::parse(arguments, valueOptions, switches);
    if (!line || line->plain().size() != plainCount)
        usage(usageLine);
    return *line;
}

// Escapes each field with TabRecord::escapeField, then joins the fields with tabs into one UTF-8
// line on stdout.
void printRecord(const QStringList& fields) {
    QStringList escaped;
    for (const QString& field : fields)
        escaped.append(TabRecord::escapeField(field));
    const QByteArray line = (escaped.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
}

// Writes Key=Value unless the key is already there, with whatever value.
void writeIfMissing(const QString& file, const QString& section, const QString& key,
                    const QString& value) {
    // This sentinel is one that no written value should equal, so a key that is present but empty,
    // such as DialPrefix=, counts as present and is kept.
    static const QString absent = QStringLiteral("\x01absent\x01");
    if (PrivateProfile::getString(file, section, key, absent) != absent)
        return;
    if (!PrivateProfile::writeString(file, section, key, value))
        throw CommandFailure(failedStatus, QStringLiteral("cannot write [%1] %2 to %3")
                                               .arg(section, key, QDir::toNativeSeparators(file)));
}

// mkpath also succeeds when the folder already exists, so only a real failure throws.
void makeFolder(const QString& path) {
    if (!QDir().mkpath(path))
        throw CommandFailure(failedStatus,
                             QStringLiteral("cannot make %1").arg(QDir::toNativeSeparators(path)));
}

// A copy of `source` under a new name in `folder`, made under a temporary name first so a
// half-copied document never appears.
QString storeCopy(const QString& source, const QString& folder, const QDateTime& time) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw CommandFailure(failedStatus,
                             QStringLiteral("cannot read %1: %2")
                                 .arg(QDir::toNativeSeparators(source), in.errorString()));
    // The temporary file is made inside the target folder, so that link() stays on one file
    // system.
    QTemporaryFile temporary(QDir(folder).filePath(QStringLiteral(".receiving-XXXXXX")));
    if (!temporary.open())
        throw CommandFailure(failedStatus,
                             QStringLiteral("cannot store in %1: %2")
                                 .arg(QDir::toNativeSeparators(folder), temporary.errorString()));
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(1 << 20);
        // An empty chunk without an error means end of file; with an error, the read failed.
        if (chunk.isEmpty() && in.error() != QFile::NoError)
            throw CommandFailure(failedStatus,
                                 QStringLiteral("cannot read %1: %2")
                                     .arg(QDir::toNativeSeparators(source), in.errorString()));
        if (temporary.write(chunk) != chunk.size())
            throw CommandFailure(
                failedStatus, QStringLiteral("cannot store in %1: %2")
                                  .arg(QDir::toNativeSeparators(folder), temporary.errorString()));
    }
    // Flushed before linking, so the new name never shows a document with data still held in Qt's
    // buffer.
    if (!temporary.flush())
        throw CommandFailure(failedStatus, temporary.errorString());
    // Set before linking because a hard link shares the file's permissions; the stored document
    // ends up as mode 644.
    temporary.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                             QFile::ReadOther);
    const QString suffix = QFileInfo(source).suffix().isEmpty()
                               ? QString()
                               : QLatin1Char('.') + QFileInfo(source).suffix().toLower();
    // Example: a source "page.TIF" gives "RX" + 14 time digits + "_001.tif", or "_002.tif" if the
    // first name is taken. The temporary name is removed when `temporary` goes out of scope,
    // leaving only the linked name.
    const QString stem = QStringLiteral("RX") + time.toString(QStringLiteral("yyyyMMddHHmmss"));
    // link() never replaces an existing file: two receptions in one second get two names.
    for (int n = 1;; ++n) {
        const QString name = QDir(folder).filePath(
            QStringLiteral("%1_%2%3").arg(stem).arg(n, 3, 10, QLatin1Char('0')).arg(suffix));
        if (::link(QFile::encodeName(temporary.fileName()).constData(),
                   QFile::encodeName(name).constData()) == 0)
            return name;
        // Any error other than a name that is already taken stops the copy.
        if (errno != EEXIST)
            throw CommandFailure(
                failedStatus,
                QStringLiteral("cannot store %1").arg(QDir::toNativeSeparators(name)));
    }
}

} // namespace

// --folders defaults to 3 and is limited to 0–129. Every value is written only where it is
// missing, so running init again keeps any edits.
int init(const QStringList& arguments) {
    const char* line = "init [--folders N]";
    const CommandLine options = parse(arguments, line, {QStringLiteral("--folders")});
    const auto folders = options.number(QStringLiteral("--folders"), 3, 0, maxReceiveFolders);
    if (!folders)
        usage(line);

    const QString profile = QString::fromLatin1(SuiteLayout::profileName);
    makeFolder(WindowsPaths::windowsDirectory());
    writeIfMissing(profile, QStringLiteral("Path"), QStringLiteral("KMB Directory"),
                   QString::fromLatin1(SuiteLayout::defaultSuiteDirectory));
    writeIfMissing(profile, QStringLiteral("KMBLOG95-Recv"), QStringLiteral("NumOfRecvFolder"),
                   QString::number(*folders));
    // Example: key "1" gets FAX ID 101 and a folder name ending in 1; key "2" gets 102.
    for (int i = 1; i <= *folders; ++i)
        writeIfMissing(profile, QStringLiteral("AGENT-Recv"), QString::number(i),
                       QStringLiteral("%1,受信フォルダ%2").arg(100 + i).arg(i));
    // Off with three rings, so a program that turns automatic reception on and puts the
    // settings back afterwards is seen doing both.
    writeIfMissing(profile, QStringLiteral("Monitor"), QStringLiteral("AutoReceive"),
                   QStringLiteral("0"));
    writeIfMissing(profile, QStringLiteral("Monitor"), QStringLiteral("RingCount"),
                   QStringLiteral("3"));
    writeIfMissing(profile, QStringLiteral("Modem"), QStringLiteral("DialMode"),
                   QStringLiteral("0"));
    writeIfMissing(profile, QStringLiteral("Modem"), QStringLiteral("DialPrefix"), QString());
    writeIfMissing(profile, QStringLiteral("System"), QStringLiteral("Port"),
                   QStringLiteral("COM1:"));

    // Read after Path is written, so the layout uses the directory the profile already names, or
    // the default just added.
    const SuiteLayout layout = SuiteLayout::fromProfile();
    makeFolder(layout.directory());
    makeFolder(QFileInfo(layout.faxProfiles()).absolutePath());
    makeFolder(QFileInfo(layout.receptionLog()).absolutePath());
    makeFolder(layout.receivedDocuments());
    const QString profiles = layout.faxProfiles();
    const QString section = QStringLiteral("IFAXPROF");
    // PROFILECNT 3 matches the three PROFILENAMEn keys written below.
    writeIfMissing(profiles, section, QStringLiteral("PROFILECNT"), QStringLiteral("3"));
    writeIfMissing(profiles, section, QStringLiteral("PROFILENAME1"), QStringLiteral("本社"));
    writeIfMissing(profiles, section, QStringLiteral("PROFILENAME2"),
                   QStringLiteral("（テンプレート）新しいプロファイル"));
    writeIfMissing(profiles, section, QStringLiteral("PROFILENAME3"), QStringLiteral("大阪支店"));
    // Prints the native suite directory as a one-field record.
    printRecord({layout.directory()});
    return 0;
}

int receive(const QStringList& arguments) {
    const char* line = "receive --fax-id ID [--time \"YYYY/MM/DD hh:mm:ss\"] [--flags F] "
                       "[--result R] FILE";
    const CommandLine options = parse(arguments, line,
                                      {QStringLiteral("--fax-id"), QStringLiteral("--time"),
                                       QStringLiteral("--flags"), QStringLiteral("--result")},
                                      {}, 1);
    // --flags defaults to 1 and --result to 0, each limited to the 16-bit signed range. --time
    // must parse, or else the current time is used.
    const auto flags = options.number(QStringLiteral("--flags"), 1, -32768, 32767);
    const auto result = options.number(QStringLiteral("--result"), 0, -32768, 32767);
    const std::optional<QDateTime> time =
        options.has(QStringLiteral("--time"))
            ? VbValue::parseDateTime(options.value(QStringLiteral("--time")))
            : QDateTime::currentDateTime();
    if (!options.has(QStringLiteral("--fax-id")) || !flags || !result || !time)
        usage(line);
    const QString source = options.plain().first();
    if (!QFileInfo(source).isFile())
        throw CommandFailure(
            failedStatus, QStringLiteral("%1: no such file").arg(QDir::toNativeSeparators(source)));

    const SuiteLayout layout = SuiteLayout::fromProfile();
    makeFolder(layout.receivedDocuments());
    // Stored before the log is locked. If the log update throws a SuiteError, the copy is removed
    // so that no document exists without a log entry.
    const QString document = storeCopy(source, layout.receivedDocuments(), *time);
    try {
        // Under the log's lock, so the index printed is the one the entry has.
        RecordFile::LockedRecordFile log(layout.receptionLog());
        ReceptionLog existing(layout.receptionLog(), layout.directory());
        existing.refresh();
        const QStringList fields = ReceptionRecord::fields(
            *time, *flags, *result, options.value(QStringLiteral("--fax-id")), document,
            layout.directory());
        // The index counts existing entries at or before this time. Example: keys 10, 20, 20, 30
        // and a new key of 20 give index 3.
        const qint64 key = ReceptionRecord::sortKey(*time);
        qsizetype index = 0;
        for (const ReceptionEntry& entry : existing.entries())
            index += entry.sortKey <= key ? 1 : 0;
        log.append(fields);
        printRecord({QString::number(index)});
    } catch (const SuiteError&) {
        QFile::remove(document);
        throw;
    }
    return 0;
}

// Numbers entries from 0 in the order entries() gives them.
int log(const QStringList& arguments) {
    parse(arguments, "log");
    const SuiteLayout layout = SuiteLayout::fromProfile();
    ReceptionLog receptions(layout.receptionLog(), layout.directory());
    receptions.refresh();
    qsizetype index = 0;
    for (const ReceptionEntry& entry : receptions.entries())
        printRecord({QString::number(index++), entry.time, QString::number(entry.flags),
                     QString::number(entry.result), entry.faxId, entry.document});
    return 0;
}

// Prints the send record's records as they are stored.
int outbox(const QStringList& arguments) {
    parse(arguments, "outbox");
    for (const QStringList& record :
         RecordFile::readRecords(SuiteLayout::fromProfile().sendRecord()))
        printRecord(record);
    return 0;
}

// Prints the poke record's records as they are stored.
int pokes(const QStringList& arguments) {
    parse(arguments, "pokes");
    for (const QStringList& record :
         RecordFile::readRecords(SuiteLayout::fromProfile().pokeRecord()))
        printRecord(record);
    return 0;
}

int state(const QStringList& arguments) {
    parse(arguments, "state");
    LocalMonitorLink link(SuiteLayout::fromProfile().monitorServerName());
    // Prints 0 when the monitor gives no state.
    printRecord({QString::number(link.state().value_or(0))});
    return 0;
}

int sampleFax(const QStringList& arguments) {
    const char* line = "sample-fax FILE [--pages N] [--fine]";
    const CommandLine options =
        parse(arguments, line, {QStringLiteral("--pages")}, {QStringLiteral("--fine")}, 1);
    // --pages defaults to 1 and is limited to 1–999; --fine is a switch with no value.
    const auto pages = options.number(QStringLiteral("--pages"), 1, 1, maxSamplePages);
    if (!pages)
        usage(line);
    QString error;
    if (!SampleFax::write(options.plain().first(), *pages, options.has(QStringLiteral("--fine")),
                          &error))
        throw CommandFailure(failedStatus, error);
    return 0;
}

int addFolder(const QStringList& arguments) {
    const char* line = "add-folder --fax-id ID --name NAME";
    const CommandLine options =
        parse(arguments, line, {QStringLiteral("--fax-id"), QStringLiteral("--name")});
    // Both values are trimmed before they are checked, so a FAX ID made only of spaces counts as
    // empty.
    const QString faxId = options.value(QStringLiteral("--fax-id")).trimmed();
    const QString name = options.value(QStringLiteral("--name")).trimmed();
    if (!options.has(QStringLiteral("--fax-id")) || !options.has(QStringLiteral("--name")))
        usage(line);
    // The FAX ID ends at the entry's first comma and the name at its first "⇒": either inside
    // them would change what the forwarding program reads back.
    if (faxId.isEmpty() || faxId.contains(QLatin1Char(',')) || name.contains(QChar(0x21D2)) ||
        faxId.contains(QLatin1Char('\n')) || name.contains(QLatin1Char('\n')))
        throw CommandFailure(usageStatus,
                             QStringLiteral("usage: kmbsuite %1 (the FAX ID without \",\", the "
                                            "name without \"⇒\")")
                                 .arg(QLatin1String(line)));

    const QString profile = QString::fromLatin1(SuiteLayout::profileName);
    const QString folders = QStringLiteral("AGENT-Recv");
    const QString countKey = QStringLiteral("NumOfRecvFolder");
    // A negative count is treated as 0 later by qMax, so the first new folder then gets key 1.
    const int count = int(VbValue::numericValue(
        PrivateProfile::getString(profile, QStringLiteral("KMBLOG95-Recv"), countKey, QString())));
    // A folder with this FAX ID is given the new name and keeps its forwarding rule.
    for (int key = 1; key <= count; ++key) {
        const QString entry =
            PrivateProfile::getString(profile, folders, QString::number(key), QString());
        // An entry matches when the text before its first comma equals the FAX ID. An entry with
        // no comma never matches.
        if (entry.section(QLatin1Char(','), 0, 0) != faxId || !entry.contains(QLatin1Char(',')))
            continue;
        // The forwarding rule is searched for only after the first comma. Example: "101,Old⇒rule"
        // with the name New becomes "101,New⇒rule".
        const qsizetype rule = entry.indexOf(QChar(0x21D2), entry.indexOf(QLatin1Char(',')));
        const QString updated =
            faxId + QLatin1Char(',') + name + (rule < 0 ? QString() : entry.mid(rule));
        if (!PrivateProfile::writeString(profile, folders, QString::number(key), updated))
            throw CommandFailure(failedStatus, QStringLiteral("cannot write KMB32.INI"));
        printRecord({QString::number(key)});
        return 0;
    }
    if (count >= maxReceiveFolders)
        throw CommandFailure(failedStatus, QStringLiteral("KMB32.INI already has %1 receive "
                                                          "folders, the most the forwarding "
                                                          "program reads")
                                               .arg(maxReceiveFolders));
    // Example: a count of 3 gives key 4, and NumOfRecvFolder is set to 4 so that it names the
    // highest key.
    const int key = qMax(count, 0) + 1;
    if (!PrivateProfile::writeString(profile, folders, QString::number(key),
                                     faxId + QLatin1Char(',') + name) ||
        !PrivateProfile::writeString(profile, QStringLiteral("KMBLOG95-Recv"), countKey,
                                     QString::number(key)))
        throw CommandFailure(failedStatus, QStringLiteral("cannot write KMB32.INI"));
    printRecord({QString::number(key)});
    return 0;
}

// Prints one record per modem: its name, its FAX ID, "receiving" or an empty field, and its
// status.
int modems(const QStringList& arguments) {
    parse(arguments, "modems");
    HfaxdClient client(HylaFaxSettings::fromUserSettings());
    const ServerStatus status = serverStatus(client);
    for (const ServerModem& modem : status.modems)
        printRecord({modem.name, modem.faxId(),
                     modem.receiverRunning ? QStringLiteral("receiving") : QString(),
                     modem.status});
    return 0;
}

} // namespace Commands
