// The registry over Wine's system.reg. Input: key path, 0x1F, value name, 0x1F, type (first
// byte, taken modulo 8), 0x1F, data, 0x1F, the file's bytes. Names and text data are CP932.
//
// What must hold: a value that is not set leaves the file byte-identical; one that is set reads
// back as given, every other value of every key reads as before, and setting it again at the
// same moment changes nothing.
#include "Cp932.h"
#include "FuzzSupport.h"
#include "Registry.h"

#include <QDateTime>

#include <map>
#include <vector>

namespace {

using namespace Registry;

struct ValueRead {
    QByteArray name;
    DWORD type = 0;
    QByteArray data;
    LSTATUS status = ERROR_SUCCESS;
    bool operator==(const ValueRead& o) const {
        return name == o.name && type == o.type && data == o.data && status == o.status;
    }
};

// Key paths as the file's section headers spell them, with Wine's doubled backslashes undone.
std::vector<QByteArray> keysIn(const QByteArray& file) {
    std::vector<QByteArray> keys;
    for (const QByteArray& line : file.split('\n')) {
        const qsizetype close = line.indexOf(']');
        if (!line.startsWith('[') || close < 0)
            continue;
        QByteArray path = line.mid(1, close - 1);
        path.replace("\\\\", "\\");
        keys.push_back(path);
        if (keys.size() >= 32)
            break;
    }
    return keys;
}

// Every value of the key but those named `skip`; the open's status alone when it fails.
std::vector<ValueRead> valuesOf(const QByteArray& path, const QByteArray& skip) {
    std::vector<ValueRead> values;
    HKEY key = nullptr;
    if (const LSTATUS status = RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key)) {
        values.push_back({{}, 0, {}, status});
        return values;
    }
    for (DWORD i = 0;; ++i) {
        ValueRead v;
        DWORD nameSize = 1 << 20;
        const LSTATUS named = RegEnumValue(key, i, &v.name, &nameSize, nullptr, nullptr, nullptr);
        if (named == ERROR_NO_MORE_ITEMS)
            break;
        if (named == ERROR_SUCCESS &&
            Cp932::decode(v.name).compare(Cp932::decode(skip), Qt::CaseInsensitive) == 0)
            continue;
        nameSize = 1 << 20;
        DWORD dataSize = 1 << 24;
        v.status = RegEnumValue(key, i, &v.name, &nameSize, &v.type, &v.data, &dataSize);
        values.push_back(v);
    }
    RegCloseKey(key);
    return values;
}

LSTATUS setValue(const QByteArray& path, const QByteArray& name, DWORD type,
                 const QByteArray& data) {
    HKEY key = nullptr;
    if (const LSTATUS status =
            RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ | KEY_SET_VALUE, &key))
        return status;
    const LSTATUS status = RegSetValueEx(key, name, type, data);
    RegCloseKey(key);
    return status;
}

QString describe(const QString& what, const QByteArray& before, const QByteArray& after) {
    return what + QStringLiteral("\n  before: ") + QString::fromLatin1(before.toPercentEncoding()) +
           QStringLiteral("\n  after:  ") + QString::fromLatin1(after.toPercentEncoding());
}

bool isText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool fixedClock = [] {
        setClock([] { return QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC); });
        return true;
    }();
    (void)fixedClock;
    const QList<QByteArray> parts = Fuzz::fields(data, size, 5);
    const QByteArray& path = parts[0];
    const QByteArray& name = parts[1];
    const DWORD type = parts[2].isEmpty() ? REG_SZ : DWORD(quint8(parts[2][0]) % 8);
    const QByteArray& value = parts[3];
    const QByteArray& original = parts[4];

    const QString file = Fuzz::ScratchWorld::instance().root() + QStringLiteral("/wine/system.reg");
    Fuzz::ScratchWorld::put(file, original);
    std::map<QByteArray, std::vector<ValueRead>> before;
    for (const QByteArray& key : keysIn(original))
        before[key] = valuesOf(key, name);

    const LSTATUS status = setValue(path, name, type, value);
    const QByteArray after = Fuzz::ScratchWorld::content(file);
    if (status != ERROR_SUCCESS) {
        FUZZ_CHECK(after == original,
                   describe(QStringLiteral("a refused value (%1) changed the file").arg(status),
                            original, after));
        return 0;
    }

    HKEY key = nullptr;
    FUZZ_CHECK(RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) == ERROR_SUCCESS,
               describe(QStringLiteral("the key is gone"), original, after));
    DWORD readType = 0;
    QByteArray readData;
    DWORD readSize = 1 << 24;
    const LSTATUS read = RegQueryValueEx(key, name, &readType, &readData, &readSize);
    RegCloseKey(key);
    // Text is held as UTF-16: a character with two CP932 codes comes back with one of them.
    const bool sameData =
        isText(type) ? Cp932::decode(readData) == Cp932::decode(value) : readData == value;
    FUZZ_CHECK(read == ERROR_SUCCESS && readType == type && sameData,
               describe(QStringLiteral("the value reads back as %1, type %2: %3")
                            .arg(read)
                            .arg(readType)
                            .arg(QString::fromLatin1(readData.toPercentEncoding())),
                        original, after));

    for (const auto& [keyPath, values] : before)
        FUZZ_CHECK(valuesOf(keyPath, name) == values,
                   describe(QStringLiteral("the values of %1 changed")
                                .arg(QString::fromLatin1(keyPath.toPercentEncoding())),
                            original, after));

    FUZZ_CHECK(
        setValue(path, name, type, value) == ERROR_SUCCESS &&
            Fuzz::ScratchWorld::content(file) == after,
        describe(QStringLiteral("setting the value again changed the file"), original, after));
    return 0;
}
