/*
 * Reads titles, artists, albums, a picture, cue sheets and the length of audio files through
 * TagLib. readFile picks a reader function by extension, opens the stream and runs the reader,
 * which opens the matching TagLib file class and feeds a Collector. The Collector writes straight
 * into the caller's Tags but keeps the length to itself until read or length asks for it. The
 * order of calls in a reader matters: text items are appended, whereas the first picture offered
 * is the one kept. An exception while reading clears what was collected.
 */
#include "linux/TagLibMetadataSource.h"

#include "core/FileKinds.h"
#include "linux/TagLibStream.h"

#include <cstdio>
#include <memory>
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
    // Goes through UTF-8 on both sides, so characters outside Latin-1 survive.
    return QString::fromStdString(value.to8Bit(true));
}

QByteArray bytes(const TagLib::ByteVector& data)
{
    // Makes a deep copy, since the TagLib data goes away with the file object that owns it.
    return QByteArray(data.data(), qsizetype(data.size()));
}

} // namespace

// Gathers the result of one read. It refers to the caller's Tags rather than owning them, so they
// must outlive it. Readers decide what is offered and in which order; the methods here turn
// TagLib's structures into items.
class TagLibMetadataSource::Collector {
public:
    Collector(MetadataSource::Tags& tags, bool wantArtwork, bool wantLength = false)
        : tags_(tags), want_(wantArtwork), wantLength_(wantLength)
    {
    }

    // Whether the file's audio properties are to be read.
    bool wantLength() const { return wantLength_; }
    // Stays -1 until one of the length overloads meets a positive length, so -1 means that the
    // length is not known or was not asked for.
    std::int64_t lengthMicroseconds() const { return length_; }
    // Forgets what a damaged file gave before it failed.
    void clear()
    {
        // Assigns through the reference, so it empties the caller's object. The two wishes for
        // artwork and length stay as they were.
        tags_ = {};
        length_ = -1;
    }

    // Appends without looking for an earlier item of the same key: a field with two artists gives
    // two items. Empty values are added as well.
    void add(Key key, const TagLib::String& value) { tags_.items.append({key, text(value)}); }
    // The length from the headers alone; TagLib answers 0 where they do not tell.
    void length(const TagLib::AudioProperties* properties)
    {
        // The pointer is null when the file was opened without reading audio properties; the
        // length then stays -1.
        if (properties && properties->lengthInMilliseconds() > 0)
            length_ = std::int64_t(properties->lengthInMilliseconds()) * 1000;
    }
    // FLAC's own count of samples, exact where milliseconds are not.
    void length(const TagLib::FLAC::Properties* properties)
    {
        // For example, 588 samples at 44100 Hz give 13333 microseconds, where whole milliseconds
        // would give 13000. The count is widened to 64 bits before it is multiplied. Without a
        // rate or count, the cast in the else branch selects the other overload; without that cast
        // this one would call itself.
        if (properties && properties->sampleRate() > 0 && properties->sampleFrames() > 0)
            length_ =
                std::int64_t(properties->sampleFrames()) * 1'000'000 / properties->sampleRate();
        else
            length(static_cast<const TagLib::AudioProperties*>(properties));
    }
    // Keeps the first picture offered and ignores later ones, so a reader must offer its preferred
    // picture first. Without a wish for artwork nothing is copied.
    void picture(const TagLib::ByteVector& data)
    {
        if (want_ && !tags_.artwork)
            tags_.artwork = bytes(data);
    }

