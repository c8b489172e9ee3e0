// Album documents come from other machines: opened the way the player opens them, from a file,
// in the XML or the binary form. What opens must save and reopen as the same album.
#include "documents/AlbumDocument.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = fuzz::writeInput(data, size, QStringLiteral("input.album"));
    const DocumentContent content = readAlbumDocument(path);
    if (content.failure) {
        if (!content.records.isEmpty())
            fuzz::fail("a failed read kept records");
        return 0;
    }
    for (const TrackRecord& record : content.records) {
        if (!record.contains(TrackKey::Path))
            fuzz::fail("a record without a path");
    }
    DocumentFailure failure;
    const QByteArray saved = encodeAlbumDocument(content.records, &failure);
    if (failure)
        return 0; // text that the XML form cannot carry: saving refuses it, which is sound
    const DocumentContent reopened = parseAlbumDocument(saved);
    if (reopened.failure || reopened.records != content.records)
        fuzz::fail("a saved album does not reopen as itself");
    return 0;
}
