#include "documents/AlbumDocumentForms.h"

#include <cstdlib>
#include <cstring>

using namespace albumdoc;

namespace {
// What libplist hands out with malloc (dictionary iterators and keys).
struct MallocFree {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T> using MallocPtr = std::unique_ptr<T, MallocFree>;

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
    *out = utf8Text(view);
    return true;
}
} // namespace

namespace albumdoc {

DocumentContent parseBinary(const QByteArray& bytes)
{
    if (const char* problem = BinaryShape(bytes).check())
        return damaged(problem);
    plist_t raw = nullptr;
    plist_from_bin(bytes.constData(), uint32_t(bytes.size()), &raw);
    const PlistPtr root(raw);
    if (!root)
        return damaged(NotPropertyList);
    if (plist_get_node_type(raw) != PLIST_ARRAY)
        return damaged(NotAnArray);

    TrackRecords records;
    const uint32_t count = plist_array_get_size(raw);
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t element = plist_array_get_item(raw, i);
        if (plist_get_node_type(element) != PLIST_DICT)
            continue;
        TrackRecord record;
        QList<std::pair<QString, QByteArray>> data;
        plist_dict_iter rawIter = nullptr;
        plist_dict_new_iter(element, &rawIter);
        const MallocPtr<void> iter(rawIter);
        for (;;) {
            char* rawKey = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(element, iter.get(), &rawKey, &value);
            const MallocPtr<char> key(rawKey);
            if (!key)
                break;
            const QByteArrayView keyView(key.get(), qsizetype(std::strlen(key.get())));
            QString text;
            const bool usable = keyView.isValidUtf8() && stringOf(value, &text);
            if (!usable && value && plist_get_node_type(value) == PLIST_STRING)
                return damaged(NotUtf8);
            if (usable) {
                record.insert(utf8Text(keyView), text);
            } else if (keyView.isValidUtf8() && value && plist_get_node_type(value) == PLIST_DATA) {
                uint64_t length = 0;
                const char* bytes = plist_get_data_ptr(value, &length);
                data.append({utf8Text(keyView), QByteArray(bytes, qsizetype(length))});
            }
        }
        applyExactForms(&record, data);
        if (record.contains(TrackKey::Path))
            records.append(std::move(record));
    }
    return {std::move(records), {}};
}
} // namespace albumdoc
