// One QApplication for the whole test executable (offscreen), so widgets, timers and
// sheets work in every test.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Platterly"));
    QApplication::setOrganizationName(QStringLiteral("Platterly"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
