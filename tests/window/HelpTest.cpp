/*
 * Checks the help text both as a list of styled pieces and as the view shows it. composeHelp()
 * takes its texts from a Localizer, so the tests steer it by swapping that object: FakeLocalizer
 * answers in English or with a set translation, TranslatorLocalizer goes through Qt's installed
 * translators. The view test reads the finished document back after awakeFromNib().
 */
#include "support/FakeDesktop.h"
#include "window/HelpText.h"
#include "window/HelpView.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {
// Looks texts up in the installed translators, as the player does.
class TranslatorLocalizer : public Localizer {
public:
    QString text(const char* english) const override
    {
        // translate() returns the English source when no installed translator has an entry, which
        // is how the Japanese test can notice a missing translation.
        return QCoreApplication::translate("Platterly", english);
    }
};
} // namespace

TEST(Help, EnglishHeadingsAreBoldAndParagraphsRegular)
{
    FakeLocalizer text;
    const QList<HelpPiece> pieces = composeHelp(text);
    ASSERT_EQ(pieces.size(), 9);
    EXPECT_EQ(text.asked.size(), 9) << "every text goes through the translation lookup";
    EXPECT_EQ(pieces[0].text, QStringLiteral("Summary"));
    for (int i = 0; i < 9; ++i) {
        // Pieces 0, 2 and 6 are the headings; the first is the larger one, at 14 points against 12
        // for the rest.
        const bool heading = i == 0 || i == 2 || i == 6;
        EXPECT_EQ(pieces[i].bold, heading) << i;
        EXPECT_EQ(pieces[i].pointSize, i == 0 ? 14 : 12) << i;
    }
}

TEST(Help, FontFollowsHowTheTranslationEnds)
{
    const struct {
        const char* translation;
        bool bold;
    } cases[] = {
        {"\u64cd\u4f5c\u3067\u304d\u307e\u3059\u3002", false}, // ideographic full stop
        {"Ends with a full stop.", false},
        {"Ends with a question?", true},
        {"(Ends with a bracket)", true},
    };
    for (const auto& c : cases) {
        FakeLocalizer text;
        // Translations are keyed by the English text. The same ending goes to piece 2, whose
        // weight must follow it, and to piece 0, whose weight must not.
        text.translations[QStringLiteral("Controls")] = QString::fromUtf8(c.translation);
        text.translations[QStringLiteral("Summary")] = QString::fromUtf8(c.translation);
        const QList<HelpPiece> pieces = composeHelp(text);
        EXPECT_EQ(pieces[2].bold, c.bold) << c.translation;
        EXPECT_EQ(pieces[2].pointSize, 12);
        EXPECT_TRUE(pieces[0].bold)
            << "the first text is a bold 14-point heading whatever it ends with";
        EXPECT_EQ(pieces[0].pointSize, 14);
    }
}

TEST(Help, ViewReplacesItsContentAndEndsWithTwoLineFeeds)
{
    FakeLocalizer text;
    HelpView view(text);
    // Text put in beforehand shows whether awakeFromNib() replaces the content or adds to it.
    view.setPlainText(QStringLiteral("earlier content"));
    view.awakeFromNib();
    const QString shown = view.toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Summary\n\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("one album at one time.\n\n")));
    EXPECT_FALSE(shown.contains(QStringLiteral("earlier content")));

    // The format of the first fragment in the first block shows that the fonts reach the document,
    // which the plain text above cannot tell.
    const QTextCharFormat first = view.document()->begin().begin().fragment().charFormat();
    EXPECT_TRUE(first.font().bold());
    EXPECT_EQ(first.font().pointSize(), 14);
}

TEST(Help, JapaneseKeepsEveryHeadingAndParagraph)
{
    QTranslator japanese;
    ASSERT_TRUE(japanese.load(QStringLiteral(":/i18n/platterly_ja.qm")));
    ASSERT_TRUE(QCoreApplication::installTranslator(&japanese));
    const QList<HelpPiece> pieces = composeHelp(TranslatorLocalizer());
    // The application object outlives this test, so the translator comes out again before later
    // tests run in the same process.
    QCoreApplication::removeTranslator(&japanese);

    const QList<HelpPiece> english = composeHelp(FakeLocalizer());
    ASSERT_EQ(pieces.size(), english.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        EXPECT_NE(pieces[i].text, english[i].text) << "untranslated: " << i;
        EXPECT_EQ(pieces[i].bold, english[i].bold)
            << "a paragraph ends with a full stop, a heading does not: "
            << pieces[i].text.toStdString();
        EXPECT_EQ(pieces[i].pointSize, english[i].pointSize) << i;
    }
}