    // Frames in the tag's order; marks in seen which of title, artist, album were met.
    void id3v2(const TagLib::ID3v2::Tag& tag, bool seen[3])
    {
        // A repeated frame gives a repeated item. A mark in seen is set by the frame being there,
        // even when its text is empty.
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
        // The marks decide item by item: with TIT2 and TPE1 present but no TALB, only the album
        // comes from ID3v1. Either tag may be null, and with no ID3v2 tag all three items come
        // from ID3v1.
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
        // TagLib stores the field names in upper case, so the upper-case names below match
        // whatever case the file uses.
        const TagLib::Ogg::FieldListMap& fields = tag.fieldListMap();
        static const std::pair<const char*, Key> names[] = {
            {"TITLE", Key::Title}, {"ARTIST", Key::Artist}, {"ALBUM", Key::AlbumName}};
        // Items come out as title, artist, album, however the fields are arranged in the file; the
        // values within one field keep their order.
        for (const auto& [name, key] : names) {
            const auto field = fields.find(name);
            if (field != fields.end())
                for (const TagLib::String& value : field->second)
                    add(key, value);
        }
        // The pictures still belong to the tag, and picture copies the bytes it keeps. If the
        // caller has already offered a FLAC picture block, this one is ignored.
        const TagLib::List<TagLib::FLAC::Picture*> pictures = tag.pictureList();
        if (!pictures.isEmpty())
            picture(pictures.front()->data());
        // A cue sheet stored as text is kept unparsed in cueSheetText, apart from the parsed sheet
        // that a FLAC block gives.
        const auto sheet = fields.find("CUESHEET");
        if (sheet != fields.end() && !sheet->second.isEmpty())
            tags_.cueSheetText = text(sheet->second.front());
    }

    // The titles and performers that comments give the tracks of a cuesheet block.
    void nameTracks(CueSheet& sheet, const TagLib::Ogg::XiphComment* tag)
    {
        // Without comments the tracks keep the names they have, which for a sheet from
        // flacCueSheet are none.
        if (!tag)
            return;
        const TagLib::Ogg::FieldListMap& fields = tag->fieldListMap();
        auto field = [&](int number, const char* what) {
            // Track 3 and "TITLE" make CUE_TRACK03_TITLE. With a two-digit number the longest
            // name, ending in PERFORMER, takes 21 characters and its terminator, so it fits.
            char name[32];
            std::snprintf(name, sizeof name, "CUE_TRACK%02d_%s", number, what);
            const auto found = fields.find(name);
            return found == fields.end() || found->second.isEmpty() ? QString()
                                                                    : text(found->second.front());
        };
        // Both names are overwritten for each track; a field that is missing or has no value
        // leaves a null string.
        for (CueSheet::Track& track : sheet.tracks) {
            track.title = field(track.number, "TITLE");
            track.performer = field(track.number, "PERFORMER");
        }
    }
    void cueSheetBlock(std::optional<CueSheet> sheet) { tags_.cueSheetBlock = std::move(sheet); }

    // APEv2 items: text by name, and the front cover's binary item ("name\0data") before any
    // other cover.
    void ape(const TagLib::APE::Tag& tag)
    {
        const TagLib::APE::ItemListMap& items = tag.itemListMap();
        static const std::pair<const char*, Key> names[] = {
            {"TITLE", Key::Title}, {"ARTIST", Key::Artist}, {"ALBUM", Key::AlbumName}};
        for (const auto& [name, key] : names) {
            const auto item = items.find(name);
            // The type is checked so that a binary item under one of these names is not taken for
            // text. An item with several values gives one item for each.
            if (item != items.end() && item->second.type() == TagLib::APE::Item::Text)
                for (const TagLib::String& value : item->second.values())
                    add(key, value);
        }
        const auto sheet = items.find("CUESHEET");
        if (sheet != items.end() && sheet->second.type() == TagLib::APE::Item::Text &&
            !sheet->second.values().isEmpty())
            tags_.cueSheetText = text(sheet->second.values().front());
        // Points into the tag's own map, so it stays valid for as long as the tag does.
        const TagLib::APE::Item* cover = nullptr;
        for (const auto& [name, item] : items) {
            if (item.type() != TagLib::APE::Item::Binary || !name.startsWith("COVER ART"))
                continue;
            // The first cover found is provisional, and the front cover replaces it. With "COVER
            // ART (BACK)" and then "COVER ART (FRONT)" the front wins, and a later "COVER ART
            // (MEDIA)" no longer changes that.
            if (!cover || name == "COVER ART (FRONT)")
                cover = &item;
        }
        if (cover) {
            const TagLib::ByteVector data = cover->binaryData();
            // In "front.jpg", a zero byte and then the image, the zero is at 9 and the picture
            // starts at 10. Data without a zero byte is not offered as a picture.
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
    // The wish for a length decides whether TagLib reads audio properties at all; without it
    // audioProperties gives null and the length stays unknown.
    TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), out.wantLength(),
                            Headers);
    if (!file.isValid())
        return;
    out.length(file.audioProperties());
    // Null tells id3 that the file lacks that tag.
    out.id3(file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr,
            file.hasID3v1Tag() ? file.ID3v1Tag() : nullptr);
}

