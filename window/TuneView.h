#pragma once

#include "app/EventBus.h"

#include <QWidget>

class AlbumList;
class CoverImageView;

// The main view: shows the cover and is the target of the user's playback commands and drops.
class TuneView : public QWidget {
    Q_OBJECT
public:
    TuneView(AlbumList& bank, EventBus& bus, QWidget* parent = nullptr);

    // Observes "read" and "whip".
    void awakeFromNib();

    CoverImageView& pics() { return *pics_; }

    // Play/pause; a sender that is not null means the user asked.
    void whip(const void* sender);
    // Stop, first track selected.
    void dead();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    AlbumList& bank_;
    EventBus& bus_;
    CoverImageView* pics_; // owned by this widget
};
