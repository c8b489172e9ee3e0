#pragma once

#include <QByteArrayView>
#include <QString>

// Replaces the file at path with the bytes so that no reader ever sees a part of them: they go
// to a new file in the same folder, which is flushed to the disk and then renamed over the
// target. The new file has no name until it is complete (O_TMPFILE, where the file system has
// it), so a process killed while saving leaves no half-written file lying about. The target
// keeps its permission bits; a new file gets the usual ones (umask).
// On failure nothing is left behind, any earlier file is untouched, and the answer is the
// system's error text; on success it is empty.
QString writeFileAtomically(const QString& path, QByteArrayView bytes);
