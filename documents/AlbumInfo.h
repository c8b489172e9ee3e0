#pragma once

// The popover that lists the album's tracks, opened beside the main window's view `dish`.
class Popover {
public:
    virtual ~Popover() = default;
    virtual bool isShown() const = 0;
    virtual void close() = 0;
    // Shows it beside the right-hand edge of dish, or where the screen leaves room.
    virtual void showBesideDish() = 0;
};

// `info:`: shows the album's tracks, or closes them when they show. Only the popover's state
// at this moment counts, so one closed by Esc or a click outside opens again at once.
inline void info(Popover& pops)
{
    if (pops.isShown())
        pops.close();
    else
        pops.showBesideDish();
}
