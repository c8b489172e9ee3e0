#pragma once

#include <QString>
#include <QStringList>

// A module of the player's own (a shared object it loads when it needs it), found among the
// places it may be.
struct ModuleFile {
    void* handle = nullptr; // dlopen()'s, null when none was loaded
    void* entry = nullptr;  // the module's entry point
    QString error;          // why none was loaded: what each candidate said
};

// Where a module or helper program of the player's own with that file name may be: where an
// installed player or an update bundle keeps them, and next to the executable (the build tree).
QStringList helperFileCandidates(const QString& file);

// Loads the first of `candidates` that exists, can be loaded and has the symbol `entry`, with
// its symbols kept to itself. Any thread.
ModuleFile openModuleFile(const QStringList& candidates, const char* entry);
