/*
 * Builds small audio files whose tags are chosen exactly by the test. Most writers copy an
 * untagged base tone to the wanted path, reopen the copy with the TagLib class for its format,
 * fill the tag and save; for .ape a bare header takes the tone's place. The writers return false
 * at the first step that fails. The file helpers at the end pass the bytes from nativePath
 * straight to POSIX calls, and copyTone relies on them to put the tone at paths that QString's
 * usual conversion could not express.
 */
#include "support/TagFixtures.h"

#include "core/NativePath.h"
#include "support/AudioFixtures.h"

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

namespace {
TagLib::String tagText(const QString& value)
{
    return TagLib::String(value.toUtf8().constData(), TagLib::String::UTF8);
}

// The size is passed along because picture data holds NUL bytes, at which a plain char pointer
// would end.
TagLib::ByteVector vector(const QByteArray& data)
{
    return TagLib::ByteVector(data.constData(), unsigned(data.size()));
}

TagLib::String::Type encodingOf(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Latin1:
        return TagLib::String::Latin1;
    case TextEncoding::Utf16:
        return TagLib::String::UTF16;
    case TextEncoding::Utf8:
        // Leaves the switch for the return below, so the function also returns a value for a
        // number outside the enumerators.
        break;
    }
    return TagLib::String::UTF8;
}

void fill(TagLib::ID3v2::Tag& tag, const Id3Spec& spec)
{
    // addFrame appends and does not replace, so two entries with the id TPE1 give two frames, in
    // list order.
    for (const auto& [id, value] : spec.frames) {
        auto* frame =
            new TagLib::ID3v2::TextIdentificationFrame(vector(id), encodingOf(spec.encoding));
        frame->setText(tagText(value));
        tag.addFrame(frame); // owned by the tag
    }
    for (const QByteArray& data : spec.pictures) {
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
        frame->setMimeType("image/png");
        frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture(vector(data));
        tag.addFrame(frame);
    }
}

bool empty(const Id3Spec& spec)
{
    return spec.frames.isEmpty() && spec.pictures.isEmpty();
}

// One untagged tone per extension, made once per test run.
QString baseTone(const QString& extension)
{
    // Static, so the tones are shared by all callers and the folder is removed when the process
    // ends.
    static QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("base.") + extension);
    if (!QFile::exists(path)) {
        ToneSpec spec;
        spec.seconds = 0.2;
        // Drops the input's metadata and keeps ffmpeg from writing its own version as an encoder
        // tag; otherwise the base tone would carry tags no test asked for.
        spec.extraArguments = {QStringLiteral("-map_metadata"), QStringLiteral("-1"),
                               QStringLiteral("-fflags"), QStringLiteral("+bitexact")};
        if (!makeTone(path, spec))
            return {};
    }
    return path;
}

bool copyTone(const QString& extension, const QString& path)
{
    const QString base = baseTone(extension);
    // An empty base path means the tone could not be made. The copy goes through writeBytes, which
    // also creates the parent folders.
    return !base.isEmpty() && writeBytes(path, readBytes(base));
}
} // namespace

bool writeMp3(const QString& path, const Id3Spec& v2, const std::optional<Id3v1Spec>& v1)
{
    if (!copyTone(QStringLiteral("mp3"), path))
        return false;
    const QByteArray name = nativePath(path);
    // The false turns off reading of the audio properties, which writing tags does not need.
    TagLib::MPEG::File file(name.constData(), false);
    if (!file.isValid())
        return false;
    // Starts from no tags at all, so an empty v2 without a v1 needs no save below.
    file.strip();
    int tags = TagLib::MPEG::File::NoTags;
    if (!empty(v2)) {
        fill(*file.ID3v2Tag(true), v2);
        tags |= TagLib::MPEG::File::ID3v2;
    }
    if (v1) {
        TagLib::ID3v1::Tag& tag = *file.ID3v1Tag(true);
        tag.setTitle(tagText(v1->title));
        tag.setArtist(tagText(v1->artist));
        tag.setAlbum(tagText(v1->album));
        tags |= TagLib::MPEG::File::ID3v1;
    }
    // StripOthers drops the tag kinds missing from the mask. DoNotDuplicate keeps TagLib from
    // copying values between ID3v1 and ID3v2: a title given only in v1 stays only there.
    return tags == TagLib::MPEG::File::NoTags ||
           file.save(tags, TagLib::File::StripOthers,
                     v2.version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4,
                     TagLib::File::DoNotDuplicate);
}

