// The small value helpers stored data goes through: numbers and dates in the run-time's text
// forms, the text-compare search, CP932 and the tab-separated records. Input: text A, 0x1F,
// text B, 0x1F, raw bytes C.
#include "Cp932.h"
#include "FuzzSupport.h"
#include "TabRecord.h"
#include "VbValue.h"

#include <cmath>

namespace {

QString show(const QString& text) {
    QString out;
    for (const QChar c : text)
        out += c.unicode() < 0x20 || c.unicode() > 0x7E
                   ? QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'))
                   : QString(c);
    return out;
}

QString show(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' '));
}

void checkNumbers(const QString& text) {
    const double value = VbValue::numericValue(text);
    FUZZ_CHECK(std::isfinite(value), show(text));
    FUZZ_CHECK(VbValue::numericValue(QStringLiteral(" \t") + text) == value, show(text));

    // The decimal form reads back as a number with the same decimal form.
    const QString decimal = VbValue::decimalText(value);
    FUZZ_CHECK(VbValue::decimalText(VbValue::numericValue(decimal)) == decimal,
               show(text) + QStringLiteral(" -> ") + decimal);

    const qint64 rounded = VbValue::roundHalfEven(value);
    if (std::fabs(value) < 4e18) {
        FUZZ_CHECK(std::fabs(double(rounded) - value) <= 0.5, decimal);
        if (std::fabs(double(rounded) - value) == 0.5)
            FUZZ_CHECK(rounded % 2 == 0, decimal);
    }
    const auto small = VbValue::toInteger16(value);
    if (small)
        FUZZ_CHECK(*small == rounded, decimal);
    else
        FUZZ_CHECK(rounded < -32768 || rounded > 32767, decimal);
}

void checkDates(const QString& text) {
    const auto time = VbValue::parseDateTime(text);
    if (!time) {
        FUZZ_CHECK(!VbValue::secondsBetween(text, text), show(text));
        return;
    }
    FUZZ_CHECK(time->isValid(), show(text));
    FUZZ_CHECK(VbValue::secondsBetween(text, text) == 0, show(text));
    // The written form of what was read reads back as the same moment.
    const QString written = VbValue::formatDateTime(*time);
    const auto again = VbValue::parseDateTime(written);
    FUZZ_CHECK(again && *again == *time, show(text) + QStringLiteral(" -> ") + written);
}

void checkSearch(const QString& haystack, const QString& needle, int start) {
    const int found = VbValue::findText(haystack, needle, start);
    const int from = std::max(start, 1);
    FUZZ_CHECK(found == 0 || (found >= from && found <= haystack.size() + 1),
               show(haystack) + QStringLiteral(" / ") + show(needle));
    if (found > 0)
        FUZZ_CHECK(VbValue::findText(haystack, needle, found) == found,
                   show(haystack) + QStringLiteral(" / ") + show(needle));
    if (!haystack.isEmpty())
        FUZZ_CHECK(VbValue::findText(haystack, haystack) == 1, show(haystack));
}

void checkCp932(const QString& text, const QByteArray& bytes) {
    const QString decoded = Cp932::decode(bytes);
    if (Cp932::isValid(bytes)) {
        // Some characters have two codes; the text, not the bytes, survives a round trip.
        bool ok = false;
        const QByteArray again = Cp932::encode(decoded, &ok);
        FUZZ_CHECK(ok && Cp932::decode(again) == decoded, show(bytes));
    }
    for (const int limit : {0, 1, 2, 255, int(bytes.size()) - 1}) {
        const int length = Cp932::truncatedLength(bytes, limit);
        FUZZ_CHECK(length >= 0 && length <= std::max(limit, 0) && length <= bytes.size(),
                   show(bytes));
        if (Cp932::isValid(bytes))
            FUZZ_CHECK(Cp932::isValid(bytes.left(length)), show(bytes));
    }
    bool ok = false;
    const QByteArray encoded = Cp932::encode(text, &ok);
    if (ok) {
        const QString stored = Cp932::decode(encoded);
        FUZZ_CHECK(Cp932::isValid(encoded), show(text));
        FUZZ_CHECK(Cp932::decode(Cp932::encode(stored)) == stored, show(text));
        FUZZ_CHECK(stored.size() == text.size(),
                   show(text) + QStringLiteral(" -> ") + show(stored));
    }
}

void checkRecords(const QString& text, const QByteArray& bytes) {
    // Any fields come back from their line, whatever they hold.
    const QStringList fields = text.split(QChar(0x0001));
    QByteArray line = TabRecord::encodeRecord(fields);
    FUZZ_CHECK(line.endsWith('\n') && line.count('\n') == 1, show(text));
    line.chop(1);
    const auto decoded = TabRecord::decodeRecord(line);
    FUZZ_CHECK(decoded && *decoded == fields, show(text) + QStringLiteral(" -> ") + show(line));

    // A line that decodes is written back as a line that decodes to the same fields.
    const auto read = TabRecord::decodeRecord(bytes);
    if (read) {
        QByteArray again = TabRecord::encodeRecord(*read);
        again.chop(1);
        FUZZ_CHECK(TabRecord::decodeRecord(again) == read, show(bytes));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QList<QByteArray> parts = Fuzz::fields(data, size, 3);
    const QString a = QString::fromUtf8(parts[0]);
    const QString b = QString::fromUtf8(parts[1]);
    const QByteArray& c = parts[2];
    checkNumbers(a);
    checkDates(a);
    checkSearch(a, b, c.isEmpty() ? 1 : int(static_cast<signed char>(c[0])));
    checkCp932(a, c);
    checkRecords(a, c);
    return 0;
}
