#include "editing/LengthReader.h"

#include "core/AlbumList.h"
#include "editing/MetadataSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    for (int row = first; row <= last; ++row) {
        const QString& path = records.at(row).value(TrackKey::Path);
        if (!bank_.length(path))
            pending_.append({Index(row), path});
    }
    if (!pending_.isEmpty())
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
    for (const auto& [row, path] : job) {
        if (mailbox_.current() != request)
            return; // the album these rows were in has gone
        found->append({row, path, tags_.length(path)});
        if (found->size() >= BatchSize || sinceSent.elapsed() >= BatchMilliseconds)
            send();
    }
    if (!found->isEmpty())
        send();
}
