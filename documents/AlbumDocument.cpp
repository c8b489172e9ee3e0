#include "documents/AlbumDocument.h"

#include "core/NativePath.h"
#include "documents/AtomicFile.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtGlobal>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <plist/plist.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
const char* const NotFound = QT_TRANSLATE_NOOP("Platterly", "The file does not exist.");
const char* const NotReadable = QT_TRANSLATE_NOOP("Platterly", "The file could not be read.");
const char* const Empty = QT_TRANSLATE_NOOP("Platterly", "The file is empty.");
const char* const TooLarge =
    QT_TRANSLATE_NOOP("Platterly", "The file is too large to be an album document.");
const char* const NotPropertyList =
    QT_TRANSLATE_NOOP("Platterly", "The file is not a property list, or it is damaged.");
const char* const NotUtf8 =
    QT_TRANSLATE_NOOP("Platterly", "The file holds text that is not valid UTF-8.");
const char* const OwnDeclarations = QT_TRANSLATE_NOOP(
    "Platterly", "The file declares a document type of its own, which album documents never do.");
const char* const NotAnArray =
    QT_TRANSLATE_NOOP("Platterly", "The property list does not hold a list of tracks.");
const char* const TooDeep = QT_TRANSLATE_NOOP(
    "Platterly", "The property list is nested more deeply than an album document is.");
const char* const UndecodablePath = QT_TRANSLATE_NOOP(
    "Platterly",
    "The path of a track holds bytes that are not UTF-8 text, which an album document cannot "
    "store.");
const char* const ControlCharacter = QT_TRANSLATE_NOOP(
    "Platterly", "A track holds a control character, which an album document cannot store.");
const char* const NotWritten = QT_TRANSLATE_NOOP("Platterly", "The file could not be written.");

DocumentContent failed(const char* reason, const QString& detail = {})
{
    return {{}, {reason, detail}};
}

// ---- XML form ------------------------------------------------------------------------------

// Nothing in an album document nests deeper than the array, its elements and their values.
enum class Step { Done, TooDeep, Error };

// Steps over the element the reader stands on, allowing levels of elements below and in it.
Step skipElement(QXmlStreamReader& xml, int levels)
{
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth > levels)
                return Step::TooDeep;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        default:
            break;
        }
    }
    return xml.hasError() ? Step::Error : Step::Done;
}

// The text of a key or string element, standing on its start. An entity that the document
// does not define would be left out silently, so it makes the file unreadable instead.
Step readText(QXmlStreamReader& xml, QString* text)
{
    text->clear();
    for (;;) {
        switch (xml.readNext()) {
        case QXmlStreamReader::Characters:
            text->append(xml.text());
            break;
        case QXmlStreamReader::Comment:
        case QXmlStreamReader::ProcessingInstruction:
            break;
        case QXmlStreamReader::EndElement:
            return Step::Done;
        default:
            return Step::Error;
        }
    }
}

// A dictionary, standing on its start: its string entries; other values are left out.
Step readDict(QXmlStreamReader& xml, TrackRecord* record)
{
    QString key;
    bool haveKey = false;
    while (xml.readNextStartElement()) {
        Step step = Step::Done;
        if (!haveKey) {
            if (xml.name() != u"key")
                return Step::Error;
            step = readText(xml, &key);
            haveKey = true;
        } else if (xml.name() == u"string") {
            QString value;
            step = readText(xml, &value);
            record->insert(key, value);
            haveKey = false;
        } else {
            step = skipElement(xml, 1);
            haveKey = false;
        }
        if (step != Step::Done)
            return step;
    }
    return xml.hasError() || haveKey ? Step::Error : Step::Done;
}

DocumentContent stepFailure(Step step, const QXmlStreamReader& xml)
{
    return step == Step::TooDeep ? failed(TooDeep) : failed(NotPropertyList, xml.errorString());
}

// Documents in the form that the writer produces are read by a direct scan, many times faster
// than the general reader. Whatever the scan is not sure of (comments, character references,
// carriage returns, other value types, another declaration) goes to the general reader, which
// decides; so both always agree.
class CommonFormScan {
public:
    explicit CommonFormScan(const QByteArray& bytes)
        : p_(bytes.constData()), end_(p_ + bytes.size())
    {
    }

