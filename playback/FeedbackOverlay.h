#pragma once

#include <QString>

// The image view laid over the cover that confirms a command the user gave. An interface so
// that the feedback's timing can be tested without widgets.
//
// Interface thread only.
class FeedbackOverlay {
public:
    virtual ~FeedbackOverlay() = default;
    // Shows the application image of that name; a name without an image shows nothing
    // while the overlay is shown.
    virtual void showImage(const QString& name) = 0;
    // Hides the overlay; the image stays set until the next showImage.
    virtual void hideImage() = 0;
};
