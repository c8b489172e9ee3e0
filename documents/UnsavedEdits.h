#pragma once

// What happens to unsaved edits when the user answers the alert that guards them: one pure
// decision for the three roads that would lose them (Quit, New Album, opening a document from
// outside), whether the album has a document yet, and the alert's three answers.
enum class EditsRoad { Quit, NewAlbum, Open };
enum class EditsAnswer { Save, Cancel, DontSave };

struct EditsPlan {
    enum class Then {
        Stay,               // the album and the application stay as they are
        Proceed,            // go on at once
        ProceedWhenSaved,   // go on if the save wrote the document at once and succeeded
        ProceedAfterSaving, // go on once the save is done, Save panel and all
    };
    bool save = false;      // save first: the document written at once, or the Save panel
    bool dropEdits = false; // the edited flag goes before going on, so nobody asks again
    Then then = Then::Stay;

    bool operator==(const EditsPlan&) const = default;
};

// titled: the album has a document to write to, so saving needs no panel.
EditsPlan planUnsavedEdits(EditsRoad road, bool titled, EditsAnswer answer);