    // False: read it the general way.
    bool read(TrackRecords* records)
    {
        if (!literal("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"))
            return false;
        skipSpace();
        if (literal("<!DOCTYPE")) {
            const char* close = find('>');
            if (!close || std::memchr(p_, '[', size_t(close - p_)) ||
                std::memchr(p_, '<', size_t(close - p_)))
                return false;
            p_ = close + 1;
            skipSpace();
        }
        if (!literal("<plist version=\"1.0\">"))
            return false;
        skipSpace();
        if (!literal("<array/>")) {
            if (!literal("<array>"))
                return false;
            for (skipSpace(); !literal("</array>"); skipSpace()) {
                if (literal("<dict/>"))
                    continue;
                if (!literal("<dict>"))
                    return false;
                TrackRecord record;
                for (skipSpace(); !literal("</dict>"); skipSpace()) {
                    QString key;
                    QString value;
                    if (!literal("<key>") || !text(&key) || !literal("</key>"))
                        return false;
                    skipSpace();
                    if (!literal("<string/>") &&
                        (!literal("<string>") || !text(&value) || !literal("</string>")))
                        return false;
                    record.insert(key, value);
                }
                if (record.contains(TrackKey::Path))
                    records->append(std::move(record));
            }
        }
        skipSpace();
        if (!literal("</plist>"))
            return false;
        skipSpace();
        return p_ == end_;
    }

private:
    void skipSpace()
    {
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r'))
            ++p_;
    }

    bool literal(const char* text)
    {
        const size_t length = std::strlen(text);
        if (size_t(end_ - p_) < length || std::memcmp(p_, text, length) != 0)
            return false;
        p_ += length;
        return true;
    }

    const char* find(char c) const
    {
        return static_cast<const char*>(std::memchr(p_, c, size_t(end_ - p_)));
    }

    // Character data up to the next tag, with the five predefined entities.
    bool text(QString* out)
    {
        const char* close = find('<');
        if (!close)
            return false;
        QByteArray decoded;
        bool escaped = false;
        for (const char* q = p_; q < close; ++q) {
            const auto c = static_cast<unsigned char>(*q);
            if ((c < 0x20 && c != '\t' && c != '\n') ||
                (c == ']' && close - q >= 3 && q[1] == ']' && q[2] == '>'))
                return false;
            if (c == 0xEF && close - q >= 3 && quint8(q[1]) == 0xBF &&
                (quint8(q[2]) == 0xBE || quint8(q[2]) == 0xBF))
                return false;
            if (c == '&')
                escaped = true;
        }
        if (escaped) {
            decoded.reserve(close - p_);
            for (const char* q = p_; q < close;) {
                if (*q != '&') {
                    decoded += *q++;
                    continue;
                }
                static const struct {
                    const char* name;
                    char c;
                } entities[] = {{"&amp;", '&'},
                                {"&lt;", '<'},
                                {"&gt;", '>'},
                                {"&quot;", '"'},
                                {"&apos;", '\''}};
                bool known = false;
                for (const auto& e : entities) {
                    const size_t length = std::strlen(e.name);
                    if (size_t(close - q) >= length && std::memcmp(q, e.name, length) == 0) {
                        decoded += e.c;
                        q += length;
                        known = true;
                        break;
                    }
                }
                if (!known)
                    return false;
            }
            *out = QString::fromUtf8(decoded);
        } else {
            *out = QString::fromUtf8(p_, close - p_);
        }
        p_ = close;
        return true;
    }

    const char* p_;
    const char* end_;
};

DocumentContent parseXml(const QByteArray& bytes)
{
    if (!QByteArrayView(bytes).isValidUtf8())
        return failed(NotUtf8);
    if (TrackRecords records; CommonFormScan(bytes).read(&records))
        return {std::move(records), {}};

    QXmlStreamReader xml(bytes);
    // Only the five predefined entities and character references are ever expanded.
    xml.setEntityExpansionLimit(0);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            if (xml.text().contains(u'[') || !xml.entityDeclarations().isEmpty())
                return failed(OwnDeclarations);
        } else if (xml.tokenType() == QXmlStreamReader::StartElement) {
            break;
        }
    }
    if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != u"plist")
        return failed(NotPropertyList, xml.errorString());

    if (!xml.readNextStartElement())
        return failed(NotPropertyList, xml.errorString());
    if (xml.name() != u"array")
        return failed(NotAnArray);

    TrackRecords records;
    while (xml.readNextStartElement()) {
        Step step;
        if (xml.name() == u"dict") {
            TrackRecord record;
            step = readDict(xml, &record);
            if (step == Step::Done && record.contains(TrackKey::Path))
                records.append(std::move(record));
        } else {
            step = skipElement(xml, 2);
        }
        if (step != Step::Done)
            return stepFailure(step, xml);
    }
    if (xml.hasError())
        return failed(NotPropertyList, xml.errorString());
    // Nothing but the end of plist may follow the array.
    if (xml.readNextStartElement() || xml.hasError())
        return failed(NotPropertyList, xml.errorString());
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return failed(NotPropertyList, xml.errorString());
    return {std::move(records), {}};
}