bool writeWav(const QString& path, const QList<std::pair<QByteArray, QString>>& info,
              const Id3Spec& id3)
{
    if (!copyTone(QStringLiteral("wav"), path))
        return false;
    const QByteArray name = nativePath(path);
    TagLib::RIFF::WAV::File file(name.constData(), false);
    if (!file.isValid())
        return false;
    // setFieldText replaces, so of two entries with the same id the last one wins.
    for (const auto& [id, value] : info)
        file.InfoTag()->setFieldText(vector(id), tagText(value));
    // An empty spec adds no frames here; the mask below decides which chunks are written. With
    // both lists empty it stays 0, and StripOthers leaves neither chunk.
    fill(*file.ID3v2Tag(), id3);
    int tags = 0;
    if (!info.isEmpty())
        tags |= TagLib::RIFF::WAV::File::Info;
    if (!empty(id3))
        tags |= TagLib::RIFF::WAV::File::ID3v2;
    return file.save(TagLib::RIFF::WAV::File::TagTypes(tags), TagLib::File::StripOthers,
                     id3.version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
}

bool writeAiff(const QString& path, const Id3Spec& id3)
{
    if (!copyTone(QStringLiteral("aiff"), path))
        return false;
    const QByteArray name = nativePath(path);
    TagLib::RIFF::AIFF::File file(name.constData(), false);
    if (!file.isValid())
        return false;
    fill(*file.tag(), id3);
    return file.save(id3.version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4);
}

namespace {
// The picture has no owner until the caller hands it to a tag or file, which then deletes it.
TagLib::FLAC::Picture* flacPicture(const QByteArray& data)
{
    auto* picture = new TagLib::FLAC::Picture;
    picture->setType(TagLib::FLAC::Picture::FrontCover);
    picture->setMimeType("image/png");
    picture->setData(vector(data));
    return picture;
}

void fill(TagLib::Ogg::XiphComment& tag, const TagFields& fields, const QList<QByteArray>& pictures)
{
    tag.removeAllFields();
    // The false appends where the default would replace: two ARTIST entries, A and B, stay two
    // values in that order.
    for (const auto& [name, value] : fields)
        tag.addField(TagLib::String(name.constData()), tagText(value), false);
    for (const QByteArray& data : pictures)
        tag.addPicture(flacPicture(data)); // owned by the tag
}

// A template because tag() returns the Xiph comment only through the concrete class; through
// TagLib::File it is a plain Tag without fields or pictures.
template <typename OggFile>
bool writeOgg(const QString& path, const TagFields& fields, const QList<QByteArray>& pictures)
{
    OggFile file(nativePath(path).constData(), false);
    if (!file.isValid() || !file.tag())
        return false;
    fill(*file.tag(), fields, pictures);
    return file.save();
}
} // namespace

bool writeXiph(const QString& path, const TagFields& fields, const QList<QByteArray>& pictures,
               const QList<QByteArray>& blockPictures)
{
    const QString extension = path.mid(path.lastIndexOf(u'.') + 1).toLower();
    // An .oga file is a copy of the .ogg tone, and both take the Vorbis branch below.
    if (!copyTone(extension == u"oga" ? QStringLiteral("ogg") : extension, path))
        return false;
    if (extension == u"opus")
        return writeOgg<TagLib::Ogg::Opus::File>(path, fields, pictures);
    if (extension != u"flac")
        return writeOgg<TagLib::Ogg::Vorbis::File>(path, fields, pictures);
    TagLib::FLAC::File file(nativePath(path).constData(), false);
    if (!file.isValid())
        return false;
    // Only blockPictures may end up in picture blocks; the other pictures go into the comment
    // through fill, so a test can tell the two places apart.
    file.removePictures();
    for (const QByteArray& data : blockPictures)
        file.addPicture(flacPicture(data)); // owned by the file
    fill(*file.xiphComment(true), fields, pictures);
    return file.save();
}

bool writeApe(const QString& path, const TagFields& items, const QByteArray& cover)
{
    const bool monkeys = path.endsWith(u".ape", Qt::CaseInsensitive);
    // Each branch is true on failure. The explicit length 8 keeps the two NULs at the end of the
    // literal, so the file is 8 + 64 = 72 bytes long.
    if (monkeys ? !writeBytes(path, QByteArray("MAC \x96\x0f\0\0", 8) + QByteArray(64, '\0'))
                : !copyTone(QStringLiteral("wv"), path))
        return false;
    const QByteArray name = nativePath(path);
    // Owns the file through the base class, while tag points into it and is valid only as long as
    // the file lives.
    std::unique_ptr<TagLib::File> file;
    TagLib::APE::Tag* tag = nullptr;
    if (monkeys) {
        auto* ape = new TagLib::APE::File(name.constData(), false);
        file.reset(ape);
        tag = ape->APETag(true);
    } else {
        auto* wv = new TagLib::WavPack::File(name.constData(), false);
        file.reset(wv);
        tag = wv->APETag(true);
    }
    if (!file->isValid() || !tag)
        return false;
    // The false adds to an existing key, so a repeated key becomes one item with several values.
    for (const auto& [key, value] : items)
        tag->addValue(TagLib::String(key.constData()), tagText(value), false);
    if (!cover.isEmpty()) {
        TagLib::APE::Item item;
        item.setKey("Cover Art (Front)");
        item.setType(TagLib::APE::Item::Binary);
        // The item's value is a file name, a NUL and then the image. The length 10 is the nine
        // characters of cover.png plus that NUL.
        item.setBinaryData(TagLib::ByteVector("cover.png", 10) + vector(cover));
        tag->setItem("Cover Art (Front)", item);
    }
    return file->save();
}

// PNG is lossless, so centreColour of the decoded image gives the same colour back: 0x336699 stays
// 0x336699.
QByteArray pngData(unsigned rgb, int size)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(rgb));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