// The big-endian number in `size` bytes at `at`.
std::uint64_t bigEndian(const TagLib::ByteVector& data, unsigned at, unsigned size)
{
    // Bytes 00 01 02 give 258. The cast to unsigned char stops a byte of 0x80 or more from being
    // sign-extended over the higher bits. The caller must have checked that the bytes lie within
    // the data.
    std::uint64_t value = 0;
    for (unsigned i = 0; i < size; ++i)
        value = value << 8 | static_cast<unsigned char>(data[at + i]);
    return value;
}

// The audio tracks of a FLAC stream's cuesheet block (type 5), each at its INDEX 01, which
// TagLib keeps to itself. Nothing without a block or when it does not hold together.
std::optional<CueSheet> flacCueSheet(TagLib::IOStream* stream, unsigned sampleRate)
{
    // The rate is a divisor when the track starts are converted.
    if (sampleRate == 0)
        return std::nullopt;
    // The stream is shared with the open FLAC file object and stands wherever that left it, so
    // parsing begins from an absolute position.
    stream->seek(0);
    TagLib::ByteVector head = stream->readBlock(10);
    long at = 0;
    // The tag's size has seven bits in each of four bytes and leaves out the ten bytes of the
    // header. Bytes 00 00 02 01 mean 2 * 128 + 1 = 257, so the stream is looked for at 267.
    if (head.size() == 10 && head.startsWith("ID3")) // an ID3v2 tag before the stream
        at = 10 + long((head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 | (head[8] & 0x7f) << 7 |
                       (head[9] & 0x7f));
    stream->seek(at);
    if (stream->readBlock(4) != "fLaC")
        return std::nullopt;
    // Metadata blocks until the last; 128 is far more than a real stream has.
    for (int blocks = 0; blocks < 128; ++blocks) {
        // Four bytes head a metadata block: a flag for the last block and the type share the
        // first, and the size fills the other three. A short read means that the file ends here.
        const TagLib::ByteVector header = stream->readBlock(4);
        if (header.size() != 4)
            return std::nullopt;
        const unsigned type = static_cast<unsigned char>(header[0]) & 0x7f;
        const auto size = unsigned(bigEndian(header, 1, 3));
        // The type is looked at before the last-block flag, so a cuesheet that is itself the last
        // block is still read.
        if (type != 5) {
            if (header[0] & 0x80)
                return std::nullopt;
            // The header has been consumed already, so a relative seek by the size lands on the
            // next header.
            stream->seek(long(size), TagLib::IOStream::Current);
            continue;
        }
        const TagLib::ByteVector block = stream->readBlock(size);
        // Puts the track count at byte 395 and the first track at 396. A track takes 36 bytes,
        // followed by 12 for each of its index points.
        constexpr unsigned TracksAt = 128 + 8 + 259, TrackSize = 36, IndexSize = 12;
        // Far more than a stream holds (FLAC counts its samples in 36 bits), and little enough
        // that nothing made of it below overflows.
        constexpr std::uint64_t MaxSamples = std::uint64_t(1) << 40;
        // A block cut short by the end of the file is refused, and so is one too small to hold the
        // track count.
        if (block.size() != size || size < TracksAt + 1)
            return std::nullopt;
        const unsigned count = static_cast<unsigned char>(block[TracksAt]);
        CueSheet sheet;
        unsigned p = TracksAt + 1;
        for (unsigned t = 0; t < count; ++t) {
            // This check has to come before the fields are read, because bigEndian does not check
            // its range. The same holds for the index points further down.
            if (p + TrackSize > size)
                return std::nullopt;
            const std::uint64_t offset = bigEndian(block, p, 8);
            if (offset > MaxSamples)
                return std::nullopt;
            const unsigned number = static_cast<unsigned char>(block[p + 8]);
            // A track with this bit set stays in the sheet, marked as not audio.
            const bool audio = (static_cast<unsigned char>(block[p + 21]) & 0x80) == 0;
            const unsigned indexes = static_cast<unsigned char>(block[p + 35]);
            // From here p stands at the track's first index point. With p at 432 and two index
            // points the block must reach at least 456.
            p += TrackSize;
            if (p + indexes * IndexSize > size)
                return std::nullopt;
            std::optional<std::uint64_t> start;
            // The loop moves p along with i, so p ends at the next track even when this one is
            // then left out.
            for (unsigned i = 0; i < indexes; ++i, p += IndexSize) {
                const std::uint64_t at = bigEndian(block, p, 8);
                if (at > MaxSamples)
                    return std::nullopt;
                // An index point is counted from its track's offset, so the two are added to get a
                // position in the stream. Other index numbers, such as a pregap's 0, are ignored.
                if (block[p + 8] == 1)
                    start = offset + at;
            }
            // Comes before the demand for an INDEX 01, which the lead-out need not have.
            if (number < 1 || number > Cue::MaxTracks)
                continue; // the lead-out (170 on a CD, 255 otherwise)
            // Track numbers must rise. One track that breaks a rule discards the whole sheet
            // rather than leaving a gap in it.
            if (!start || (!sheet.tracks.isEmpty() && int(number) <= sheet.tracks.back().number))
                return std::nullopt;
            CueSheet::Track track;
            track.number = int(number);
            track.audio = audio;
            // Converts samples to CD frames, rounding down, with whole seconds and the rest
            // handled apart. At 75 frames a second and 44100 Hz, sample 1000000 is 22 seconds and
            // 29800 samples: 1650 + 50 = 1700.
            track.start = qint64(*start / sampleRate * CdFramesPerSecond +
                                 *start % sampleRate * CdFramesPerSecond / sampleRate);
            // Compared after the conversion, so two tracks that start within the same CD frame are
            // refused too.
            if (!sheet.tracks.isEmpty() && track.start <= sheet.tracks.back().start)
                return std::nullopt;
            sheet.tracks.append(track);
        }
        // A block with nothing but a lead-out counts as no cue sheet.
        if (sheet.tracks.isEmpty())
            return std::nullopt;
        return sheet;
    }
    return std::nullopt;
}

void readFlac(TagLib::IOStream* stream, Collector& out)
{
    TagLib::FLAC::File file(stream, TagLib::ID3v2::FrameFactory::instance(), out.wantLength(),
                            Headers);
    if (!file.isValid())
        return;
    // The argument is a FLAC::Properties pointer, so this picks the overload that counts samples.
    out.length(file.audioProperties());
    if (const TagLib::FLAC::Properties* properties = file.audioProperties()) {
        // The cuesheet block can be looked for only when properties were read, because it needs
        // the sample rate. For this reason the flag that read sets for FLAC matters beyond the
        // length.
        std::optional<CueSheet> sheet = flacCueSheet(stream, unsigned(properties->sampleRate()));
        if (sheet) {
            // The names have to be filled in before the sheet is moved into the collector.
            out.nameTracks(*sheet, file.hasXiphComment() ? file.xiphComment() : nullptr);
            out.cueSheetBlock(std::move(sheet));
        }
    }
    // Its own picture blocks come first; a picture inside the comments only without them.
    const TagLib::List<TagLib::FLAC::Picture*> pictures = file.pictureList();
    if (!pictures.isEmpty())
        out.picture(pictures.front()->data());
    // Where there are comments, the ID3 tags are not consulted, not even for an item that the
    // comments lack.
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
        // The inner block destroys this file object before the next one takes over the stream. A
        // valid file ends the search even when it has no tag.
        TagLib::Ogg::Vorbis::File file(stream, out.wantLength(), Headers);
        if (file.isValid()) {
            out.length(file.audioProperties());
            if (file.tag())
                out.xiph(*file.tag());
            return;
        }
    }
    // The failed attempt has moved the read position, so the next format starts from the beginning
    // again.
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
    // The last candidate: if this is not valid either, nothing is collected and the length stays
    // -1.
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
    // The choice is between whole tags: an item missing from the APE tag is not filled in from
    // ID3v1.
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
    // An invalid file and a file without a tag both end up as null here.
    const TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
    if (!tag)
        return;
    static const std::pair<const char*, Key> atoms[] = {
        {"\251nam", Key::Title}, {"\251ART", Key::Artist}, {"\251alb", Key::AlbumName}};
    for (const auto& [atom, key] : atoms) {
        // The encoding is named because the first byte is not ASCII.
        const TagLib::String name(atom, TagLib::String::Latin1);
        if (tag->contains(name))
            for (const TagLib::String& value : tag->item(name).toStringList())
                out.add(key, value);
    }
    const TagLib::String cover("covr", TagLib::String::Latin1);
    if (tag->contains(cover)) {
        // The first cover is taken, whatever its image format.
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
    // INFO goes in before the ID3 chunk, so where both have a title the ID3 one stands later in
    // the items.
    if (file.hasInfoTag()) {
        const TagLib::RIFF::Info::FieldListMap fields = file.InfoTag()->fieldListMap();
        static const std::pair<const char*, Key> ids[] = {
            {"INAM", Key::Title}, {"IART", Key::Artist}, {"IPRD", Key::AlbumName}};
        for (const auto& [id, key] : ids)
            if (fields.contains(id))
                out.add(key, fields[id]);
    }
    // id3v2 needs somewhere to put its marks. They are not consulted afterwards, as there is no
    // ID3v1 tag to fall back on here.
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
    // For AIFF the file's general tag is its ID3v2 tag, so it can go straight to id3v2.
    if (file.isValid() && file.hasID3v2Tag())
        out.id3v2(*file.tag(), seen);
}
} // namespace

