#include "documents/UnsavedEdits.h"

EditsPlan planUnsavedEdits(EditsRoad road, bool titled, EditsAnswer answer)
{
    using Then = EditsPlan::Then;
    switch (answer) {
    case EditsAnswer::Cancel:
        return {};
    case EditsAnswer::DontSave:
        return {false, road == EditsRoad::Quit, Then::Proceed};
    case EditsAnswer::Save:
        // An opening waits for the save to end, panel and all; Quit and New Album go on only
        // from a save that ended at once, which takes a document.
        if (road == EditsRoad::Open)
            return {true, false, Then::ProceedAfterSaving};
        return {true, false, titled ? Then::ProceedWhenSaved : Then::Stay};
    }
    return {};
}