unsigned centreColour(const QImage& image)
{
    if (image.isNull())
        return 0;
    // The mask removes the alpha byte: 0xFF336699 becomes 0x336699. A black image gives 0 too,
    // like a null one.
    return image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFFu;
}

bool makeFolder(const QString& path)
{
    const QByteArray name = nativePath(path);
    // Creates each prefix that ends before a slash, then the whole path: for /tmp/a/b these are
    // /tmp, /tmp/a and /tmp/a/b. Starting at 1 skips the leading slash, and a folder that already
    // exists is no failure.
    for (qsizetype i = 1; i <= name.size(); ++i) {
        if (i < name.size() && name[i] != '/')
            continue;
        const QByteArray part = name.left(i);
        if (mkdir(part.constData(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool writeBytes(const QString& path, const QByteArray& data)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    // A bare file name (-1) or a file directly under the root (0) has no parent to create.
    if (slash > 0 && !makeFolder(path.left(slash)))
        return false;
    const int fd =
        open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    // write may take fewer bytes than offered, so the loop goes on from where it stopped. An error
    // ends it early, and the size comparison below reports that.
    while (written < data.size()) {
        const ssize_t n = write(fd, data.constData() + written, size_t(data.size() - written));
        if (n <= 0)
            break;
        written += n;
    }
    close(fd);
    return written == data.size();
}

// A file that cannot be opened and an empty file both give empty data.
QByteArray readBytes(const QString& path)
{
    QByteArray data;
    const int fd = open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return data;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        data.append(buffer, n);
    close(fd);
    return data;
}

bool makeLink(const QString& target, const QString& link)
{
    const qsizetype slash = link.lastIndexOf(u'/');
    if (slash > 0 && !makeFolder(link.left(slash)))
        return false;
    // The target is stored as given and need not exist. An existing entry at the link's path makes
    // this fail.
    return symlink(nativePath(target).constData(), nativePath(link).constData()) == 0;
}

void removeAll(const QString& path)
{
    // FTW_DEPTH visits the contents before their folder, as remove takes only empty folders.
    // FTW_PHYS reports links themselves, so what they point to stays. A failed remove returns
    // non-zero, which ends the walk.
    nftw(
        nativePath(path).constData(),
        [](const char* name, const struct stat*, int, struct FTW*) { return remove(name); }, 16,
        FTW_DEPTH | FTW_PHYS);
}
