#include "PrivateProfile.h"

#include "Cp932.h"
#include "FileReplacement.h"
#include "FileStamp.h"
#include "ProfileEncoding.h"
#include "WindowsPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

Q_LOGGING_CATEGORY(lcProfile, "platform.profile")

namespace PrivateProfile {
namespace {

using ProfileEncoding::Encoding;

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Width of the character starting at `i`: 2 for a CP932 double-byte character, else 1 (UTF-8
// sequences hold no ASCII bytes, so they can be stepped through byte by byte).
int charWidth(const QByteArray& bytes, qsizetype i, qsizetype end, bool cp932) {
    return (cp932 && Cp932::isLeadByte(static_cast<unsigned char>(bytes[i])) && i + 1 < end) ? 2
                                                                                             : 1;
}

// Names compare without regard to ASCII case; the second byte of a double-byte character is
// never folded, so two different kanji never compare equal.
QByteArray foldName(const QByteArray& name, bool cp932) {
    QByteArray out = name;
    for (qsizetype i = 0; i < out.size();) {
        const int w = charWidth(out, i, out.size(), cp932);
        if (w == 1 && out[i] >= 'A' && out[i] <= 'Z')
            out[i] = char(out[i] + ('a' - 'A'));
        i += w;
    }
    return out;
}

void trimRange(const QByteArray& bytes, qsizetype& begin, qsizetype& end) {
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
}

struct Line {
    enum Kind { Other, Header, Key };
    Kind kind = Other;
    qsizetype begin = 0;      // first byte of the line's content
    qsizetype end = 0;        // one past its last content byte (line end excluded)
    qsizetype next = 0;       // first byte of the following line
    qsizetype equals = -1;    // Key: position of the first "="
    qsizetype valueBegin = 0; // Key: trimmed value, before quote removal
    qsizetype valueEnd = 0;
    QByteArray foldedName; // Header: section name; Key: key name
};

// The line from line.begin to line.end of `bytes` as a header, a key line or neither.
void classify(const QByteArray& bytes, Line& line, bool cp932) {
    // A NUL ends the line's text for every purpose but keeping its bytes.
    qsizetype end = line.begin;
    while (end < line.end && bytes[end] != '\0')
        ++end;
    qsizetype p = line.begin;
    while (p < end && isBlank(bytes[p]))
        ++p;
    if (p < end && bytes[p] == '[') {
        qsizetype lastBracket = -1;
        for (qsizetype i = p + 1; i < end;) {
            const int w = charWidth(bytes, i, end, cp932);
            if (w == 1 && bytes[i] == ']')
                lastBracket = i;
            i += w;
        }
        if (lastBracket >= 0) {
            qsizetype b = p + 1;
            qsizetype e = lastBracket;
            trimRange(bytes, b, e);
            line.kind = Line::Header;
            line.foldedName = foldName(bytes.mid(b, e - b), cp932);
            return;
        }
    }
    // Searched within the line only: a file of many lines without "=" must not be scanned
    // to its end once per line.
    qsizetype eq = line.begin;
    while (eq < end && bytes[eq] != '=')
        ++eq;
    if (eq >= end)
        return;
    qsizetype kb = line.begin;
    qsizetype ke = eq;
    trimRange(bytes, kb, ke);
    line.kind = Line::Key;
    line.equals = eq;
    line.foldedName = foldName(bytes.mid(kb, ke - kb), cp932);
    line.valueBegin = eq + 1;
    line.valueEnd = end;
    trimRange(bytes, line.valueBegin, line.valueEnd);
}

// The value of a key line as the file holds it: trimmed, one pair of surrounding quotes removed,
// cut at NUL.
QByteArray lineValue(const QByteArray& bytes, const Line& line) {
    qsizetype b = line.valueBegin;
    qsizetype e = line.valueEnd;
    if (e - b >= 2 && bytes[b] == bytes[e - 1] && (bytes[b] == '"' || bytes[b] == '\'')) {
        ++b;
        --e;
    }
    return bytes.mid(b, e - b);
}

struct Section {
    int header = -1;             // line index of the header; -1 for the lines before any header
    int endLine = 0;             // one past the last line of the section
    QHash<QByteArray, int> keys; // folded key -> first line holding it
};

// One profile file split into lines, with an index of the first occurrence of each section and
// key. Parsing never fails: whatever is not a header or a key line is kept as it is.
struct Document {
    QByteArray bytes; // the parser's bytes (see ProfileEncoding)
    Encoding encoding = Encoding::Cp932;
    QString unwritable; // why this file must not be written back; empty when it may
    QByteArray lineEnd = "\r\n";
    std::vector<Line> lines;
    std::vector<Section> sections;
    QHash<QByteArray, int> sectionIndex; // folded name -> first section with that name

    explicit Document(ProfileEncoding::Text text)
        : bytes(std::move(text.bytes)), encoding(text.encoding),
          unwritable(std::move(text.unwritable)) {
        parse();
    }

    Document(QByteArray parserBytes, Encoding enc) : bytes(std::move(parserBytes)), encoding(enc) {
        parse();
    }

    bool cp932() const { return encoding == Encoding::Cp932; }

    QByteArray fold(const QByteArray& name) const { return foldName(name, cp932()); }

    const Section* findSection(const QByteArray& folded) const {
        const auto it = sectionIndex.constFind(folded);
        return it == sectionIndex.constEnd() ? nullptr : &sections[size_t(*it)];
    }

    // The value of the key as the file holds it; nullopt when there is no such key.
    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const {
        const Section* s = findSection(fold(section));
        if (!s || s->header < 0)
            return std::nullopt;
        const auto it = s->keys.constFind(fold(key));
        if (it == s->keys.constEnd())
            return std::nullopt;
        return lineValue(bytes, lines[size_t(*it)]);
    }

private:
    void parse() {
        qsizetype pos = !cp932() && bytes.startsWith(kUtf8Bom) ? kUtf8Bom.size() : 0;
        bool lineEndKnown = false;
        const qsizetype size = bytes.size();
        sections.push_back(Section{});
        while (pos < size) {
            Line line;
            line.begin = pos;
            qsizetype e = pos;
            while (e < size && bytes[e] != '\r' && bytes[e] != '\n')
                ++e;
            line.end = e;
            if (e < size && bytes[e] == '\r' && e + 1 < size && bytes[e + 1] == '\n')
                line.next = e + 2;
            else
                line.next = e < size ? e + 1 : e;
            if (!lineEndKnown && line.next > e) {
                lineEnd = bytes.mid(e, line.next - e);
                lineEndKnown = true;
            }
            classify(bytes, line, cp932());
            addLine(std::move(line));
            pos = lines.back().next;
        }
        sections.back().endLine = int(lines.size());
    }

    // One hash lookup per line: the slot reads 0 until the name is first seen. Neither a
    // named section nor a key of one can have the index 0 (section 0 holds the lines before
    // the first header, whose keys belong to no section and are not indexed).
    void addLine(Line line) {
        const int index = int(lines.size());
        if (line.kind == Line::Header) {
            sections.back().endLine = index;
            Section section;
            section.header = index;
            sections.push_back(std::move(section));
            int& first = sectionIndex[line.foldedName];
            if (first == 0)
                first = int(sections.size()) - 1;
        } else if (line.kind == Line::Key && sections.back().header >= 0) {
            int& first = sections.back().keys[line.foldedName];
            if (first == 0)
                first = index;
        }
        lines.push_back(std::move(line));
    }
};

// ---- the parse cache: an unchanged file is not parsed again ----

// A parse with the content it came from. Trusted on its stamp alone when the stamp had settled
// before the file was read; until then the file is read again on every use and the parse kept
// only while the content is the same, which is much cheaper than parsing it again.
struct CacheEntry {
    FileStamp stamp;
    bool settledWhenRead = false;
    QByteArray content;
    std::shared_ptr<const Document> document;
};

QMutex g_cacheMutex;
QHash<QString, CacheEntry> g_cache;
constexpr int kCacheCapacity = 64;

void forget(const QString& path) {
    QMutexLocker lock(&g_cacheMutex);
    g_cache.remove(path);
}

std::shared_ptr<const Document> loadDocument(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const auto stamp = FileStamp::ofPath(native);
    if (!stamp)
        return nullptr;
    CacheEntry cached;
    {
        QMutexLocker lock(&g_cacheMutex);
        const auto it = g_cache.constFind(path);
        if (it != g_cache.constEnd()) {
            if (it->stamp == *stamp && it->settledWhenRead)
                return it->document;
            cached = *it;
        }
    }
    // Stamp taken before the read: a change during the read makes the next read look again.
    const bool settled = stamp->hasSettled();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcProfile) << "cannot read" << path << file.errorString();
        return nullptr;
    }
    const QByteArray content = file.readAll();
    auto document = cached.document && cached.content == content
                        ? cached.document
                        : std::make_shared<const Document>(ProfileEncoding::fromFile(content));
    QMutexLocker lock(&g_cacheMutex);
    if (g_cache.size() >= kCacheCapacity)
        g_cache.clear();
    g_cache.insert(path, CacheEntry{*stamp, settled, content, document});
    return document;
}

// ---- names ----

QString trimmedName(const QString& name) {
    qsizetype b = 0;
    qsizetype e = name.size();
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (b < e && blank(name[b]))
        ++b;
    while (e > b && blank(name[e - 1]))
        --e;
    return name.mid(b, e - b);
}

// ---- writing ----

bool hasLineBreakOrNul(const QString& s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

// A value that would not read back as itself unquoted (surrounding blanks, or surrounding
// quotes of its own) is written inside one pair of quotes, which reading removes again.
QByteArray storedValue(const QByteArray& value) {
    if (value.isEmpty())
        return value;
    const char first = value.front();
    const char last = value.back();
    const bool blankEdge = isBlank(first) || isBlank(last);
    const bool quotedLook = value.size() >= 2 && first == last && (first == '"' || first == '\'');
    if (!blankEdge && !quotedLook)
        return value;
    const char quote = value.contains('"') && !value.contains('\'') ? '\'' : '"';
    return quote + value + quote;
}

struct EditRequest {
    QByteArray section;
    QByteArray key;
    std::optional<QByteArray> value; // nullopt: delete the key
};

// A profile file being edited: its lines, each holding its own bytes, grouped by section, so an
// edit changes one section and the file is not parsed again. Its bytes are always those the same
// edits made one after the other to the file's bytes would give, each on a parse of the last.
class EditableDocument {
public:
    explicit EditableDocument(const Document& doc) { build(doc); }

    std::optional<QByteArray> value(const QByteArray& section, const QByteArray& key) const {
        const auto at = blockIndex_.constFind(fold(section));
        if (at == blockIndex_.constEnd())
            return std::nullopt;
        const Block& block = blocks_[size_t(*at)];
        const auto keyAt = block.keys.constFind(fold(key));
        if (keyAt == block.keys.constEnd())
            return std::nullopt;
        const EditLine& line = block.lines[size_t(*keyAt)];
        return lineValue(line.text, line.parsed);
    }

    // True when the edit changed the file.
    bool apply(const EditRequest& edit) {
        const auto at = blockIndex_.constFind(fold(edit.section));
        if (at == blockIndex_.constEnd())
            return edit.value && appendSection(edit);
        Block& block = blocks_[size_t(*at)];
        const QByteArray key = fold(edit.key);
        const auto keyAt = block.keys.constFind(key);
        if (keyAt == block.keys.constEnd())
            return edit.value && insertKey(block, edit);
        const int first = *keyAt;
        if (!edit.value) {
            // Every line of the key goes: removing only the first would let a duplicate below
            // it read back as the value of a key just deleted.
            std::vector<EditLine>& lines = block.lines;
            lines.erase(std::remove_if(lines.begin() + first, lines.end(),
                                       [&](const EditLine& l) {
                                           return l.parsed.kind == Line::Key &&
                                                  l.parsed.foldedName == key;
                                       }),
                        lines.end());
            settle(block);
            return true;
        }
        EditLine& line = block.lines[size_t(first)];
        if (lineValue(line.text, line.parsed) == *edit.value)
            return false;
        qsizetype valueAt = line.parsed.equals + 1;
        while (valueAt < line.parsed.end && isBlank(line.text[valueAt]))
            ++valueAt;
        line.text.replace(valueAt, line.parsed.end - valueAt, storedValue(*edit.value));
        line = editLine(line.text, line.end);
        return true;
    }

    QByteArray bytes() const {
        QByteArray out = prefix_;
        for (const Block& block : blocks_) {
            for (const EditLine& line : block.lines)
                out += line.text + line.end;
        }
        return out;
    }

private:
    struct EditLine {
        QByteArray text; // without its line end
        QByteArray end;  // its line end; empty for a last line that has none
        Line parsed;     // positions within `text`
    };

    struct Block {
        std::vector<EditLine> lines; // a section's lines, its header first
        QHash<QByteArray, int> keys; // folded key -> first line holding it; none in block 0
    };

    bool cp932() const { return encoding_ == Encoding::Cp932; }
    QByteArray fold(const QByteArray& name) const { return foldName(name, cp932()); }

    EditLine editLine(QByteArray text, QByteArray end) const {
        EditLine line{std::move(text), std::move(end), Line{}};
        line.parsed.end = line.text.size();
        line.parsed.next = line.parsed.end + line.end.size();
        classify(line.text, line.parsed, cp932());
        return line;
    }

    // A line of the parse with its own bytes, its positions moved to them.
    static EditLine ownLine(const Document& doc, const Line& line) {
        static const QByteArray kCrLf("\r\n"), kLf("\n"), kCr("\r");
        EditLine own{doc.bytes.mid(line.begin, line.end - line.begin), QByteArray(), line};
        // Shared rather than copied: a line ends in one of three ways, or not at all.
        if (line.next - line.end == 2)
            own.end = kCrLf;
        else if (line.next > line.end)
            own.end = doc.bytes[line.end] == '\n' ? kLf : kCr;
        Line& p = own.parsed;
        for (qsizetype* position : {&p.end, &p.next, &p.valueBegin, &p.valueEnd})
            *position -= line.begin;
        if (p.equals >= 0)
            p.equals -= line.begin;
        p.begin = 0;
        return own;
    }

    void build(const Document& doc) {
        encoding_ = doc.encoding;
        prefix_ = doc.bytes.left(doc.lines.empty() ? doc.bytes.size() : doc.lines.front().begin);
        blocks_.clear();
        for (const Section& section : doc.sections) {
            Block block;
            for (int i = std::max(section.header, 0); i < section.endLine; ++i)
                block.lines.push_back(ownLine(doc, doc.lines[size_t(i)]));
            block.keys = section.keys;
            for (int& line : block.keys)
                line -= section.header;
            blocks_.push_back(std::move(block));
        }
        blockIndex_ = doc.sectionIndex;
    }

    // The line end new lines get: the file's first, or CR LF.
    QByteArray lineEnd() const {
        for (const Block& block : blocks_) {
            for (const EditLine& line : block.lines) {
                if (!line.end.isEmpty())
                    return line.end;
            }
        }
        return QByteArrayLiteral("\r\n");
    }

    bool insertKey(Block& block, const EditRequest& edit) {
        // After the last line of the section that is not blank, before any blank lines that
        // separate it from the next header.
        size_t after = 0;
        for (size_t i = 1; i < block.lines.size(); ++i) {
            qsizetype b = 0;
            qsizetype e = block.lines[i].text.size();
            trimRange(block.lines[i].text, b, e);
            if (b < e)
                after = i;
        }
        const QByteArray end = lineEnd();
        EditLine& anchor = block.lines[after];
        if (anchor.end.isEmpty()) // the anchor is the file's last line and has no line end
            anchor.end = end;
        block.lines.insert(block.lines.begin() + qsizetype(after) + 1,
                           editLine(edit.key + '=' + storedValue(*edit.value), end));
        settle(block);
        return true;
    }

    bool appendSection(const EditRequest& edit) {
        const QByteArray end = lineEnd();
        for (auto block = blocks_.rbegin(); block != blocks_.rend(); ++block) {
            if (!block->lines.empty()) {
                if (block->lines.back().end.isEmpty())
                    block->lines.back().end = end;
                break;
            }
        }
        Block block;
        block.lines.push_back(editLine('[' + edit.section + ']', end));
        block.lines.push_back(editLine(edit.key + '=' + storedValue(*edit.value), end));
        blockIndex_.insert(block.lines.front().parsed.foldedName, int(blocks_.size()));
        blocks_.push_back(std::move(block));
        settle(blocks_.back());
        return true;
    }

    // Indexes the section's keys again after lines came or went. A lone CR ending one line just
    // before an empty line ending in LF would read back as one CR LF: the few files where that
    // happens are parsed again, so that what the next edit finds is what the bytes say.
    void settle(Block& block) {
        for (size_t i = 0; i + 1 < block.lines.size(); ++i) {
            if (block.lines[i].end == "\r" && block.lines[i + 1].text.isEmpty() &&
                block.lines[i + 1].end.startsWith('\n')) {
                build(Document(bytes(), encoding_));
                return;
            }
        }
        block.keys.clear();
        for (size_t i = 1; i < block.lines.size(); ++i) {
            const Line& line = block.lines[i].parsed;
            if (line.kind == Line::Key && !block.keys.contains(line.foldedName))
                block.keys.insert(line.foldedName, int(i));
        }
    }

    Encoding encoding_ = Encoding::Cp932;
    QByteArray prefix_;                 // what precedes the first line: a UTF-8 byte-order mark
    std::vector<Block> blocks_;         // block 0: the lines before the first header
    QHash<QByteArray, int> blockIndex_; // folded name -> first section with that name
};

// False for names and values whose line would not read back as written.
bool isSafeEdit(const QString& section, const QString& key, const std::optional<QString>& value) {
    if (section.isEmpty() || key.isEmpty() || hasLineBreakOrNul(section) ||
        hasLineBreakOrNul(key) || (value && hasLineBreakOrNul(*value)))
        return false;
    if (key.contains(QLatin1Char('=')))
        return false;
    const qsizetype bracket = section.indexOf(QLatin1Char(']'));
    if (bracket >= 0 && bracket != section.size() - 1)
        return false;
    // A key line starting with "[" and holding a "]" would read as a section header.
    return !(key.startsWith(QLatin1Char('[')) &&
             (key.contains(QLatin1Char(']')) || (value && value->contains(QLatin1Char(']')))));
}

// The edit in the file's own bytes; nullopt when the encoding cannot hold the text.
std::optional<EditRequest> encodeRequest(const QString& section, const QString& key,
                                         const std::optional<QString>& value, Encoding enc) {
    EditRequest request;
    const auto sectionBytes = ProfileEncoding::encode(enc, section);
    const auto keyBytes = ProfileEncoding::encode(enc, key);
    if (!sectionBytes || !keyBytes)
        return std::nullopt;
    request.section = *sectionBytes;
    request.key = *keyBytes;
    if (value) {
        const auto valueBytes = ProfileEncoding::encode(enc, *value);
        if (!valueBytes)
            return std::nullopt;
        request.value = *valueBytes;
    }
    return request;
}

// The value as getString returns it, from a file of this encoding that looks keys up by name.
template <typename File>
QString valueIn(const File& file, Encoding encoding, const QString& section, const QString& key,
                const QString& defaultValue, int maxBytes) {
    const auto sectionBytes = ProfileEncoding::encode(encoding, trimmedName(section));
    const auto keyBytes = ProfileEncoding::encode(encoding, trimmedName(key));
    if (!sectionBytes || !keyBytes || keyBytes->isEmpty())
        return defaultValue;
    const std::optional<QByteArray> value = file.value(*sectionBytes, *keyBytes);
    if (!value)
        return defaultValue;
    const int length = ProfileEncoding::truncatedLength(encoding, *value, std::max(maxBytes, 0));
    return ProfileEncoding::decode(encoding, value->left(length));
}

} // namespace

struct Update::State {
    explicit State(ProfileEncoding::Text text)
        : encoding(text.encoding), unwritable(text.unwritable), file(Document(std::move(text))) {}

