/*
 * Finds embedded lyrics in an audio file's tags. embeddedLyrics opens the file as a stream and
 * hands it to read, which picks a TagLib file class by extension and passes the tag found there to
 * id3v2, xiph or ape. These helpers fill one shared EmbeddedLyrics: id3v2 can give synced lines or
 * plain text, the other two plain text. For MP3 and FLAC, read looks at what is already filled
 * before it turns to a second kind of tag. The TagLib file objects borrow the stream, so it has to
 * outlive them.
 */
#include "linux/TagLibLyrics.h"

#include "core/FileKinds.h"
#include "linux/TagLibStream.h"

#include <memory>
#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tfilestream.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/wavpackfile.h>
#include <taglib/xiphcomment.h>

namespace {
QString text(const TagLib::String& value)
{
    // Goes through UTF-8, which to8Bit(true) produces and fromStdString expects.
    return QString::fromStdString(value.to8Bit(true));
}

// How long one MPEG frame lasts, for SYLT stamps counted in frames; 0 when not known.
double mpegFrameMicroseconds(const TagLib::MPEG::Properties* properties)
{
    // Keeps the division below from a zero rate. The 0 returned makes id3v2 pass over SYLT frames
    // whose stamps count MPEG frames.
    if (!properties || properties->sampleRate() <= 0)
        return 0;
    // The samples in one frame depend on layer and version. Layer III of MPEG 1 at 44100 Hz keeps
    // 1152, so a frame lasts 1152 * 1e6 / 44100, about 26122 microseconds.
    int samples = 1152;
    if (properties->layer() == 1)
        samples = 384;
    else if (properties->layer() == 3 && properties->version() != TagLib::MPEG::Header::Version1)
        samples = 576;
    return samples * 1e6 / properties->sampleRate();
}

// SYLT before USLT; the first frame that has words.
void id3v2(const TagLib::ID3v2::Tag& tag, double frameMicroseconds, EmbeddedLyrics& out)
{
    using Sylt = TagLib::ID3v2::SynchronizedLyricsFrame;
    for (const TagLib::ID3v2::Frame* frame : tag.frameList("SYLT")) {
        const auto* sylt = dynamic_cast<const Sylt*>(frame);
        if (!sylt)
            continue;
        // Microseconds per stamp unit: a stamp of 1500 in milliseconds becomes 1500000. It stays 0
        // for an unknown stamp format, and the frame is then skipped.
        double scale = 0;
        if (sylt->timestampFormat() == Sylt::AbsoluteMilliseconds)
            scale = 1000;
        else if (sylt->timestampFormat() == Sylt::AbsoluteMpegFrames)
            scale = frameMicroseconds;
        if (scale <= 0)
            continue;
        for (const Sylt::SynchedText& line : sylt->synchedText())
            out.synced.append({std::int64_t(line.time * scale), text(line.text)});
        // A SYLT frame without lines does not end the search; the next one, or USLT, still gets
        // its turn.
        if (!out.synced.isEmpty())
            return;
    }
    for (const TagLib::ID3v2::Frame* frame : tag.frameList("USLT")) {
        // Each USLT frame overwrites the text of the one before, which was blank or the loop would
        // have returned.
        if (const auto* uslt = dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame))
            out.text = text(uslt->text());
        if (!out.text.trimmed().isEmpty())
            return;
    }
}

void xiph(const TagLib::Ogg::XiphComment& tag, EmbeddedLyrics& out)
{
    const TagLib::Ogg::FieldListMap& fields = tag.fieldListMap();
    // The names are tried in this order, and a value of nothing but white space lets the second
    // one be tried. TagLib keeps field names in upper case, so the file's own spelling does not
    // matter.
    for (const char* name : {"LYRICS", "UNSYNCEDLYRICS"}) {
        const auto field = fields.find(name);
        if (field != fields.end() && !field->second.isEmpty()) {
            out.text = text(field->second.front());
            if (!out.text.trimmed().isEmpty())
                return;
        }
    }
}

