#include "documents/AlbumDocumentForms.h"

#include <cstring>
#include <string>
#include <vector>

using namespace albumdoc;

namespace {
// XML 1.0 carries tab, line feed and carriage return (the last only as a reference) among the
// controls, and no lone surrogates, which stand for undecodable file-name bytes. Checks and
// converts in one pass into a buffer that the caller reuses, since a save converts every string
// of the album; false when the text cannot be carried unchanged.
bool storableUtf8(QStringView text, std::string* out)
{
    const char16_t* p = text.utf16();
    const qsizetype size = text.size();
    out->resize(size_t(size) * 3);
    char* o = out->data();
    bool storable = true;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = p[i];
        if (u < 0x80) {
            if (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r')
                storable = false;
            *o++ = char(u);
        } else if (u < 0x800) {
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < size && QChar::isLowSurrogate(p[i + 1])) {
            const char32_t c = QChar::surrogateToUcs4(u, p[++i]);
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
            *o++ = char(0x80 | (c & 0x3F));
        } else if (QChar::isSurrogate(u)) {
            storable = false;
        } else {
            if (u == 0xFFFE || u == 0xFFFF)
                storable = false;
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        }
    }
    out->resize(size_t(o - out->data()));
    return storable;
}
} // namespace

namespace albumdoc {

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
    std::vector<std::pair<QString, QByteArray>> exact;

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
            bool storable = true;
            if (!keyUtf8) {
                storable = storableUtf8(it.key(), &key);
                if (storable && keys.size() < MaxKnownKeys) {
                    keys.push_back({it.key(), key});
                    keyUtf8 = &keys.back().utf8;
                } else {
                    keyUtf8 = &key;
                }
            }
            // Keys are the player's own: one that cannot be stored comes from a document
            // written elsewhere, and has no readable form to stand for it.
            if (!storable) {
                *failure = {Unstorable, ControlCharacter, {}, record.value(TrackKey::Path)};
                return {};
            }
            if (storableUtf8(it.value(), &value)) {
                plist_dict_set_item(dict, keyUtf8->c_str(), plist_new_string(value.c_str()));
                continue;
            }
            storableUtf8(readableForm(it.value()), &value);
            plist_dict_set_item(dict, keyUtf8->c_str(), plist_new_string(value.c_str()));
            exact.push_back(exactForm(it.key(), it.value()));
        }
        // After the texts, so that the exact form wins over a text entry of the same name.
        for (const auto& [name, bytes] : exact)
            plist_dict_set_item(dict, name.toUtf8().constData(),
                                plist_new_data(bytes.constData(), uint64_t(bytes.size())));
        exact.clear();
    }
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root.get(), &xml, &length);
    XmlText text{std::unique_ptr<char, XmlDeleter>(xml), length};
    if (!xml)
        *failure = {NotWritten, nullptr, {}, {}};
    return text;
}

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

} // namespace albumdoc
