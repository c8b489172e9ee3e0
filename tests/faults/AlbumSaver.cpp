// A child for the saving fault tests: opens the album document at the path given, then edits
// and saves it through document control again and again until it is killed. Every album is
// made of one generation's records (SaverAlbum.h), so that a reader can tell a whole album from
// a mixture.
// Once the document is open it writes "ready"; after each save that document control counts as
// done (the edited flag cleared) it writes "saved g", in one write, before the next edit.
#include "SaverAlbum.h"
#include "core/AlbumList.h"
#include "core/EventBus.h"
#include "documents/DocumentControl.h"
#include "support/FakeDesktop.h"

#include <QCoreApplication>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    AlbumList bank;
    EventBus bus;
    FakeDesktop fake;
    DocumentControl control(bank, bus, fake.desktop, [] {});
    control.show(path);
    long g = bank.count() ? bank.arrangedObjects().front().value(TrackKey::Title).toLong() : 0;
    if (::write(STDOUT_FILENO, "ready\n", 6) != 6)
        return 1;
    for (;;) {
        ++g;
        bank.removeObjects(bank.arrangedObjects());
        bank.addObjects(saverGeneration(g));
        fake.window.setDocumentEdited(true); // as "move" does
        control.save();
        if (fake.window.isDocumentEdited() || fake.sheets.isOpen())
            return 1; // a failed save: nothing is announced
        const QByteArray line = "saved " + QByteArray::number(qlonglong(g)) + '\n';
        if (::write(STDOUT_FILENO, line.constData(), size_t(line.size())) != line.size())
            return 1;
    }
}