// ---- binary form -------------------------------------------------------------------------

struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// The binary form is read by libplist, whose reader recurses and can be made to run for a
// very long time by nesting; so its object table is checked first to hold no container below
// the elements of the root array's elements, with every offset and reference in bounds.
// libplist also copies a container for every reference to it, so a few kilobytes of shared
// references would expand to gigabytes: the references followed are limited by the file's
// size. And it aborts on a dictionary key holding a NUL, so such a key fails the file.
class BinaryShape {
public:
    explicit BinaryShape(const QByteArray& bytes)
        : data_(reinterpret_cast<const unsigned char*>(bytes.constData())), size_(bytes.size())
    {
    }

    // Null when the shape is sound.
    const char* check()
    {
        if (size_ < 8 + 32)
            return NotPropertyList;
        const unsigned char* trailer = data_ + size_ - 32;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        objects_ = be(trailer + 8, 8);
        const quint64 top = be(trailer + 16, 8);
        table_ = be(trailer + 24, 8);
        if (offsetSize_ < 1 || offsetSize_ > 8 || refSize_ < 1 || refSize_ > 8 || objects_ == 0 ||
            top >= objects_ || table_ < 8 || table_ >= quint64(size_) - 32 ||
            objects_ > (quint64(size_) - 32 - table_) / offsetSize_)
            return NotPropertyList;
        return visit(top, 0);
    }

private:
    static quint64 be(const unsigned char* p, int n)
    {
        quint64 v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    bool offsetOf(quint64 object, quint64* offset) const
    {
        *offset = be(data_ + table_ + object * offsetSize_, offsetSize_);
        return *offset >= 8 && *offset < table_;
    }

    // The count of the object at `at` and where its content starts; false when out of bounds.
    bool countOf(quint64 at, quint64* count, quint64* content) const
    {
        *count = data_[at] & 0x0F;
        *content = at + 1;
        if (*count != 0x0F)
            return true;
        if (*content >= table_ || (data_[*content] >> 4) != 0x1)
            return false;
        const int width = 1 << (data_[*content] & 0x0F);
        if (width > 8 || *content + 1 + width > table_)
            return false;
        *count = be(data_ + *content + 1, width);
        *content += 1 + width;
        return true;
    }

    // A dictionary key: a string without NUL.
    const char* checkKey(quint64 object) const
    {
        quint64 at = 0;
        quint64 count = 0;
        quint64 content = 0;
        if (object >= objects_ || !offsetOf(object, &at) || !countOf(at, &count, &content))
            return NotPropertyList;
        const int kind = data_[at] >> 4;
        const quint64 unit = kind == 0x5 ? 1 : kind == 0x6 ? 2 : 0;
        if (unit == 0 || count > table_ || count * unit > table_ - content)
            return NotPropertyList;
        for (quint64 i = 0; i < count; ++i) {
            if (be(data_ + content + i * unit, int(unit)) == 0)
                return NotPropertyList;
        }
        return nullptr;
    }

    const char* visit(quint64 object, int depth)
    {
        quint64 at = 0;
        if (object >= objects_ || !offsetOf(object, &at))
            return NotPropertyList;
        const unsigned char marker = data_[at];
        const int kind = marker >> 4;
        const bool container = kind == 0xA || kind == 0xC || kind == 0xD;
        if (!container)
            return nullptr;
        if (depth == 0 && kind != 0xA)
            return NotAnArray;
        if (depth >= 2)
            return TooDeep;
        quint64 count = 0;
        quint64 refs = 0;
        if (!countOf(at, &count, &refs))
            return NotPropertyList;
        const quint64 total = kind == 0xD ? count * 2 : count;
        if (count > table_ || total > (table_ - refs) / refSize_)
            return NotPropertyList;
        if (total > budget_)
            return NotPropertyList;
        budget_ -= total;
        for (quint64 i = 0; i < total; ++i) {
            const quint64 ref = be(data_ + refs + i * refSize_, refSize_);
            if (kind == 0xD && i < count) {
                if (const char* problem = checkKey(ref))
                    return problem;
            }
            if (const char* problem = visit(ref, depth + 1))
                return problem;
        }
        return nullptr;
    }

    const unsigned char* data_;
    qsizetype size_;
    int offsetSize_ = 0;
    int refSize_ = 0;
    quint64 objects_ = 0;
    quint64 table_ = 0;
    // References that may still be followed: a file without shared containers needs fewer
    // than it has bytes.
    quint64 budget_ = quint64(size_);
};

bool stringOf(plist_t node, QString* out)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return false;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    const QByteArrayView view(text, qsizetype(length));
    if (!view.isValidUtf8())
        return false;
    *out = QString::fromUtf8(view);
    return true;
}

