// CUE sheets come beside dropped audio files and inside their tags, from any ripper. Each input
// is read as drop intake reads a sheet: decoded, parsed, and turned into the records of each of
// its files, whose ranges must then be ranges.
#include "editing/CueSheet.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<QString> text = Cue::decode(fuzz::bytesOf(data, size));
    if (!text)
        return 0;
    const std::optional<CueSheet> sheet = Cue::parse(*text);
    if (!sheet)
        return 0;
    if (sheet->tracks.isEmpty() || sheet->tracks.size() > Cue::MaxTracks)
        fuzz::fail("a sheet of no track or of too many");
    // The last byte stands for the file's length in frames, so that the length check is met.
    const qint64 length = size > 0 ? qint64(data[size - 1]) * 300 - 1 : -1;
    for (const QString& file : Cue::files(*sheet)) {
        const std::optional<TrackRecords> records =
            Cue::recordsFor(*sheet, file, QStringLiteral("/a.flac"), length);
        if (!records)
            continue;
        qint64 last = -1;
        for (const TrackRecord& record : *records) {
            const TrackRange range = trackRange(record);
            if (range.startFrame <= last ||
                (range.endFrame >= 0 && range.endFrame <= range.startFrame))
                fuzz::fail("a record's range is out of order");
            if (length >= 0 && range.startFrame >= length)
                fuzz::fail("a record starts past the end of its file");
            last = range.startFrame;
        }
    }
    return 0;
}
