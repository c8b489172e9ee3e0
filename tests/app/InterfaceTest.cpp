#include "app/Interface.h"

#include "window/CoverImageView.h"
#include "window/CoverWindow.h"
#include "window/TuneView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

TEST(Interface, StartsWithEveryEventObservedAndTheDropPlaceholder)
{
    Interface ui;
    for (const QString& name : {Events::Move, Events::Whip, Events::Read, Events::Open})
        EXPECT_TRUE(ui.bus().isObserved(name)) << name.toStdString();
    EXPECT_EQ(ui.tuneView().pics().imageName(), QStringLiteral("drop"));
    EXPECT_FALSE(ui.tuneView().pics().image().isNull());
    EXPECT_FALSE(ui.window().isDocumentEdited());
    EXPECT_FALSE(ui.delegate().pendingOpenPath().has_value());
}

TEST(Interface, EditedFlagShowsInTheTitle)
{
    Interface ui;
    ui.show();
    ui.bus().post(Events::Move);
    EXPECT_TRUE(ui.window().isWindowModified());
    EXPECT_TRUE(ui.window().windowTitle().contains(QStringLiteral("[*]")));
}
