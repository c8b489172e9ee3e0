#include "linux/TagLibMetadataSource.h"

#include "core/NativePath.h"

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <taglib/aifffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/wavfile.h>
#include <unistd.h>

namespace {
using Key = MetadataSource::CommonKey;

// TagLib would otherwise write its complaints about damaged files to the terminal.
class SilentListener : public TagLib::DebugListener {
public:
    void printMessage(const TagLib::String&) override {}
};

QString text(const TagLib::String& value)
{
    return QString::fromStdString(value.to8Bit(true));
}

QByteArray bytes(const TagLib::ByteVector& data)
{
    return QByteArray(data.data(), qsizetype(data.size()));
}

// Opens the file read-only by its exact bytes. Anything but a regular file (a pipe, a device)
// is refused, since reading it could block the drop for good.
std::unique_ptr<TagLib::FileStream> openStream(const QString& path)
{
    const int fd = open(nativePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return nullptr;
    }
    auto stream = std::make_unique<TagLib::FileStream>(fd, true); // owns fd once open
    if (!stream->isOpen()) {
        close(fd);
        return nullptr;
    }
    return stream;
}

class Collector {
public:
    Collector(MetadataSource::Tags& tags, bool wantArtwork) : tags_(tags), want_(wantArtwork) {}

    void add(Key key, const TagLib::String& value) { tags_.items.append({key, text(value)}); }
    void picture(const TagLib::ByteVector& data)
    {
        if (want_ && !tags_.artwork)
            tags_.artwork = bytes(data);
    }

    // Frames in the tag's order; marks in seen which of title, artist, album were met.
    void id3v2(const TagLib::ID3v2::Tag& tag, bool seen[3])
    {
        for (const TagLib::ID3v2::Frame* frame : tag.frameList()) {
            const TagLib::ByteVector& id = frame->frameID();
            if (id == "TIT2")
                add(Key::Title, frame->toString()), seen[0] = true;
            else if (id == "TPE1")
                add(Key::Artist, frame->toString()), seen[1] = true;
            else if (id == "TALB")
                add(Key::AlbumName, frame->toString()), seen[2] = true;
            else if (id == "APIC")
                if (auto* apic = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame))
                    picture(apic->picture());
        }
    }

private:
    MetadataSource::Tags& tags_;
    bool want_;
};

void readMpeg(TagLib::IOStream* stream, Collector& out)
{
    TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
    if (!file.isValid())
        return;
    bool seen[3] = {false, false, false};
    if (file.hasID3v2Tag())
        out.id3v2(*file.ID3v2Tag(), seen);
    if (file.hasID3v1Tag()) {
        const TagLib::ID3v1::Tag& v1 = *file.ID3v1Tag();
        if (!seen[0])
            out.add(Key::Title, v1.title());
        if (!seen[1])
            out.add(Key::Artist, v1.artist());
        if (!seen[2])
            out.add(Key::AlbumName, v1.album());
    }
}

void readMp4(TagLib::IOStream* stream, Collector& out)
{
    TagLib::MP4::File file(stream, false);
    const TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag)
        return;
    static const std::pair<const char*, Key> atoms[] = {
        {"\251nam", Key::Title}, {"\251ART", Key::Artist}, {"\251alb", Key::AlbumName}};
    for (const auto& [atom, key] : atoms) {
        const TagLib::String name(atom, TagLib::String::Latin1);
        if (tag->contains(name))
            for (const TagLib::String& value : tag->item(name).toStringList())
                out.add(key, value);
    }
    const TagLib::String cover("covr", TagLib::String::Latin1);
    if (tag->contains(cover)) {
        const TagLib::MP4::CoverArtList art = tag->item(cover).toCoverArtList();
        if (!art.isEmpty())
            out.picture(art.front().data());
    }
}

void readWav(TagLib::IOStream* stream, Collector& out)
{
    TagLib::RIFF::WAV::File file(stream, false);
    if (!file.isValid())
        return;
    if (file.hasInfoTag()) {
        const TagLib::RIFF::Info::FieldListMap fields = file.InfoTag()->fieldListMap();
        static const std::pair<const char*, Key> ids[] = {
            {"INAM", Key::Title}, {"IART", Key::Artist}, {"IPRD", Key::AlbumName}};
        for (const auto& [id, key] : ids)
            if (fields.contains(id))
                out.add(key, fields[id]);
    }
    bool seen[3] = {false, false, false};
    if (file.hasID3v2Tag())
        out.id3v2(*file.ID3v2Tag(), seen);
}

void readAiff(TagLib::IOStream* stream, Collector& out)
{
    TagLib::RIFF::AIFF::File file(stream, false);
    bool seen[3] = {false, false, false};
    if (file.isValid() && file.hasID3v2Tag())
        out.id3v2(*file.tag(), seen);
}
} // namespace

TagLibMetadataSource::TagLibMetadataSource()
{
    static SilentListener silent;
    TagLib::setDebugListener(&silent);
}

MetadataSource::Tags TagLibMetadataSource::read(const QString& path, bool wantArtwork) const
{
    Tags tags;
    const qsizetype dot = path.lastIndexOf(u'.');
    const QString extension =
        dot > path.lastIndexOf(u'/') ? path.mid(dot + 1).toLower() : QString();
    void (*reader)(TagLib::IOStream*, Collector&) = nullptr;
    if (extension == u"mp3")
        reader = readMpeg;
    else if (extension == u"mp4" || extension == u"m4a")
        reader = readMp4;
    else if (extension == u"wav")
        reader = readWav;
    else if (extension == u"aif" || extension == u"aiff")
        reader = readAiff;
    if (!reader)
        return tags;
    try {
        const std::unique_ptr<TagLib::FileStream> stream = openStream(path);
        if (!stream)
            return tags;
        Collector out(tags, wantArtwork);
        reader(stream.get(), out);
    } catch (...) {
        // A damaged file may ask for more memory than there is; it reads as untagged.
        return {};
    }
    return tags;
}
