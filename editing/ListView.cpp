#include "editing/ListView.h"

#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "editing/RowDrag.h"

#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {
// The play or pause symbol beside the number of the row the player holds.
class PlayMarkDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The base class fills in the option first; the symbol is then added as the decoration of the
    // number cell, so the style draws it beside the text.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() != AlbumList::NumberColumn)
            return;
        const auto mark = AlbumList::PlayMark(index.data(AlbumList::PlayMarkRole).toInt());
        if (mark == AlbumList::PlayMark::None)
            return;
        const QStyle* style = option->widget ? option->widget->style() : nullptr;
        if (!style)
            return;
        option->icon = style->standardIcon(
            mark == AlbumList::PlayMark::Playing ? QStyle::SP_MediaPlay : QStyle::SP_MediaPause,
            nullptr, option->widget);
        // The style draws the icon only when this feature is set.
        option->features |= QStyleOptionViewItem::HasDecoration;
        // Three quarters of the text height, so a 20 pixel font gets a 15 pixel symbol and the row
        // need not grow.
        const int side = option->fontMetrics.height() * 3 / 4;
        option->decorationSize = QSize(side, side);
    }
};

// The column header measures its texts once: the table takes the album each time it shows, and
// each model set would measure them again, which is much of what showing it costs. Its texts
// never change; its font and style may, and it measures again after they do.
class ColumnHeader : public QHeaderView {
public:
    explicit ColumnHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
    {
        setSectionsClickable(true); // as the table's own header
    }
    QSize sizeHint() const override
    {
        if (!hint_.isValid() && count() > 0)
            hint_ = QHeaderView::sizeHint();
        return hint_.isValid() ? hint_ : QHeaderView::sizeHint();
    }

protected:
    bool event(QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type == QEvent::FontChange || type == QEvent::StyleChange ||
            type == QEvent::LanguageChange)
            hint_ = {};
        return QHeaderView::event(event);
    }

private:
    mutable QSize hint_;
};
} // namespace

ListView::ListView(AlbumList& bank, EventBus& bus, QWidget* parent)
    : QTableView(parent), bank_(bank), bus_(bus)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setDropIndicatorShown(false); // drawn here: drops always land between rows
    setAlternatingRowColors(true);
    setShowGrid(false);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    setHorizontalHeader(new ColumnHeader(this));
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    setItemDelegate(new PlayMarkDelegate(this));
    // A narrow table squeezes the tags rather than push a column out of view.
    horizontalHeader()->setMinimumSectionSize(12);
}

void ListView::awakeFromNib()
{
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setAccessibleName(tr("Tracks"));
    if (isVisible())
        attach();
}

void ListView::prepare()
{
    if (isVisible() || model())
        return;
    attach();
    setModel(nullptr); // nothing of this to keep for its show
    deleteUnusedSelectionModels();
}

void ListView::attach()
{
    if (model() == &bank_)
        return;
    setModel(&bank_);
    setSelectionModel(bank_.selectionModel());
    deleteUnusedSelectionModels();
    if (columnWidths_.size() != AlbumList::ColumnCount) {
        fitColumns();
        return;
    }
    for (int column = 0; column < AlbumList::ColumnCount; ++column)
        horizontalHeader()->resizeSection(column, columnWidths_[column]);
}

void ListView::detach()
{
    if (model() != &bank_)
        return;
    scrolled_ = verticalScrollBar()->value();
    columnWidths_.clear();
    for (int column = 0; column < AlbumList::ColumnCount; ++column)
        columnWidths_.append(horizontalHeader()->sectionSize(column));
    setModel(nullptr);
    deleteUnusedSelectionModels();
}

void ListView::deleteUnusedSelectionModels()
{
    // Each model set makes a selection model of the view's own and one for each header, which
    // the view's next one replaces; kept, each would go on answering every change of the album.
    for (QItemSelectionModel* made : findChildren<QItemSelectionModel*>())
        if (made != selectionModel())
            delete made;
}

void ListView::showEvent(QShowEvent* event)
{
    attach();
    QTableView::showEvent(event);
    // Laid out by now (the item view does it as it shows): back where it was, with the current
    // track in view.
    if (scrolled_ != 0) {
        verticalScrollBar()->setValue(scrolled_);
        scrolled_ = 0;
        if (currentIndex().isValid())
            scrollTo(currentIndex());
    }
}

void ListView::hideEvent(QHideEvent* event)
{
    QTableView::hideEvent(event);
    detach();
}

void ListView::focusSelection()
{
    attach();
    const Index selected = bank_.selectionIndex();
    if (selected != NoIndex) {
        const QModelIndex current = bank_.index(int(selected), 0);
        selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        scrollTo(current);
    }
    setFocus(Qt::PopupFocusReason);
}

int ListView::preferredWidth()
{
    int width = 0;
    for (int column : PreferredColumnWidths)
        width += column;
    return width;
}

