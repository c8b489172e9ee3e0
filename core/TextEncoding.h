#pragma once

#include <QByteArrayView>
#include <QString>

// Text files written by other programs (lyrics files, CUE sheets) in whatever encoding their
// writer used: a byte order mark says it; bytes that are valid UTF-8 are UTF-8; anything else
// is decoded as libuchardet guesses (Windows-1252, Shift-JIS, GBK, ...), and as Windows-1252
// when it cannot tell. The BOM is not part of the text. libuchardet is loaded by its file
// name the first time a legacy text needs it, so that the player does not map it at launch.
//
// Thread-safe.
QString decodeText(QByteArrayView bytes);

// The encoding decodeText would read the bytes in: "UTF-8", "UTF-16LE", "Shift_JIS", ...
QByteArray textEncodingOf(QByteArrayView bytes);
