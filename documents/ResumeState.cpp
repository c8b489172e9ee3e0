/*
 * Turns resume states and track lists into versioned JSON and back, and keeps the list of last
 * places by document. putPlace and takePlace are the shared halves for a place, used for the album
 * as well as for each document entry. Decoding is all or nothing: one malformed part gives
 * nullopt, so callers never get a half-read state. A place taken from a decoded state is matched
 * against the album's present records by resumeRow, since rows may have shifted in between.
 */
#include "documents/ResumeState.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
// The stored format depends on these names: with another DocumentsKey an existing state decodes as
// nothing, with another StartKey it still decodes but loses the start of a part.
const QString VersionKey = QStringLiteral("version");
const QString AlbumKey = QStringLiteral("album");
const QString DocumentsKey = QStringLiteral("documents");
const QString DocumentKey = QStringLiteral("document");
const QString TracksKey = QStringLiteral("tracks");
const QString TrackKeyName = QStringLiteral("track");
const QString PathKey = QStringLiteral("path");
const QString PositionKey = QStringLiteral("position");
const QString StartKey = QStringLiteral("start"); // of a part of a file; absent for a whole one

// Microseconds are whole numbers well inside a double's exact range.
constexpr double MaxPosition = 9007199254740992.0; // 2^53

// Writes into the caller's object, beside its document or tracks key, so the names of a place must
// stay distinct from those.
void putPlace(QJsonObject& object, const ResumePlace& place)
{
    object.insert(TrackKeyName, double(place.track));
    object.insert(PathKey, place.trackPath);
    object.insert(PositionKey, double(place.position));
    if (!place.trackStart.isEmpty())
        object.insert(StartKey, place.trackStart);
}

std::optional<ResumePlace> takePlace(const QJsonObject& object)
{
    const QJsonValue track = object.value(TrackKeyName);
    const QJsonValue path = object.value(PathKey);
    const QJsonValue position = object.value(PositionKey);
    if (!track.isDouble() || !path.isString() || !position.isDouble())
        return std::nullopt;
    const double row = track.toDouble(), at = position.toDouble();
    // The range is checked before the cast, because converting a double outside qint64's range is
    // undefined. A row of 2.5 casts to 2, differs and is refused; a fractional position is cut to
    // whole microseconds below.
    if (row < 0 || row > MaxPosition || row != qint64(row) || at < 0 || at > MaxPosition)
        return std::nullopt;
    const QJsonValue start = object.value(StartKey);
    if (!start.isUndefined() && !start.isString())
        return std::nullopt;
    // An absent start becomes an empty string, which is how a whole file is marked.
    return ResumePlace{qsizetype(row), path.toString(), std::int64_t(at), start.toString()};
}
} // namespace

// The first match wins, which is the newest should a decoded list hold a path twice.
std::optional<ResumePlace> ResumeState::placeIn(const QString& document) const
{
    for (const Document& entry : documents)
        if (entry.path == document)
            return entry.place;
    return std::nullopt;
}

// Removing before prepending keeps one entry per path and moves a known document to the front.
// With 100 others stored, a new one makes 101 and the last is cut. The arguments must not refer
// into the list itself, which changes before they are copied.
void ResumeState::remember(const QString& document, const ResumePlace& place)
{
    documents.removeIf([&](const Document& entry) { return entry.path == document; });
    documents.prepend({document, place});
    if (documents.size() > MaxDocuments)
        documents.resize(MaxDocuments);
}

// Needs a real path: an empty one would equal an untitled album's document and clear that album.
void ResumeState::forget(const QString& document)
{
    documents.removeIf([&](const Document& entry) { return entry.path == document; });
    if (album && album->document == document)
        album.reset();
}

