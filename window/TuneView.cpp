#include "window/TuneView.h"

#include "core/AlbumList.h"
#include "window/CoverImageView.h"

TuneView::TuneView(AlbumList& bank, EventBus& bus, QWidget* parent)
    : QWidget(parent), bank_(bank), bus_(bus), pics_(new CoverImageView(this))
{
}

void TuneView::awakeFromNib()
{
    bus_.addObserver(Events::Read, [this](const Event&) { dead(); });
    bus_.addObserver(Events::Whip, [this](const Event& event) { whip(&event); });
}

void TuneView::whip(const void* sender)
{
    Q_UNUSED(sender);
}

void TuneView::dead()
{
    bank_.setSelectionIndex(0);
}

void TuneView::resizeEvent(QResizeEvent*)
{
    pics_->setGeometry(rect());
}
