/*
 * Sorts paths by their text alone, without touching the disk. kindOf() takes the extension from
 * extension(), lower-cases it if asked, and tries the audio, picture, document, CUE sheet and
 * lyrics extensions in turn, while isFolderCoverName() splits the last component itself and
 * compares both halves without case. The view from extension() points into the caller's string,
 * which must outlive it.
 */
#include "core/FileKinds.h"

#include <initializer_list>

namespace FileKinds {
const QStringList& audioExtensions()
{
    static const QStringList extensions{
        QStringLiteral("mp3"),  QStringLiteral("mp4"), QStringLiteral("m4a"),
        QStringLiteral("wav"),  QStringLiteral("aif"), QStringLiteral("aiff"),
        QStringLiteral("flac"), QStringLiteral("ogg"), QStringLiteral("oga"),
        QStringLiteral("opus"), QStringLiteral("wv"),  QStringLiteral("ape")};
    return extensions;
}

const QStringList& imageExtensions()
{
    static const QStringList extensions{QStringLiteral("png"), QStringLiteral("jpg"),
                                        QStringLiteral("jpeg")};
    return extensions;
}

QStringView extension(QStringView path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype dot = path.lastIndexOf(u'.');
    // A failed search gives -1, so "Live" compares -1 > -1 and "a.b/track" compares 1 > 3: neither
    // has an extension.
    return dot > slash ? path.mid(dot + 1) : QStringView();
}

FileKind kindOf(QStringView path, LetterCase letters)
{
    const QStringView written = extension(path);
    if (written.isEmpty())
        return FileKind::Other;
    // Lower-cased as a whole rather than compared without case, so that only what lower-cases
    // to a listed extension matches.
    const QString lowered = letters == LetterCase::Any ? written.toString().toLower() : QString();
    // ext may point into lowered, so lowered has to stay a named local until the last comparison.
    const QStringView ext = letters == LetterCase::Any ? QStringView(lowered) : written;
    if (audioExtensions().contains(ext))
        return FileKind::Audio;
    if (imageExtensions().contains(ext))
        return FileKind::Image;
    if (ext == DocumentExtension)
        return FileKind::Document;
    if (ext == CueSheetExtension)
        return FileKind::CueSheet;
    if (ext == LyricsExtension)
        return FileKind::Lyrics;
    return FileKind::Other;
}

bool isFolderCoverName(QStringView path)
{
    const QStringView name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    // Split at the last dot, "cover.old.jpg" has the base "cover.old" and is no cover.
    const QStringView base = name.left(dot);
    const QStringView ext = name.mid(dot + 1);
    const auto any = [](QStringView text, std::initializer_list<QStringView> names) {
        for (QStringView n : names)
            if (text.compare(n, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    return any(base, {u"cover", u"folder", u"front", u"album"}) &&
           any(ext, {u"jpg", u"jpeg", u"png"});
}
} // namespace FileKinds