DocumentContent parseBinary(const QByteArray& bytes)
{
    if (const char* problem = BinaryShape(bytes).check())
        return failed(problem);
    plist_t raw = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &raw);
    const PlistPtr root(raw);
    if (!root)
        return failed(NotPropertyList);
    if (plist_get_node_type(raw) != PLIST_ARRAY)
        return failed(NotAnArray);

    TrackRecords records;
    const uint32_t count = plist_array_get_size(raw);
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t element = plist_array_get_item(raw, i);
        if (plist_get_node_type(element) != PLIST_DICT)
            continue;
        TrackRecord record;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(element, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(element, it, &key, &value);
            if (!key)
                break;
            const QByteArrayView keyView(key, qsizetype(std::strlen(key)));
            QString text;
            const bool usable = keyView.isValidUtf8() && stringOf(value, &text);
            if (!usable && value && plist_get_node_type(value) == PLIST_STRING) {
                std::free(key);
                std::free(it);
                return failed(NotUtf8);
            }
            if (usable)
                record.insert(QString::fromUtf8(keyView), text);
            std::free(key);
        }
        std::free(it);
        if (record.contains(TrackKey::Path))
            records.append(std::move(record));
    }
    return {std::move(records), {}};
}

// ---- writing -------------------------------------------------------------------------------

// XML 1.0 carries tab, line feed and carriage return (the last only as a reference) among the
// controls, and no lone surrogates, which stand for undecodable file-name bytes. Checks and
// converts in one pass into a buffer that the caller reuses, since a save converts every string
// of the album; null when the text can be stored.
const char* storableUtf8(QStringView text, bool isPath, std::string* out)
{
    const char16_t* p = text.utf16();
    const qsizetype size = text.size();
    out->resize(size_t(size) * 3);
    char* o = out->data();
    bool control = false;
    bool undecodable = false;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
                control = true;
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u)) {
            if (i + 1 < size && QChar::isLowSurrogate(p[i + 1])) {
                const char16_t low = p[++i];
                // The escapes for undecodable bytes are low surrogates even after a high one.
                if (low >= 0xDC80 && low <= 0xDCFF)
                    undecodable = true;
                const char32_t c = QChar::surrogateToUcs4(u, low);
                *o++ = char(0xF0 | (c >> 18));
                *o++ = char(0x80 | ((c >> 12) & 0x3F));
                *o++ = char(0x80 | ((c >> 6) & 0x3F));
                *o++ = char(0x80 | (c & 0x3F));
            } else {
                undecodable = true;
            }
        } else if (QChar::isLowSurrogate(u)) {
            undecodable = true;
        } else {
            if (u == 0xFFFE || u == 0xFFFF)
                control = true;
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    out->resize(size_t(o - out->data()));
    if (control)
        return ControlCharacter;
    if (undecodable)
        return isPath ? UndecodablePath : ControlCharacter;
    return nullptr;
}

struct XmlDeleter {
    void operator()(char* xml) const { plist_to_xml_free(xml); }
};

// The XML form as libplist writes it, in libplist's own buffer, so a save copies it nowhere.
struct XmlText {
    std::unique_ptr<char, XmlDeleter> data;
    uint32_t size = 0;
};

