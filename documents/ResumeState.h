#pragma once

#include "core/TrackRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <utility>

// Where the listener was in an album: the track (its row, and its path and start to check the
// row against: tracks that are parts of one file share the path) and the place in it.
struct ResumePlace {
    ResumePlace(qsizetype row = 0, QString path = {}, std::int64_t at = 0, QString start = {})
        : track(row), trackPath(std::move(path)), position(at), trackStart(std::move(start))
    {
    }

    qsizetype track = 0;
    QString trackPath;
    std::int64_t position = 0; // microseconds, from the track's own start
    QString trackStart;        // the record's start key; empty for a whole file

    bool operator==(const ResumePlace&) const = default;
    // Whether the record is that track.
    bool names(const TrackRecord& record) const
    {
        return record.value(TrackKey::Path) == trackPath &&
               record.value(TrackKey::Start) == trackStart;
    }
    static ResumePlace of(qsizetype row, const TrackRecord& record, std::int64_t position)
    {
        return {row, record.value(TrackKey::Path), position, record.value(TrackKey::Start)};
    }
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