void ape(const TagLib::APE::Tag& tag, EmbeddedLyrics& out)
{
    const TagLib::APE::ItemListMap& items = tag.itemListMap();
    const auto item = items.find("LYRICS");
    // TagLib upper-cases item keys, so "Lyrics" is found as well. Binary and locator items are
    // passed over.
    if (item != items.end() && item->second.type() == TagLib::APE::Item::Text)
        out.text = text(item->second.toString());
}

void read(const QString& path, TagLib::IOStream* stream, EmbeddedLyrics& out)
{
    const QString extension = FileKinds::extension(path).toString().toLower();
    constexpr auto Fast = TagLib::AudioProperties::Fast;
    if (extension == u"mp3") {
        // Audio properties are asked for here, unlike in the other branches, because stamps
        // counted in MPEG frames need the sample rate.
        TagLib::MPEG::File file(stream, TagLib::ID3v2::FrameFactory::instance(), true, Fast);
        if (file.isValid() && file.hasID3v2Tag())
            id3v2(*file.ID3v2Tag(), mpegFrameMicroseconds(file.audioProperties()), out);
        // The APE tag is a fallback for when ID3v2 gave neither synced lines nor text.
        if (out.synced.isEmpty() && out.text.isEmpty() && file.isValid() && file.hasAPETag())
            ape(*file.APETag(), out);
    } else if (extension == u"flac") {
        TagLib::FLAC::File file(stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (file.isValid() && file.hasXiphComment())
            xiph(*file.xiphComment(), out);
        // The frame length of 0 leaves SYLT stamps in milliseconds as the one usable kind; there
        // are no MPEG frames to count in FLAC.
        if (out.text.isEmpty() && file.isValid() && file.hasID3v2Tag())
            id3v2(*file.ID3v2Tag(), 0, out);
    } else if (extension == u"ogg" || extension == u"oga" || extension == u"opus") {
        {
            // The extension does not tell the codec, so Vorbis is tried first. A valid Vorbis file
            // ends the search even without lyrics, and the inner block destroys this object before
            // Opus uses the same stream.
            TagLib::Ogg::Vorbis::File file(stream, false);
            if (file.isValid()) {
                if (file.tag())
                    xiph(*file.tag(), out);
                return;
            }
        }
        // The Vorbis attempt has moved the read position.
        stream->seek(0);
        TagLib::Ogg::Opus::File file(stream, false);
        if (file.isValid() && file.tag())
            xiph(*file.tag(), out);
    } else if (extension == u"m4a" || extension == u"mp4") {
        TagLib::MP4::File file(stream, false);
        const TagLib::MP4::Tag* tag = file.isValid() ? file.tag() : nullptr;
        const TagLib::String name("\251lyr", TagLib::String::Latin1);
        if (tag && tag->contains(name)) {
            const TagLib::StringList values = tag->item(name).toStringList();
            if (!values.isEmpty())
                out.text = text(values.front());
        }
    } else if (extension == u"wv") {
        TagLib::WavPack::File file(stream, false);
        if (file.isValid() && file.hasAPETag())
            ape(*file.APETag(), out);
    } else if (extension == u"ape") {
        TagLib::APE::File file(stream, false);
        if (file.isValid() && file.hasAPETag())
            ape(*file.APETag(), out);
    } else if (extension == u"wav") {
        TagLib::RIFF::WAV::File file(stream, false);
        if (file.isValid() && file.hasID3v2Tag())
            id3v2(*file.ID3v2Tag(), 0, out);
    } else if (extension == u"aif" || extension == u"aiff") {
        TagLib::RIFF::AIFF::File file(stream, false);
        if (file.isValid() && file.hasID3v2Tag())
            id3v2(*file.tag(), 0, out);
    }
}
} // namespace

// The result is empty when the file cannot be opened, its extension is not handled or it has no
// lyrics. If reading throws, lines gathered up to then are dropped too.
EmbeddedLyrics TagLibLyrics::embeddedLyrics(const QString& path) const
{
    EmbeddedLyrics out;
    try {
        const std::unique_ptr<TagLib::FileStream> stream = openTagStream(path);
        if (stream)
            read(path, stream.get(), out);
    } catch (...) {
        // A damaged file may ask for more memory than there is: no lyrics.
        return {};
    }
    return out;
}
