#include "linux/TagLibMetadataSource.h"

#include "core/FileKinds.h"
#include "core/NativePath.h"

#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>
#include <unistd.h>

namespace {
using Key = MetadataSource::CommonKey;
// Lengths from the headers only: no file is scanned frame by frame.
constexpr auto Headers = TagLib::AudioProperties::Fast;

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

} // namespace

class TagLibMetadataSource::Collector {
public:
    Collector(MetadataSource::Tags& tags, bool wantArtwork, bool wantLength = false)
        : tags_(tags), want_(wantArtwork), wantLength_(wantLength)
    {
    }

    // Whether the file's audio properties are to be read.
    bool wantLength() const { return wantLength_; }
    std::int64_t lengthMicroseconds() const { return length_; }
    // Forgets what a damaged file gave before it failed.
    void clear()
    {
        tags_ = {};
        length_ = -1;
    }

    void add(Key key, const TagLib::String& value) { tags_.items.append({key, text(value)}); }
    // The length from the headers alone; TagLib answers 0 where they do not tell.
    void length(const TagLib::AudioProperties* properties)
    {
        if (properties && properties->lengthInMilliseconds() > 0)
            length_ = std::int64_t(properties->lengthInMilliseconds()) * 1000;
    }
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

    // ID3v2 first, then what ID3v1 gives of what it lacked.
    void id3(const TagLib::ID3v2::Tag* v2, const TagLib::ID3v1::Tag* v1)
    {
        bool seen[3] = {false, false, false};
        if (v2)
            id3v2(*v2, seen);
        if (!v1)
            return;
        if (!seen[0])
            add(Key::Title, v1->title());
        if (!seen[1])
            add(Key::Artist, v1->artist());
        if (!seen[2])
            add(Key::AlbumName, v1->album());
    }

    // Vorbis comments: each field's values in the order written; METADATA_BLOCK_PICTURE (and
    // the older COVERART) as its pictures.
    void xiph(TagLib::Ogg::XiphComment& tag)
    {
        const TagLib::Ogg::FieldListMap& fields = tag.fieldListMap();
        static const std::pair<const char*, Key> names[] = {
            {"TITLE", Key::Title}, {"ARTIST", Key::Artist}, {"ALBUM", Key::AlbumName}};
        for (const auto& [name, key] : names) {
            const auto field = fields.find(name);
            if (field != fields.end())
                for (const TagLib::String& value : field->second)
                    add(key, value);
        }
        const TagLib::List<TagLib::FLAC::Picture*> pictures = tag.pictureList();
        if (!pictures.isEmpty())
            picture(pictures.front()->data());
    }

    // APEv2 items: text by name, and the front cover's binary item ("name\0data") before any
    // other cover.
    void ape(const TagLib::APE::Tag& tag)
    {
        const TagLib::APE::ItemListMap& items = tag.itemListMap();
        static const std::pair<const char*, Key> names[] = {
            {"TITLE", Key::Title}, {"ARTIST", Key::Artist}, {"ALBUM", Key::AlbumName}};
        for (const auto& [name, key] : names) {
            const auto item = items.find(name);
            if (item != items.end() && item->second.type() == TagLib::APE::Item::Text)
                for (const TagLib::String& value : item->second.values())
                    add(key, value);
        }
        const TagLib::APE::Item* cover = nullptr;
        for (const auto& [name, item] : items) {
            if (item.type() != TagLib::APE::Item::Binary || !name.startsWith("COVER ART"))
                continue;
            if (!cover || name == "COVER ART (FRONT)")
                cover = &item;
        }
        if (cover) {
            const TagLib::ByteVector data = cover->binaryData();
            const int nul = data.find('\0');
            if (nul >= 0)
                picture(data.mid(static_cast<unsigned>(nul) + 1));
        }
    }

private:
    MetadataSource::Tags& tags_;
    bool want_;
    bool wantLength_;
    std::int64_t length_ = -1;
};

namespace {
using Collector = TagLibMetadataSource::Collector;

void readMpeg(TagLib::IOStream* stream, Collector& out)
{
    TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), out.wantLength(),
                            Headers);
    if (!file.isValid())
        return;
    out.length(file.audioProperties());
    out.id3(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr,
            file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr);
}

