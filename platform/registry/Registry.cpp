/*
 * Emulates part of the Windows registry API over Wine's system.reg under the prefix, with
 * HKEY_LOCAL_MACHINE as a fixed root whose path is empty. RegOpenKeyEx resolves a path in the
 * parsed file and hands out a heap KeyHandle holding a copy of that key's values, and the later
 * query, enumerate and set calls work on that copy. Each handle stays in g_openKeys until
 * RegCloseKey deletes it, and only handles found there or the root are accepted. load reuses the
 * last parse while the file's stamp is unchanged. Strings are stored as UTF-16LE and pass in and
 * out as CP932 bytes.
 */
#include "Registry.h"

#include "Cp932.h"
#include "FileReplacement.h"
#include "FileStamp.h"
#include "WindowsPaths.h"
#include "WineRegistryFile.h"
#include "WineRegistryText.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>
#include <optional>
#include <set>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRegistry, "platform.registry")

namespace Registry {

struct KeyHandle {
    QString path; // with links followed; empty for the machine root
    bool writable = false;
    std::vector<WineRegistryFile::Value> values;
};

namespace {

// The root handle is never deleted and is never writable, so values can only be set through a key
// opened below it.
KeyHandle g_machineRoot;
// Every handle RegOpenKeyEx has returned and RegCloseKey has not yet freed; a pointer not found
// here is rejected before it is dereferenced.
std::set<const KeyHandle*> g_openKeys;
// Empty until setClock is called; now() then falls back to the current UTC time, which is stamped
// on keys that RegSetValueEx changes.
std::function<QDateTime()> g_clock;

QString registryFilePath() {
    return WindowsPaths::winePrefix() + QStringLiteral("/system.reg");
}

bool isValidHandle(HKEY key) {
    return key == &g_machineRoot || g_openKeys.count(key) > 0;
}

bool isStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The last file parsed, with the stamp of that version of it.
struct ParsedFile {
    QString path;
    FileStamp stamp;
    std::shared_ptr<const WineRegistryFile> file;

