#pragma once

#include "core/TrackRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>

// Where the listener was in an album: the track (its row, and its path to check the row
// against) and the place in it.
struct ResumePlace {
    qsizetype track = 0;
    QString trackPath;
    std::int64_t position = 0; // microseconds

    bool operator==(const ResumePlace&) const = default;
};

// What the player keeps to come back to the same place: the album of the last session (its
// document, or an untitled album's track records) and the last place in each of the documents
// opened last, newest first. An untitled album's tracks are coded apart from the rest, so
// that recording a place while a long album plays does not write all of its tracks again.
struct ResumeState {
    static constexpr int Version = 1;
    static constexpr qsizetype MaxDocuments = 100;

    struct Album {
        QString document;    // empty for an untitled album
        TrackRecords tracks; // an untitled album's; empty for a document
        ResumePlace place;
        bool operator==(const Album&) const = default;
    };
    struct Document {
        QString path;
        ResumePlace place;
        bool operator==(const Document&) const = default;
    };

    std::optional<Album> album; // none: the player was left empty
    QList<Document> documents;

    bool operator==(const ResumeState&) const = default;

    // The document's last place, if it has one.
    std::optional<ResumePlace> placeIn(const QString& document) const;
    // Notes the document's place as the newest; the oldest beyond MaxDocuments go.
    void remember(const QString& document, const ResumePlace& place);
    // The document is forgotten, also as the last album.
    void forget(const QString& document);
};

// JSON, with the format's version. Decoding fails (nullopt) for anything that is not a state
// of this version. The state's coding leaves an untitled album's tracks out; theirs is apart.
QByteArray encodeResumeState(const ResumeState& state);
std::optional<ResumeState> decodeResumeState(const QByteArray& bytes);
QByteArray encodeResumeTracks(const TrackRecords& tracks);
std::optional<TrackRecords> decodeResumeTracks(const QByteArray& bytes);

// The row a place names in these records: its row while that row still holds its track,
// otherwise the first row that does; nullopt when no row does.
std::optional<qsizetype> resumeRow(const TrackRecords& records, const ResumePlace& place);
