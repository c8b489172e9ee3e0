#pragma once

#include "core/IndexSet.h"

#include <QByteArray>
#include <QString>
#include <optional>

class AlbumList;
class EventBus;

// Reordering the album by dragging rows of the track table. The dragged rows travel under a
// drag type of the table's own; the payload is the set of row indexes.
namespace RowDrag {
inline const QString Type = QStringLiteral("rowIndexesPboardType");

// Ascending decimal indexes separated by commas, e.g. "0,2,3".
QByteArray encode(const IndexSet& rows);
// Null for anything that is not such a list: empty, malformed, out of order or repeated.
std::optional<IndexSet> decode(const QByteArray& payload);

// Where a drop lands: always between rows, above the proposed row.
inline Index validateDrop(Index proposedRow)
{
    return proposedRow;
}

// Moves the dragged records so that they stand together, in their order, where the drop
// landed (above dropRow; the count means below the last row), selects them and posts "move".
// Refuses (false, nothing changed) a payload that is missing or whose indexes do not fit.
bool acceptDrop(AlbumList& bank, const EventBus& bus, const QByteArray& payload, Index dropRow);
} // namespace RowDrag
