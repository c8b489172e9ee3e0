#pragma once

#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "editing/DropIntake.h"
#include "editing/PosixDropFileSystem.h"
#include "linux/TagLibMetadataSource.h"
#include "support/FakeDesktop.h"

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// An album with its own drop intake, as the window has: its bus, the cover view, the real file
// system and tags read with TagLib.
struct DropRig {
    AlbumList bank;
    EventBus bus;
    FakeCoverView pics;
    QObject view; // the window's view, the sender of what a drop opens
    PosixDropFileSystem files;
    TagLibMetadataSource tags;
    DropIntake intake{bank, bus, pics, &view, files, tags};
};

// Drops of items in a temporary folder of the test's own, named relative to it.
class DropFolder : public ::testing::Test, public DropRig {
protected:
    DropFolder();

    QString path(const QString& relative) const { return root + u'/' + relative; }
    QString relative(const QString& full) const
    {
        return full.startsWith(root + u'/') ? full.mid(root.size() + 1) : full;
    }
    // The album's tracks, relative to the folder.
    QStringList trackPaths() const;

    QTemporaryDir dir;
    // The folder with links resolved, as the drop reports paths: the temporary folder may itself
    // sit behind a link.
    QString root;
};
