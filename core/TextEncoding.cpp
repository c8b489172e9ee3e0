#include "core/TextEncoding.h"

#include <QStringDecoder>
#include <QtGlobal>
#include <dlfcn.h>

namespace {
// The part of libuchardet's C interface the detection uses.
struct Uchardet {
    using Handle = void*;
    Handle (*create)() = nullptr;
    void (*destroy)(Handle) = nullptr;
    int (*feed)(Handle, const char*, size_t) = nullptr;
    void (*end)(Handle) = nullptr;
    const char* (*charset)(Handle) = nullptr;
};

template <typename Function> bool find(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

const Uchardet* loadUchardet()
{
    static Uchardet uchardet;
    void* library = dlopen(PLATTERLY_UCHARDET_FILE, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        qWarning("Platterly: legacy text encodings are read as Windows-1252: %s", dlerror());
        return nullptr;
    }
    if (!find(library, "uchardet_new", uchardet.create) ||
        !find(library, "uchardet_delete", uchardet.destroy) ||
        !find(library, "uchardet_handle_data", uchardet.feed) ||
        !find(library, "uchardet_data_end", uchardet.end) ||
        !find(library, "uchardet_get_charset", uchardet.charset)) {
        qWarning("Platterly: %s is not a usable libuchardet", PLATTERLY_UCHARDET_FILE);
        return nullptr;
    }
    return &uchardet;
}

const Uchardet* uchardet()
{
    static const Uchardet* const loaded = loadUchardet();
    return loaded;
}

// What the detector makes of the bytes; empty when it cannot tell. The start is enough: a
// guess does not get better over megabytes.
QByteArray guess(QByteArrayView bytes)
{
    const Uchardet* library = uchardet();
    if (!library)
        return {};
    constexpr qsizetype Enough = 256 * 1024;
    Uchardet::Handle detector = library->create();
    if (!detector)
        return {};
    library->feed(detector, bytes.data(), size_t(std::min(bytes.size(), Enough)));
    library->end(detector);
    QByteArray name(library->charset(detector));
    library->destroy(detector);
    return name;
}

bool isUtf8(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(bytes);
    // The decoder keeps a sequence cut off at the end for more input, without an error.
    return !utf8.hasError() && text.toUtf8() == bytes;
}

const QByteArray Windows1252 = QByteArrayLiteral("WINDOWS-1252");
} // namespace

QByteArray textEncodingOf(QByteArrayView bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF") || isUtf8(bytes))
        return QByteArrayLiteral("UTF-8");
    if (bytes.startsWith("\xFF\xFE"))
        return QByteArrayLiteral("UTF-16LE");
    if (bytes.startsWith("\xFE\xFF"))
        return QByteArrayLiteral("UTF-16BE");
    QByteArray name = guess(bytes);
    // ASCII is UTF-8, above; a guess of UTF-8 for invalid UTF-8 is no guess.
    if (name.isEmpty() || name.compare("UTF-8", Qt::CaseInsensitive) == 0 ||
        name.compare("ASCII", Qt::CaseInsensitive) == 0 ||
        !QStringDecoder(name.constData()).isValid())
        return Windows1252;
    // Windows-1252 is what writers of "Latin-1" use: it differs only where Latin-1 has controls.
    if (name.compare("ISO-8859-1", Qt::CaseInsensitive) == 0)
        return Windows1252;
    return name;
}

QString decodeText(QByteArrayView bytes)
{
    const QByteArray name = textEncodingOf(bytes);
    QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    // The decoder drops the BOM of its own encoding.
    QString text = decoder.decode(bytes);
    if (text.startsWith(QChar::ByteOrderMark))
        text.remove(0, 1);
    return text;
}