void readFlac(TagLib::IOStream* stream, Collector& out)
{
    TagLib::FLAC::File file(stream, TagLib::ID3v2::FrameFactory::instance(), out.wantLength(),
                            Headers);
    if (!file.isValid())
        return;
    out.length(file.audioProperties());
    // Its own picture blocks come first; a picture inside the comments only without them.
    const TagLib::List<TagLib::FLAC::Picture*> pictures = file.pictureList();
    if (!pictures.isEmpty())
        out.picture(pictures.front()->data());
    if (file.hasXiphComment())
        out.xiph(*file.xiphComment());
    else
        out.id3(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr,
                file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr);
}

// An Ogg file holds Vorbis, Opus or FLAC whatever it is named; each reader refuses the others.
void readOgg(TagLib::IOStream* stream, Collector& out)
{
    {
        TagLib::Ogg::Vorbis::File file(stream, out.wantLength(), Headers);
        if (file.isValid()) {
            out.length(file.audioProperties());
            if (file.tag())
                out.xiph(*file.tag());
            return;
        }
    }
    stream->seek(0);
    {
        TagLib::Ogg::Opus::File file(stream, out.wantLength(), Headers);
        if (file.isValid()) {
            out.length(file.audioProperties());
            if (file.tag())
                out.xiph(*file.tag());
            return;
        }
    }
    stream->seek(0);
    TagLib::Ogg::FLAC::File file(stream, out.wantLength(), Headers);
    if (file.isValid())
        out.length(file.audioProperties());
    if (file.isValid() && file.hasXiphComment())
        out.xiph(*file.tag());
}

// WavPack and Monkey's Audio: an APE tag, else ID3v1.
template <typename ApeFamilyFile> void readApeFamily(TagLib::IOStream* stream, Collector& out)
{
    ApeFamilyFile file(stream, out.wantLength(), Headers);
    if (!file.isValid())
        return;
    out.length(file.audioProperties());
    if (file.hasAPETag())
        out.ape(*file.APETag());
    else if (file.hasID3v1Tag())
        out.id3(nullptr, file.ID3v1Tag());
}

void readMp4(TagLib::IOStream* stream, Collector& out)
{
    TagLib::MP4::File file(stream, out.wantLength(), Headers);
    if (file.isValid())
        out.length(file.audioProperties());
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
    TagLib::RIFF::WAV::File file(stream, out.wantLength(), Headers);
    if (!file.isValid())
        return;
    out.length(file.audioProperties());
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
    TagLib::RIFF::AIFF::File file(stream, out.wantLength(), Headers);
    if (file.isValid())
        out.length(file.audioProperties());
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
    Collector out(tags, wantArtwork);
    readFile(path, out);
    return tags;
}

std::int64_t TagLibMetadataSource::length(const QString& path) const
{
    Tags tags;
    Collector out(tags, false, true);
    readFile(path, out);
    return out.lengthMicroseconds();
}

void TagLibMetadataSource::readFile(const QString& path, Collector& out)
{
    const QString extension = FileKinds::extension(path).toString().toLower();
    void (*reader)(TagLib::IOStream*, Collector&) = nullptr;
    if (extension == u"mp3")
        reader = readMpeg;
    else if (extension == u"mp4" || extension == u"m4a")
        reader = readMp4;
    else if (extension == u"wav")
        reader = readWav;
    else if (extension == u"aif" || extension == u"aiff")
        reader = readAiff;
    else if (extension == u"flac")
        reader = readFlac;
    else if (extension == u"ogg" || extension == u"oga" || extension == u"opus")
        reader = readOgg;
    else if (extension == u"wv")
        reader = readApeFamily<TagLib::WavPack::File>;
    else if (extension == u"ape")
        reader = readApeFamily<TagLib::APE::File>;
    if (!reader)
        return;
    try {
        const std::unique_ptr<TagLib::FileStream> stream = openStream(path);
        if (stream)
            reader(stream.get(), out);
    } catch (...) {
        // A damaged file may ask for more memory than there is; it reads as untagged.
        out.clear();
    }
}
