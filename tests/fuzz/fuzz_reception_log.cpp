// The reception log. Input: a split point (decimal), 0x1F, the log's bytes.
//
// What must hold: every complete line is an entry or counted as skipped; entries come in time
// order; a log read in two looks (the first ending anywhere, even inside a line) gives what one
// look gives; and every entry written back by the log's own writer reads back as itself.
#include "FuzzSupport.h"
#include "ReceptionLog.h"
#include "TabRecord.h"
#include "VbValue.h"

#include <QFile>

namespace {

QString show(const ReceptionEntry& e) {
    return QStringLiteral("%1|%2|%3|%4|%5")
        .arg(e.time)
        .arg(e.flags)
        .arg(e.result)
        .arg(e.faxId, e.document);
}

bool same(const ReceptionEntry& a, const ReceptionEntry& b) {
    return a.time == b.time && a.flags == b.flags && a.result == b.result && a.faxId == b.faxId &&
           a.document == b.document && a.sortKey == b.sortKey;
}

void append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(bytes) != bytes.size())
        Fuzz::fail(__FILE__, __LINE__, "append", path);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Reception times are local times: one zone without daylight saving keeps runs repeatable.
    static const bool utc = qputenv("TZ", "UTC");
    (void)utc;
    const Fuzz::ScratchWorld& world = Fuzz::ScratchWorld::instance();
    const QString suite = world.root() + QStringLiteral("/suite");
    const QList<QByteArray> parts = Fuzz::fields(data, size, 2);
    const QByteArray& bytes = parts[1];

    const QString whole = world.root() + QStringLiteral("/whole.log");
    Fuzz::ScratchWorld::put(whole, bytes);
    ReceptionLog log(whole, suite);
    log.refresh();
    const auto& entries = log.entries();
    FUZZ_CHECK(qsizetype(entries.size()) + log.malformedLines() == bytes.count('\n'),
               QStringLiteral("%1 entries, %2 skipped, %3 lines")
                   .arg(entries.size())
                   .arg(log.malformedLines())
                   .arg(bytes.count('\n')));
    for (size_t i = 1; i < entries.size(); ++i)
        FUZZ_CHECK(entries[i - 1].sortKey <= entries[i].sortKey,
                   show(entries[i - 1]) + QStringLiteral(" before ") + show(entries[i]));

    const qsizetype split = qBound<qsizetype>(0, parts[0].toLongLong(), bytes.size());
    const QString stepwise = world.root() + QStringLiteral("/stepwise.log");
    Fuzz::ScratchWorld::put(stepwise, bytes.left(split));
    ReceptionLog twoLooks(stepwise, suite);
    twoLooks.refresh();
    append(stepwise, bytes.mid(split));
    twoLooks.refresh();
    FUZZ_CHECK(twoLooks.entries().size() == entries.size() &&
                   std::equal(entries.begin(), entries.end(), twoLooks.entries().begin(), same) &&
                   twoLooks.malformedLines() == log.malformedLines(),
               QStringLiteral("split at %1: %2 entries, %3 skipped")
                   .arg(split)
                   .arg(twoLooks.entries().size())
                   .arg(twoLooks.malformedLines()));

    for (const ReceptionEntry& entry : entries) {
        const auto time = VbValue::parseDateTime(entry.time);
        FUZZ_CHECK(time, show(entry));
        QByteArray line = TabRecord::encodeRecord(ReceptionRecord::fields(
            *time, entry.flags, entry.result, entry.faxId, entry.document, suite));
        line.chop(1);
        const auto again = ReceptionRecord::parse(line, suite);
        FUZZ_CHECK(again && same(*again, entry),
                   show(entry) + QStringLiteral(" -> ") + QString::fromUtf8(line));
    }
    return 0;
}
