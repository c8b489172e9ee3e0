/*
 * Carries a row drag as comma-separated row numbers and carries out the drop as a move within the
 * album. decode checks the payload strictly, and acceptDrop relies on the ascending order it
 * enforces. The moved rows end up together, selected, and one move event follows.
 */
#include "editing/RowDrag.h"

#include "core/AlbumList.h"
#include "core/EventBus.h"

#include <charconv>

namespace RowDrag {

QByteArray encode(const IndexSet& rows)
{
    QByteArray out;
    for (Index row : rows) {
        if (!out.isEmpty())
            out += ',';
        out += QByteArray::number(quint64(row));
    }
    return out;
}

std::optional<IndexSet> decode(const QByteArray& payload)
{
    IndexSet rows;
    const char* p = payload.constData();
    const char* const end = p + payload.size();
    while (p < end) {
        Index value = 0;
        const auto [next, error] = std::from_chars(p, end, value);
        if (error != std::errc() || next == p)
            return std::nullopt;
        // Strictly ascending: "3,3" and "5,2" are refused, and the last row is therefore the
        // largest.
        if (!rows.empty() && value <= *rows.rbegin())
            return std::nullopt;
        rows.insert(value);
        p = next;
        // Steps over the comma between numbers; a trailing one, as in "2,", is refused.
        if (p < end && (*p != ',' || ++p == end))
            return std::nullopt;
    }
    if (rows.empty())
        return std::nullopt;
    return rows;
}

bool acceptDrop(AlbumList& bank, const EventBus& bus, const QByteArray& payload, Index dropRow)
{
    const std::optional<IndexSet> dragged = decode(payload);
    // Everything is checked before the album changes, so a refused drop leaves it as it was.
    if (!dragged || *dragged->rbegin() >= bank.count() || dropRow > bank.count())
        return false;

    // The records are copied out first, since removal shifts the row numbers.
    TrackRecords moving;
    for (Index row : *dragged)
        moving << bank.arrangedObjects().at(qsizetype(row));
    bank.removeObjectsAtArrangedObjectIndexes(*dragged);

    Index above = 0; // dragged rows that lay above the drop position
    for (Index row : *dragged)
        above += row < dropRow ? 1 : 0;
    // Dragging rows 1 and 4 of six to row 4: only row 1 lay above, so both go in at 3.
    const Index at = dropRow - above;
    // Inserting backwards at one fixed row leaves the tracks in their former order.
    for (auto it = moving.crbegin(); it != moving.crend(); ++it)
        bank.insertObject(*it, at);

    IndexSet moved;
    for (Index i = at; i < at + Index(moving.size()); ++i)
        moved.insert(i);
    bank.setSelectionIndexes(moved);
    bus.post(Events::Move);
    return true;
}

} // namespace RowDrag