TagLibMetadataSource::TagLibMetadataSource()
{
    // Static because TagLib keeps the bare pointer: the listener must not go away with the source
    // that set it. A further source sets the same one again.
    static SilentListener silent;
    TagLib::setDebugListener(&silent);
}

MetadataSource::Tags TagLibMetadataSource::read(const QString& path, bool wantArtwork,
                                                bool wantLength) const
{
    Tags tags;
    // The formats of CD rips say their length in a header that is read anyway.
    const QStringView extension = FileKinds::extension(path);
    // For these formats the length is gathered even when the caller did not ask. In FLAC this also
    // opens the way to the cuesheet block.
    const bool rip = extension.compare(u"flac", Qt::CaseInsensitive) == 0 ||
                     extension.compare(u"wv", Qt::CaseInsensitive) == 0 ||
                     extension.compare(u"ape", Qt::CaseInsensitive) == 0;
    Collector out(tags, wantArtwork, wantLength || rip);
    readFile(path, out);
    // The collector fills tags through its reference, but the length has to be copied over once
    // reading is done. It is -1 when unknown.
    tags.lengthMicroseconds = out.lengthMicroseconds();
    return tags;
}

std::int64_t TagLibMetadataSource::length(const QString& path) const
{
    Tags tags;
    // The tags gathered on the way are thrown away; leaving out artwork at least saves copying a
    // picture.
    Collector out(tags, false, true);
    readFile(path, out);
    return out.lengthMicroseconds();
}

void TagLibMetadataSource::readFile(const QString& path, Collector& out)
{
    const QString extension = FileKinds::extension(path).toString().toLower();
    // Stays null for an extension that is not handled, and the file is then not even opened.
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
        // Declared outside the reader, so the stream is closed after the reader's TagLib file
        // object is gone.
        const std::unique_ptr<TagLib::FileStream> stream = openTagStream(path);
        if (stream)
            reader(stream.get(), out);
    } catch (...) {
        // A damaged file may ask for more memory than there is; it reads as untagged.
        out.clear();
    }
}