void ListView::startDrag(Qt::DropActions)
{
    // Each selected row goes in once, by number; the payload carries positions, not tracks, and so
    // means something only for the album as it stands.
    IndexSet rows;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows.insert(Index(index.row()));
    if (rows.empty())
        return;
    auto* data = new QMimeData;
    data->setData(RowDrag::Type, RowDrag::encode(rows));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // Only a copy is offered although the rows move: acceptDrop itself takes them out of the album
    // and puts them back, so nothing is left to remove here once the drag ends.
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void ListView::dragEnterEvent(QDragEnterEvent* event)
{
    // An ignored drag can still be taken by a parent widget, which is how drags without rows get
    // past the table.
    if (!event->mimeData()->hasFormat(RowDrag::Type)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ListView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!event->mimeData()->hasFormat(RowDrag::Type)) {
        event->ignore();
        return;
    }
    dropRow_ = RowDrag::validateDrop(proposedRow(event->position().toPoint()));
    event->setDropAction(Qt::CopyAction);
    event->accept();
    viewport()->update();
}

void ListView::dragLeaveEvent(QDragLeaveEvent*)
{
    dropRow_ = NoIndex;
    viewport()->update();
}

void ListView::dropEvent(QDropEvent* event)
{
    // The row is worked out again from the drop point, and the indicator is cleared before the
    // payload is examined, so the line goes even when the drop is refused.
    const Index row = RowDrag::validateDrop(proposedRow(event->position().toPoint()));
    dropRow_ = NoIndex;
    viewport()->update();
    const QByteArray payload = event->mimeData()->data(RowDrag::Type);
    if (!RowDrag::acceptDrop(bank_, bus_, payload, row)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void ListView::keyPressEvent(QKeyEvent* event)
{
    // Modifiers are not looked at: Shift, Ctrl or Alt with these keys act the same.
    const int key = event->key();
    // With nothing selected these keys fall through to the base class, and no event is posted.
    if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && !bank_.selectionIndexes().empty()) {
        bank_.removeObjectsAtArrangedObjectIndexes(bank_.selectionIndexes());
        bus_.post(Events::Move);
        return;
    }
    if (key == Qt::Key_Space) {
        bus_.post(Events::Whip);
        return;
    }
    QTableView::keyPressEvent(event);
}

void ListView::paintEvent(QPaintEvent* event)
{
    // The rows are painted first so that the drop line lies on top of them.
    QTableView::paintEvent(event);
    if (dropRow_ == NoIndex)
        return;
    const int rows = model() ? model()->rowCount() : 0;
    int y = 0;
    // The line sits on the top edge of the target row, or under the last row for a drop at the
    // end: with three 20 pixel rows, unscrolled, row 1 gives y = 20 and row 3 gives 40 + 20 = 60.
    // An empty table draws it at 0.
    if (rows > 0)
        y = dropRow_ < Index(rows) ? rowViewportPosition(int(dropRow_))
                                   : rowViewportPosition(rows - 1) + rowHeight(rows - 1);
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

void ListView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // Only a change of the room for them: shown again at the same size, the columns keep the
    // widths they had.
    if (viewport()->width() != fittedWidth_)
        fitColumns();
}

void ListView::fitColumns()
{
    const int width = viewport()->width();
    fittedWidth_ = width;
    QHeaderView* header = horizontalHeader();
    const int number = PreferredColumnWidths[AlbumList::NumberColumn];
    const int length = PreferredColumnWidths[AlbumList::LengthColumn];
    header->resizeSection(AlbumList::NumberColumn, number);
    header->resizeSection(AlbumList::LengthColumn, length);
    // Every column in view: the tags share what the number and the length leave, the album
    // taking the rest, however little.
    const int room = width - number - length;
    int preferred = 0;
    for (int column = AlbumList::TitleColumn; column <= AlbumList::AlbumColumn; ++column)
        preferred += PreferredColumnWidths[column];
    int left = room;
    for (int column = AlbumList::TitleColumn; column < AlbumList::AlbumColumn; ++column) {
        const int share = room >= preferred
                              ? PreferredColumnWidths[column]
                              : std::max(0, room) * PreferredColumnWidths[column] / preferred;
        header->resizeSection(column, share);
        left -= share;
    }
    header->resizeSection(AlbumList::AlbumColumn, std::max(left, header->minimumSectionSize()));
}

Index ListView::proposedRow(QPoint position) const
{
    const int rows = model() ? model()->rowCount() : 0;
    // rowAt gives -1 where there is no row, which the next test splits into above the table and
    // below the last row.
    const int row = rowAt(position.y());
    if (row < 0)
        return position.y() < 0 ? 0 : Index(rows);
    // The middle of the row decides: for a 20 pixel row starting at 40, y = 50 still means above
    // it and y = 51 means below.
    const bool lowerHalf = position.y() > rowViewportPosition(row) + rowHeight(row) / 2;
    return Index(row) + (lowerHalf ? 1 : 0);
}
