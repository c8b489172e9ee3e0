#include "documents/AlbumDocumentForms.h"

#include <QXmlStreamReader>
#include <cstring>
#include <optional>

using namespace albumdoc;

namespace {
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

// The bytes of base64 text, which may be broken by white space; none when it is not base64.
std::optional<QByteArray> fromBase64(QByteArrayView text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (const char c : text)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            compact += c;
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}

// A dictionary, standing on its start: its string entries, and the exact forms its data
// entries give (AlbumDocumentExact.cpp); other values are left out.
Step readDict(QXmlStreamReader& xml, TrackRecord* record)
{
    QString key;
    bool haveKey = false;
    QList<std::pair<QString, QByteArray>> data;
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
        } else if (xml.name() == u"data") {
            QString text;
            step = readText(xml, &text);
            if (const auto bytes = fromBase64(text.toLatin1()))
                data.append({key, *bytes});
            haveKey = false;
        } else {
            step = skipElement(xml, 1);
            haveKey = false;
        }
        if (step != Step::Done)
            return step;
    }
    if (xml.hasError() || haveKey)
        return Step::Error;
    applyExactForms(record, data);
    return Step::Done;
}

// The reader's words, with where it stopped.
QString readerDetail(const QXmlStreamReader& xml)
{
    if (!xml.hasError())
        return {};
    return QStringLiteral("%1:%2: %3")
        .arg(xml.lineNumber())
        .arg(xml.columnNumber())
        .arg(xml.errorString());
}

DocumentContent notPropertyList(const QXmlStreamReader& xml)
{
    return damaged(NotPropertyList, readerDetail(xml));
}

DocumentContent stepFailure(Step step, const QXmlStreamReader& xml)
{
    return step == Step::TooDeep ? damaged(TooDeep) : notPropertyList(xml);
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
                QList<std::pair<QString, QByteArray>> data;
                for (skipSpace(); !literal("</dict>"); skipSpace()) {
                    QString key;
                    QString value;
                    if (!literal("<key>") || !text(&key) || !literal("</key>"))
                        return false;
                    skipSpace();
                    if (literal("<data>")) {
                        const char* close = find('<');
                        const auto bytes =
                            close ? fromBase64(QByteArrayView(p_, close - p_)) : std::nullopt;
                        if (!bytes)
                            return false;
                        p_ = close;
                        if (!literal("</data>"))
                            return false;
                        data.append({key, *bytes});
                        continue;
                    }
                    if (!literal("<string/>") &&
                        (!literal("<string>") || !text(&value) || !literal("</string>")))
                        return false;
                    record.insert(key, value);
                }
                applyExactForms(&record, data);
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
            *out = utf8Text(decoded);
        } else {
            *out = utf8Text(QByteArrayView(p_, close - p_));
        }
        p_ = close;
        return true;
    }

    const char* p_;
    const char* end_;
};
} // namespace

namespace albumdoc {

DocumentContent parseXml(const QByteArray& bytes)
{
    if (!QByteArrayView(bytes).isValidUtf8())
        return damaged(NotUtf8);
    if (TrackRecords records; CommonFormScan(bytes).read(&records))
        return {std::move(records), {}};

    QXmlStreamReader xml(bytes);
    // Only the five predefined entities and character references are ever expanded.
    xml.setEntityExpansionLimit(0);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            if (xml.text().contains(u'[') || !xml.entityDeclarations().isEmpty())
                return damaged(OwnDeclarations);
        } else if (xml.tokenType() == QXmlStreamReader::StartElement) {
            break;
        }
    }
    if (xml.tokenType() != QXmlStreamReader::StartElement || xml.name() != u"plist")
        return notPropertyList(xml);

    if (!xml.readNextStartElement())
        return notPropertyList(xml);
    if (xml.name() != u"array")
        return damaged(NotAnArray);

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
        return notPropertyList(xml);
    // Nothing but the end of plist may follow the array.
    if (xml.readNextStartElement() || xml.hasError())
        return notPropertyList(xml);
    while (!xml.atEnd())
        xml.readNext();
    if (xml.hasError())
        return notPropertyList(xml);
    return {std::move(records), {}};
}
} // namespace albumdoc