    // A default ParsedFile has no file, so it never matches and forces a fresh parse.
    bool matches(const QString& p, const FileStamp& s) const {
        return file && path == p && stamp == s;
    }
};
ParsedFile g_lastParsed;

// Kept for the next open only once its stamp has settled: until then a change in place could
// leave the stamp as it is.
void remember(const QString& path, const FileStamp& stamp,
              std::shared_ptr<const WineRegistryFile> file) {
    g_lastParsed = stamp.hasSettled() ? ParsedFile{path, stamp, std::move(file)} : ParsedFile{};
}

// Each failure has its own status: no file gives ERROR_FILE_NOT_FOUND, an open, stamp or read
// failure gives ERROR_ACCESS_DENIED, and text that does not parse gives ERROR_BADDB. On success
// *file shares one const parse with the cache.
LSTATUS load(std::shared_ptr<const WineRegistryFile>* file) {
    const QString path = registryFilePath();
    QFile f(path);
    if (!f.exists())
        return ERROR_FILE_NOT_FOUND;
    if (!f.open(QIODevice::ReadOnly))
        return ERROR_ACCESS_DENIED;
    // The stamp is taken from the open descriptor, so it describes the same file that readAll
    // reads even if the path is replaced in between.
    const std::optional<FileStamp> stamp = FileStamp::ofDescriptor(f.handle());
    if (!stamp)
        return ERROR_ACCESS_DENIED;
    // On a cache hit the file is not read at all.
    if (g_lastParsed.matches(path, *stamp)) {
        *file = g_lastParsed.file;
        return ERROR_SUCCESS;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return ERROR_ACCESS_DENIED;
    QString reason;
    std::optional<WineRegistryFile> parsed = WineRegistryFile::parse(bytes, &reason);
    if (!parsed) {
        qCWarning(lcRegistry) << "refusing the malformed registry file" << path << reason;
        return ERROR_BADDB;
    }
    *file = std::make_shared<const WineRegistryFile>(std::move(*parsed));
    remember(path, *stamp, *file);
    return ERROR_SUCCESS;
}

// CP932 bytes as text, only when they are valid CP932.
std::optional<QString> fromAnsi(const QByteArray& bytes) {
    if (!Cp932::isValid(bytes))
        return std::nullopt;
    return Cp932::decode(bytes);
}

// Text as CP932 bytes, only when they read back as the same text.
std::optional<QByteArray> toAnsi(const QString& text) {
    // The round trip rejects text that encode only approximates, such as a character CP932 lacks,
    // instead of passing on changed bytes.
    bool ok = false;
    const QByteArray bytes = Cp932::encode(text, &ok);
    if (!ok || Cp932::decode(bytes) != text)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> ansiData(const WineRegistryFile::Value& value) {
    // Binary and number data go out exactly as stored. Only the string types are converted, and
    // they fail when the text has no CP932 form.
    if (!isStringType(value.type))
        return value.data;
    return toAnsi(WineRegistryText::fromUtf16Le(value.data));
}

bool canReplace(const QString& path) {
    const QByteArray file = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    // Both the file and its folder must be writable before a key is opened for writing, so a
    // handle that could never write is refused at open with ERROR_ACCESS_DENIED.
    return ::access(file.constData(), R_OK | W_OK) == 0 && ::access(folder.constData(), W_OK) == 0;
}

const WineRegistryFile::Value* findValue(const KeyHandle& key, const QString& name) {
    // A linear search that returns the first value whose name matches without regard to case.
    for (const auto& v : key.values) {
        if (QString::compare(v.name, name, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

QDateTime now() {
    return g_clock ? g_clock() : QDateTime::currentDateTimeUtc();
}

} // namespace

const HKEY HKEY_LOCAL_MACHINE = &g_machineRoot;

LSTATUS RegOpenKeyEx(HKEY key, const QByteArray& subKey, DWORD, DWORD samDesired, HKEY* result) {
    // The result is set to null before any check, so every failure leaves the caller without a
    // handle.
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!isValidHandle(key))
        return ERROR_INVALID_HANDLE;
    const std::optional<QString> sub = fromAnsi(subKey);
    // A subkey name that is not valid CP932 cannot name any key, so it is reported as not found.
    if (!sub)
        return ERROR_FILE_NOT_FOUND;
    std::shared_ptr<const WineRegistryFile> file;
    if (const LSTATUS status = load(&file))
        return status;
    // The path is built from the parent's resolved path, for example "SYSTEM\A" and "B" give
    // "SYSTEM\A\B". Below the root the subkey is taken alone.
    const QString wanted = key->path.isEmpty() ? *sub : key->path + QLatin1Char('\\') + *sub;
    const std::optional<QString> path = file->resolve(wanted);
    if (!path)
        return ERROR_FILE_NOT_FOUND;
    const bool writable = (samDesired & KEY_SET_VALUE) != 0;
    if (writable && !canReplace(registryFilePath()))
        return ERROR_ACCESS_DENIED;
    // The values are copied at open, so changes made later by others are not seen through this
    // handle.
    auto* handle = new KeyHandle{*path, writable, {}};
    // A key that resolves but has no section of its own opens with no values.
    if (const WineRegistryFile::Key* section = file->section(*path))
        handle->values = section->values;
    g_openKeys.insert(handle);
    *result = handle;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueEx(HKEY key, const QByteArray& valueName, DWORD* type, QByteArray* data,
                        DWORD* dataSize) {
    if (!isValidHandle(key))
        return ERROR_INVALID_HANDLE;
    // type is optional, but data and dataSize are both required.
    if (!data || !dataSize)
        return ERROR_INVALID_PARAMETER;
    const std::optional<QString> name = fromAnsi(valueName);
    const WineRegistryFile::Value* value = name ? findValue(*key, *name) : nullptr;
    if (!value)
        return ERROR_FILE_NOT_FOUND;
    const std::optional<QByteArray> bytes = ansiData(*value);
    if (!bytes)
        return ERROR_NO_UNICODE_TRANSLATION;
    // The type is written before the size check, so it is filled in even when ERROR_MORE_DATA is
    // returned.
    if (type)
        *type = value->type;
    // A string's size is its CP932 length. For example, 10 bytes with *dataSize 8 set *dataSize to
    // 10, return ERROR_MORE_DATA and leave *data untouched.
    if (DWORD(bytes->size()) > *dataSize) {
        *dataSize = DWORD(bytes->size());
        return ERROR_MORE_DATA;
    }
    *data = *bytes;
    *dataSize = DWORD(bytes->size());
    return ERROR_SUCCESS;
}

LSTATUS RegEnumValue(HKEY key, DWORD index, QByteArray* name, DWORD* nameSize, DWORD* type,
                     QByteArray* data, DWORD* dataSize) {
    if (!isValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if (!name || !nameSize || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    // Values are numbered in the order of the copy made at open.
    if (index >= key->values.size())
        return ERROR_NO_MORE_ITEMS;
    const WineRegistryFile::Value& value = key->values[index];
    const std::optional<QByteArray> ansiName = toAnsi(value.name);
    if (!ansiName)
        return ERROR_NO_UNICODE_TRANSLATION;
    // The name needs one position more than its length. A 5-byte name with *nameSize 5 returns
    // ERROR_MORE_DATA and sets *nameSize to 5.
    if (DWORD(ansiName->size()) >= *nameSize) {
        *nameSize = DWORD(ansiName->size());
        return ERROR_MORE_DATA;
    }
    std::optional<QByteArray> bytes;
    if (data) {
        bytes = ansiData(value);
        if (!bytes)
            return ERROR_NO_UNICODE_TRANSLATION;
        if (DWORD(bytes->size()) > *dataSize) {
            *dataSize = DWORD(bytes->size());
            return ERROR_MORE_DATA;
        }
        *data = *bytes;
        *dataSize = DWORD(bytes->size());
    }
    *name = *ansiName;
    *nameSize = DWORD(ansiName->size());
    if (type)
        *type = value.type;
    return ERROR_SUCCESS;
}

LSTATUS RegSetValueEx(HKEY key, const QByteArray& valueName, DWORD type, const QByteArray& data) {
    if (!isValidHandle(key))
        return ERROR_INVALID_HANDLE;
    if (!key->writable)
        return ERROR_ACCESS_DENIED;
    const std::optional<QString> name = fromAnsi(valueName);
    std::optional<QByteArray> stored = data;
    // String data must be valid CP932 and is stored as UTF-16LE, as ansiData reads it back.
    if (isStringType(type)) {
        const std::optional<QString> text = fromAnsi(data);
        stored =
            text ? std::optional<QByteArray>(WineRegistryText::toUtf16Le(*text)) : std::nullopt;
    }
    if (!name || !stored)
        return ERROR_NO_UNICODE_TRANSLATION;

    // A registry file reached through a symbolic link is replaced where it lives, so the link
    // and whoever else shares the file keep seeing it.
    const QString linked = QFileInfo(registryFilePath()).canonicalFilePath();
    const QString path = linked.isEmpty() ? registryFilePath() : linked;
    // The lock is held until the function returns, across the reload, the check and the
    // replacement.
    const FileReplacement::FolderLock lock(QFileInfo(path).absolutePath());
    if (!lock.held()) // unlocked, a second writer could silently undo this change
        return ERROR_WRITE_FAULT;
    // The file is reloaded under the lock instead of using the handle's copy, so values others
    // wrote since the open survive this write.
    std::shared_ptr<const WineRegistryFile> file;
    if (const LSTATUS status = load(&file))
        return status == ERROR_FILE_NOT_FOUND ? ERROR_KEY_DELETED : status;
    const std::optional<QString> resolved = file->resolve(key->path);
    // If the key is gone, or its path now resolves somewhere else, the write is refused rather
    // than made to another key.
    if (!resolved || resolved->compare(key->path, Qt::CaseInsensitive) != 0)
        return ERROR_KEY_DELETED;
    const std::optional<QByteArray> updated =
        file->withValue(*resolved, *name, type, *stored, now());
    if (!updated)
        return ERROR_KEY_DELETED;
    // What is written must read back as a registry file holding the value just set.
    std::optional<WineRegistryFile> check = WineRegistryFile::parse(*updated);
    const WineRegistryFile::Key* section = check ? check->section(*resolved) : nullptr;
    const WineRegistryFile::Value* written = section ? section->findValue(*name) : nullptr;
    if (!written || written->type != type || written->data != *stored) {
        qCWarning(lcRegistry) << "refusing a change that would not read back:" << *name;
        return ERROR_BADDB;
    }
    QString reason;
    if (!FileReplacement::replace(path, *updated, &reason)) {
        qCWarning(lcRegistry) << "cannot write" << path << reason;
        return ERROR_WRITE_FAULT;
    }
    // This copy must be taken here: section points into check, and check is moved into the cache
    // below.
    key->values = section->values;
    // The file just written is the one parsed for the check: the next open needs no parse.
    const std::optional<FileStamp> stamp = FileStamp::ofPath(QFile::encodeName(path));
    // A stamp whose size differs from what was written shows that the file changed again since, so
    // it is not cached and the next open parses it.
    if (stamp && stamp->size == updated->size())
        remember(path, *stamp, std::make_shared<const WineRegistryFile>(std::move(*check)));
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key) {
    // Closing the root does nothing. A handle that was never opened, or is already closed, is
    // refused instead of being deleted twice.
    if (key == &g_machineRoot)
        return ERROR_SUCCESS;
    if (!g_openKeys.erase(key))
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

void setClock(std::function<QDateTime()> clock) {
    g_clock = std::move(clock);
}

} // namespace Registry