    bool apply(const QString& sectionName, const QString& keyName,
               const std::optional<QString>& value) {
        const QString section = trimmedName(sectionName);
        const QString key = trimmedName(keyName);
        if (!isSafeEdit(section, key, value)) {
            refused.append(QStringLiteral("[%1] %2: the line would not read back as written")
                               .arg(section, key));
            return false;
        }
        const auto request = encodeRequest(section, key, value, encoding);
        if (!request) {
            refused.append(
                QStringLiteral("[%1] %2: text the file's encoding cannot hold").arg(section, key));
            return false;
        }
        if (file.apply(*request))
            changed = true;
        return true;
    }

    const Encoding encoding;
    const QString unwritable; // why the file must not be written back; empty when it may
    EditableDocument file;
    bool changed = false; // whether an edit changed the file
    QStringList refused;
};

QString Update::getString(const QString& section, const QString& key, const QString& defaultValue,
                          int maxBytes) const {
    return valueIn(state_.file, state_.encoding, section, key, defaultValue, maxBytes);
}

bool Update::writeString(const QString& section, const QString& key, const QString& value) {
    return state_.apply(section, key, value);
}

bool Update::deleteKey(const QString& section, const QString& key) {
    return state_.apply(section, key, std::nullopt);
}

Update::Mark Update::mark() const {
    Mark mark;
    mark.bytes = state_.file.bytes();
    mark.changed = state_.changed;
    return mark;
}

void Update::undo(const Mark& mark) {
    state_.file = EditableDocument(Document(mark.bytes, state_.encoding));
    state_.changed = mark.changed;
}

bool update(const QString& file, const std::function<bool(Update&)>& change, QString* error) {
    QString path = WindowsPaths::resolveProfilePath(file);
    auto fail = [&](const QString& why) {
        qCWarning(lcProfile).noquote() << "cannot write" << path << "-" << why;
        if (error)
            *error = why;
        return false;
    };

    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return fail(QStringLiteral("it is not a file"));
    if (info.exists() && info.isSymLink())
        path = info.canonicalFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    // Like the system it stands in for, a write makes no folders: a profile in a folder that is
    // not there names a place that is wrong, not one to be made up. Without a folder there is
    // no file either, and nothing to lock: the change sees an empty file.
    const bool folderExists = QFileInfo(folder).isDir();
    std::optional<FileReplacement::FolderLock> lock;
    QByteArray content;
    if (folderExists) {
        lock.emplace(folder);
        if (!lock->held())
            return fail(QStringLiteral("cannot lock its folder"));
        QFile current(path);
        if (current.exists()) {
            if (!current.open(QIODevice::ReadOnly))
                return fail(current.errorString());
            content = current.readAll();
        }
    }

    Update::State state{ProfileEncoding::fromFile(content)};
    Update session(state);
    const bool kept = change(session);
    auto outcome = [&] {
        if (state.refused.isEmpty())
            return kept;
        fail(state.refused.join(QStringLiteral("; ")));
        return false;
    };
    if (!kept || !state.changed)
        return outcome();
    if (!folderExists)
        return fail(QStringLiteral("the folder %1 does not exist").arg(folder));
    if (!state.unwritable.isEmpty())
        return fail(state.unwritable + QStringLiteral("; the file is left as it is"));
    forget(path);
    QString reason;
    if (!FileReplacement::replace(path, ProfileEncoding::toFile(state.encoding, state.file.bytes()),
                                  &reason))
        return fail(reason);
    return outcome();
}

QString getString(const QString& file, const QString& section, const QString& key,
                  const QString& defaultValue, int maxBytes) {
    const auto doc = loadDocument(WindowsPaths::resolveProfilePath(file));
    return doc ? valueIn(*doc, doc->encoding, section, key, defaultValue, maxBytes) : defaultValue;
}

bool writeString(const QString& file, const QString& section, const QString& key,
                 const QString& value, QString* error) {
    return editKeys(file, section, {KeyEdit{key, value}}, error);
}

// Every edit is tried: one refused stops none of the others.
bool editKeys(const QString& file, const QString& section, const QList<KeyEdit>& edits,
              QString* error) {
    return update(
        file,
        [&](Update& profile) {
            for (const KeyEdit& e : edits) {
                if (e.value)
                    profile.writeString(section, e.key, *e.value);
                else
                    profile.deleteKey(section, e.key);
            }
            return true;
        },
        error);
}

bool deleteKey(const QString& file, const QString& section, const QString& key, QString* error) {
    return editKeys(file, section, {KeyEdit{key, std::nullopt}}, error);
}

} // namespace PrivateProfile