XmlText encodeXml(const TrackRecords& records, DocumentFailure* failure)
{
    *failure = {};
    // Records share a handful of keys: each is checked and converted once.
    struct Key {
        QString text;
        std::string utf8;
    };
    std::vector<Key> keys;
    constexpr size_t MaxKnownKeys = 32;
    std::string key;
    std::string value;

    const PlistPtr root(plist_new_array());
    for (const TrackRecord& record : records) {
        plist_t dict = plist_new_dict();
        plist_array_append_item(root.get(), dict);
        for (auto it = record.cbegin(); it != record.cend(); ++it) {
            const std::string* keyUtf8 = nullptr;
            for (const Key& known : keys) {
                if (known.text == it.key()) {
                    keyUtf8 = &known.utf8;
                    break;
                }
            }
            const char* problem = nullptr;
            if (!keyUtf8) {
                problem = storableUtf8(it.key(), false, &key);
                if (!problem && keys.size() < MaxKnownKeys) {
                    keys.push_back({it.key(), key});
                    keyUtf8 = &keys.back().utf8;
                } else {
                    keyUtf8 = &key;
                }
            }
            if (!problem)
                problem = storableUtf8(it.value(), it.key() == TrackKey::Path, &value);
            if (problem) {
                *failure = {problem, it.key() == TrackKey::Path ? it.value() : QString()};
                return {};
            }
            plist_dict_set_item(dict, keyUtf8->c_str(), plist_new_string(value.c_str()));
        }
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    XmlText text{std::unique_ptr<char, XmlDeleter>(xml), length};
    if (!xml)
        *failure = {NotWritten, {}};
    return text;
}

// The writer leaves carriage returns raw, and XML readers turn them into line feeds; as a
// reference one survives. The writer's own line ends are line feeds alone.
bool needsCarriageReturns(const XmlText& xml)
{
    return std::memchr(xml.data.get(), '\r', xml.size) != nullptr;
}

QByteArray withCarriageReturns(const XmlText& xml)
{
    QByteArray bytes(xml.data.get(), qsizetype(xml.size));
    bytes.replace("\r", "&#13;");
    return bytes;
}
} // namespace

DocumentContent parseAlbumDocument(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return failed(Empty);
    if (bytes.size() > MaxDocumentSize)
        return failed(TooLarge);
    if (bytes.startsWith("bplist00"))
        return parseBinary(bytes);
    return parseXml(bytes);
}

DocumentContent readAlbumDocument(const QString& path)
{
    // Opened by its bytes, so names that are not UTF-8 work too.
    const int fd = ::open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        return failed(code == ENOENT ? NotFound : NotReadable,
                      code == ENOENT ? QString() : QString::fromLocal8Bit(std::strerror(code)));
    }
    QFile file;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(NotReadable);
    }
    if (info.st_size > MaxDocumentSize) {
        ::close(fd);
        return failed(TooLarge);
    }
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        return failed(NotReadable, file.errorString());
    // Sized by the file: reading with the limit as the size takes a buffer of the whole limit
    // for every document. One that grew since is read on, still within the limit.
    QByteArray bytes = file.read(qint64(info.st_size) + 1);
    if (bytes.size() > info.st_size && file.error() == QFileDevice::NoError)
        bytes += file.read(MaxDocumentSize + 1 - bytes.size());
    if (file.error() != QFileDevice::NoError)
        return failed(NotReadable, file.errorString());
    return parseAlbumDocument(bytes);
}

QByteArray encodeAlbumDocument(const TrackRecords& records, DocumentFailure* failure)
{
    const XmlText xml = encodeXml(records, failure);
    if (*failure)
        return {};
    if (needsCarriageReturns(xml))
        return withCarriageReturns(xml);
    return QByteArray(xml.data.get(), qsizetype(xml.size));
}

DocumentFailure writeAlbumDocument(const QString& path, const TrackRecords& records)
{
    DocumentFailure failure;
    const XmlText xml = encodeXml(records, &failure);
    if (failure)
        return failure;
    const QString error =
        needsCarriageReturns(xml)
            ? writeFileAtomically(path, withCarriageReturns(xml))
            : writeFileAtomically(path, QByteArrayView(xml.data.get(), qsizetype(xml.size)));
    if (!error.isEmpty())
        return {NotWritten, error};
    return {};
}
