// The row-index payload of a drag can come from any program that offers the table's drag type.
// Dropped on an album of a fixed size at every drop row: a refused drop changes nothing, an
// accepted one keeps every track once and puts the dragged ones together, in order, selected.
#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "editing/RowDrag.h"
#include "fuzz/FuzzSupport.h"

namespace {

constexpr Index AlbumSize = 16;

TrackRecords album()
{
    TrackRecords records;
    for (Index i = 0; i < AlbumSize; ++i)
        records << makeTrackRecord(QStringLiteral("/music/%1.mp3").arg(i), QString(), QString(),
                                   QString());
    return records;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::quietQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const TrackRecords original = album();
    const QByteArray payload = fuzz::bytesOf(data, size);
    const std::optional<IndexSet> rows = RowDrag::decode(payload);
    if (rows && RowDrag::decode(RowDrag::encode(*rows)) != rows)
        fuzz::fail("a decoded payload does not round-trip");

    for (Index dropRow = 0; dropRow <= AlbumSize + 1; ++dropRow) {
        AlbumList bank;
        bank.addObjects(original);
        EventBus bus;
        int moves = 0;
        bus.addObserver(Events::Move, [&moves](const Event&) { ++moves; });

        if (!RowDrag::acceptDrop(bank, bus, payload, dropRow)) {
            if (bank.arrangedObjects() != original || moves != 0)
                fuzz::fail("a refused drop changed the album");
            continue;
        }
        if (!rows || moves != 1 || bank.count() != AlbumSize)
            fuzz::fail("an accepted drop lost tracks or posted wrongly");
        // The dragged tracks stand together, in their order, and are the selection.
        const IndexSet selected = bank.selectionIndexes();
        if (selected.size() != rows->size())
            fuzz::fail("the moved tracks are not the selection");
        auto dragged = rows->cbegin();
        Index expected = *selected.cbegin();
        for (Index at : selected) {
            if (at != expected++ ||
                bank.arrangedObjects().at(qsizetype(at)) != original.at(qsizetype(*dragged++)))
                fuzz::fail("the moved tracks are not together in order");
        }
        // The others keep their order.
        TrackRecords rest;
        for (Index i = 0; i < AlbumSize; ++i) {
            if (!rows->contains(i))
                rest << original.at(qsizetype(i));
        }
        TrackRecords restAfter;
        for (Index i = 0; i < AlbumSize; ++i) {
            if (!selected.contains(i))
                restAfter << bank.arrangedObjects().at(qsizetype(i));
        }
        if (rest != restAfter)
            fuzz::fail("the other tracks changed order");
    }
    return 0;
}