QByteArray encodeResumeState(const ResumeState& state)
{
    QJsonObject root;
    root.insert(VersionKey, ResumeState::Version);
    if (state.album) {
        QJsonObject album;
        // Only a marker stands for an untitled album; its tracks must be stored through
        // encodeResumeTracks.
        if (state.album->document.isEmpty())
            album.insert(TracksKey, QStringLiteral("untitled"));
        else
            album.insert(DocumentKey, state.album->document);
        putPlace(album, state.album->place);
        root.insert(AlbumKey, album);
    }
    QJsonArray documents;
    for (const ResumeState::Document& entry : state.documents) {
        QJsonObject document;
        document.insert(DocumentKey, entry.path);
        putPlace(document, entry.place);
        documents.append(document);
    }
    root.insert(DocumentsKey, documents);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<ResumeState> decodeResumeState(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonObject root = json.object();
    if (root.value(VersionKey) != QJsonValue(ResumeState::Version))
        return std::nullopt;
    ResumeState state;
    if (root.contains(AlbumKey)) {
        // A value that is no object reads as an empty one, which takePlace then refuses.
        const QJsonObject album = root.value(AlbumKey).toObject();
        const std::optional<ResumePlace> place = takePlace(album);
        if (!place)
            return std::nullopt;
        ResumeState::Album last{{}, {}, *place};
        if (album.value(DocumentKey).isString()) {
            last.document = album.value(DocumentKey).toString();
            // Empty means untitled in memory, so a stored empty path would pass for an untitled
            // album.
            if (last.document.isEmpty())
                return std::nullopt;
        } else if (album.value(TracksKey) != QJsonValue(QStringLiteral("untitled"))) {
            return std::nullopt;
        }
        state.album = last;
    }
    if (!root.value(DocumentsKey).isArray())
        return std::nullopt;
    for (const QJsonValue& value : root.value(DocumentsKey).toArray()) {
        const QJsonObject document = value.toObject();
        const std::optional<ResumePlace> place = takePlace(document);
        const QJsonValue path = document.value(DocumentKey);
        if (!value.isObject() || !place || !path.isString() || path.toString().isEmpty())
            return std::nullopt;
        // Entries past the limit are still validated, then dropped; the kept ones are the newest.
        if (state.documents.size() < ResumeState::MaxDocuments)
            state.documents.append({path.toString(), *place});
    }
    return state;
}

QByteArray encodeResumeTracks(const TrackRecords& records)
{
    QJsonArray tracks;
    for (const TrackRecord& record : records) {
        QJsonObject track;
        for (auto it = record.cbegin(); it != record.cend(); ++it)
            track.insert(it.key(), it.value());
        tracks.append(track);
    }
    QJsonObject root;
    root.insert(VersionKey, ResumeState::Version);
    root.insert(TracksKey, tracks);
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<TrackRecords> decodeResumeTracks(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !json.isObject())
        return std::nullopt;
    const QJsonObject root = json.object();
    if (root.value(VersionKey) != QJsonValue(ResumeState::Version) ||
        !root.value(TracksKey).isArray())
        return std::nullopt;
    TrackRecords records;
    for (const QJsonValue& value : root.value(TracksKey).toArray()) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject track = value.toObject();
        TrackRecord record;
        for (auto it = track.constBegin(); it != track.constEnd(); ++it) {
            if (!it.value().isString())
                return std::nullopt;
            record.insert(it.key(), it.value().toString());
        }
        if (!record.contains(TrackKey::Path))
            return std::nullopt;
        records.append(record);
    }
    // A successful result thus holds at least one record, and each has a path key.
    if (records.isEmpty())
        return std::nullopt;
    return records;
}

// The recorded row is tried first so that duplicates stay apart: with the same file at rows 1 and
// 4, a place at row 4 stays there. If that track has moved from row 4 to 2, the search finds 2.
// The row must not be negative, which takePlace ensures for decoded places.
std::optional<qsizetype> resumeRow(const TrackRecords& records, const ResumePlace& place)
{
    if (place.track < records.size() && place.names(records.at(place.track)))
        return place.track;
    for (qsizetype row = 0; row < records.size(); ++row)
        if (place.names(records.at(row)))
            return row;
    return std::nullopt;
}
