/*
 * Checks planUnsavedEdits against a table of decisions: three roads, a titled or untitled document
 * and three answers make 3 x 2 x 3 = 18 rows. Each row carries its inputs with the plan expected
 * for them, and the parameterised test runs once per row. The row's name becomes part of the
 * test's name, so a failure points to the combination that broke.
 */
#include "documents/UnsavedEdits.h"

#include <gtest/gtest.h>

namespace {
using Then = EditsPlan::Then;
constexpr bool Titled = true, Untitled = false;

// Rows are filled by position, so a field moved or inserted here shifts the meaning of the whole
// table.
struct Row {
    const char* name;
    EditsRoad road;
    bool titled;
    EditsAnswer answer;
    EditsPlan plan;
};

// Titled and untitled differ only for Save on Quit and NewAlbum: a titled document proceeds once
// saved, an untitled one stays. Open proceeds after saving in both cases. Of the DontSave rows,
// only those for Quit expect dropEdits. Cancel rows use an empty plan, so they follow the defaults
// of EditsPlan and change with them.
const Row rows[] = {
    {"QuitTitledSaveQuitsOnceWritten",
     EditsRoad::Quit,
     Titled,
     EditsAnswer::Save,
     {true, false, Then::ProceedWhenSaved}},
    {"QuitUntitledSaveOnlyOpensThePanel",
     EditsRoad::Quit,
     Untitled,
     EditsAnswer::Save,
     {true, false, Then::Stay}},
    {"QuitTitledCancelStays", EditsRoad::Quit, Titled, EditsAnswer::Cancel, {}},
    {"QuitUntitledCancelStays", EditsRoad::Quit, Untitled, EditsAnswer::Cancel, {}},
    {"QuitTitledDontSaveDropsEditsAndQuits",
     EditsRoad::Quit,
     Titled,
     EditsAnswer::DontSave,
     {false, true, Then::Proceed}},
    {"QuitUntitledDontSaveDropsEditsAndQuits",
     EditsRoad::Quit,
     Untitled,
     EditsAnswer::DontSave,
     {false, true, Then::Proceed}},
    {"NewTitledSaveClearsOnceWritten",
     EditsRoad::NewAlbum,
     Titled,
     EditsAnswer::Save,
     {true, false, Then::ProceedWhenSaved}},
    {"NewUntitledSaveOnlyOpensThePanel",
     EditsRoad::NewAlbum,
     Untitled,
     EditsAnswer::Save,
     {true, false, Then::Stay}},
    {"NewTitledCancelStays", EditsRoad::NewAlbum, Titled, EditsAnswer::Cancel, {}},
    {"NewUntitledCancelStays", EditsRoad::NewAlbum, Untitled, EditsAnswer::Cancel, {}},
    {"NewTitledDontSaveClears",
     EditsRoad::NewAlbum,
     Titled,
     EditsAnswer::DontSave,
     {false, false, Then::Proceed}},
    {"NewUntitledDontSaveClears",
     EditsRoad::NewAlbum,
     Untitled,
     EditsAnswer::DontSave,
     {false, false, Then::Proceed}},
    {"OpenTitledSaveOpensAfterTheSave",
     EditsRoad::Open,
     Titled,
     EditsAnswer::Save,
     {true, false, Then::ProceedAfterSaving}},
    {"OpenUntitledSaveOpensAfterThePanel",
     EditsRoad::Open,
     Untitled,
     EditsAnswer::Save,
     {true, false, Then::ProceedAfterSaving}},
    {"OpenTitledCancelStays", EditsRoad::Open, Titled, EditsAnswer::Cancel, {}},
    {"OpenUntitledCancelStays", EditsRoad::Open, Untitled, EditsAnswer::Cancel, {}},
    {"OpenTitledDontSaveOpens",
     EditsRoad::Open,
     Titled,
     EditsAnswer::DontSave,
     {false, false, Then::Proceed}},
    {"OpenUntitledDontSaveOpens",
     EditsRoad::Open,
     Untitled,
     EditsAnswer::DontSave,
     {false, false, Then::Proceed}},
};

class UnsavedEdits : public testing::TestWithParam<Row> {};
} // namespace

TEST_P(UnsavedEdits, PlanFollowsRoadDocumentAndAnswer)
{
    const Row& row = GetParam();
    const EditsPlan plan = planUnsavedEdits(row.road, row.titled, row.answer);
    // Fields are compared one by one so that a failure shows which part of the plan is wrong.
    EXPECT_EQ(plan.save, row.plan.save);
    EXPECT_EQ(plan.dropEdits, row.plan.dropEdits);
    EXPECT_EQ(plan.then, row.plan.then);
}

// GoogleTest needs these names to be unique and made of letters and digits, so a row's name can't
// hold spaces. A full name reads
// Roads/UnsavedEdits.PlanFollowsRoadDocumentAndAnswer/QuitTitledCancelStays.
INSTANTIATE_TEST_SUITE_P(Roads, UnsavedEdits, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) {
                             return std::string(info.param.name);
                         });
