#include "editing/LengthReader.h"

#include "core/AlbumList.h"
#include "editing/MetadataSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <memory>
#include <tuple>

namespace {
// Results go back in small batches: the first rows show soon, a long album costs few calls.
constexpr qsizetype BatchSize = 64;
constexpr qint64 BatchMilliseconds = 100;
} // namespace

LengthReader::LengthReader(AlbumList& bank, const MetadataSource& tags, QObject* parent)
    : QObject(parent), bank_(bank), tags_(tags)
{
    pool_.setMaxThreadCount(1);
    connect(&bank_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex&, int first, int last) { rowsCameIn(first, last); });
    // The album emptied: what is still being read belongs to tracks that went.
    connect(&bank_, &QAbstractItemModel::modelReset, this, [this] {
        mailbox_.renew();
        pending_.clear();
    });
}

LengthReader::~LengthReader()
{
    // Renewing first makes a running job give up at its next file; the wait must follow, because
    // the job uses this object's members.
    mailbox_.renew();
    pool_.waitForDone();
}

void LengthReader::waitForIdle()
{
    if (dispatchTurn_.isPending()) {
        dispatchTurn_.cancel();
        dispatch();
    }
    pool_.waitForDone();
    QCoreApplication::sendPostedEvents();
}

void LengthReader::rowsCameIn(int first, int last)
{
    const TrackRecords& records = bank_.arrangedObjects();
    for (int row = first; row <= last; ++row)
        pending_.append({Index(row), records.at(row)});
    dispatchTurn_.request();
}

void LengthReader::release()
{
    held_ = false;
    dispatch();
}

void LengthReader::dispatch()
{
    if (pending_.isEmpty() || held_)
        return;
    const unsigned request = mailbox_.current();
    // The exchange leaves pending_ empty for the next burst, while the job keeps its own list that
    // the interface thread no longer touches.
    pool_.start([this, request, job = std::exchange(pending_, {})] { run(request, job); });
}

void LengthReader::run(unsigned request, const Job& job)
{
    using Found = QList<std::tuple<Index, QString, std::int64_t>>;
    auto found = std::make_shared<Found>();
    QElapsedTimer sinceSent;
    sinceSent.start();
    auto send = [&] {
        mailbox_.postFor(request, [this, batch = std::exchange(found, std::make_shared<Found>())] {
            for (const auto& [row, path, length] : *batch)
                bank_.setLength(path, length, row);
        });
        sinceSent.restart();
    };
    if (readFor_ != request) { // a new album
        read_.clear();
        readFor_ = request;
    }
    // The files read for this job's rows, for their other rows in it (the parts of one file).
    QHash<QString, std::int64_t> lengths;
    for (const auto& [row, record] : job) {
        if (mailbox_.current() != request)
            return; // the album these rows were in has gone
        const QString path = record.value(TrackKey::Path);
        std::int64_t length = -1;
        if (const auto known = lengths.constFind(path); known != lengths.cend()) {
            length = *known;
        } else if (read_.contains(path)) {
            continue; // noted in the album by an earlier job
        } else {
            length = tags_.length(path);
            lengths.insert(path, length);
            read_.insert(path);
        }
        found->append({row, path, length});
        if (found->size() >= BatchSize || sinceSent.elapsed() >= BatchMilliseconds)
            send();
    }
    if (!found->isEmpty())
        send();
}
