/*
 * Checks the plan for unsaved edits against a table. Each row gives a road, whether the album is
 * titled and the user's answer, together with the plan expected from planUnsavedEdits. Three
 * roads, two kinds of album and three answers make 18 rows, and each runs as a test of its own.
 */
#include "documents/UnsavedEdits.h"

#include <gtest/gtest.h>

namespace {
using Then = EditsPlan::Then;
// Names for the two bool values, so that the rows can be read without looking up the field.
constexpr bool Titled = true, Untitled = false;

// The rows name these fields in the order declared here, which C++ requires of designated
// initialisers, so moving a field means changing the rows too.
struct Row {
    const char* name;
    EditsRoad road;
    bool titled;
    EditsAnswer answer;
    // Written in the rows as save, dropEdits, then. An empty {} is the default plan, which Cancel
    // must give. After Save, Open goes on in both cases, while Quit and NewAlbum go on only for a
    // titled album and stay for an untitled one. dropEdits is set just for Quit with DontSave.
    EditsPlan plan;
};

// clang-format off
const Row rows[] = {
    {.name = "QuitTitledSaveQuitsOnceWritten", .road = EditsRoad::Quit, .titled = Titled,
     .answer = EditsAnswer::Save, .plan = {true, false, Then::ProceedWhenSaved}},
    {.name = "QuitUntitledSaveOnlyOpensThePanel", .road = EditsRoad::Quit, .titled = Untitled,
     .answer = EditsAnswer::Save, .plan = {true, false, Then::Stay}},
    {.name = "QuitTitledCancelStays", .road = EditsRoad::Quit, .titled = Titled,
     .answer = EditsAnswer::Cancel, .plan = {}},
    {.name = "QuitUntitledCancelStays", .road = EditsRoad::Quit, .titled = Untitled,
     .answer = EditsAnswer::Cancel, .plan = {}},
    {.name = "QuitTitledDontSaveDropsEditsAndQuits", .road = EditsRoad::Quit, .titled = Titled,
     .answer = EditsAnswer::DontSave, .plan = {false, true, Then::Proceed}},
    {.name = "QuitUntitledDontSaveDropsEditsAndQuits", .road = EditsRoad::Quit, .titled = Untitled,
     .answer = EditsAnswer::DontSave, .plan = {false, true, Then::Proceed}},
    {.name = "NewTitledSaveClearsOnceWritten", .road = EditsRoad::NewAlbum, .titled = Titled,
     .answer = EditsAnswer::Save, .plan = {true, false, Then::ProceedWhenSaved}},
    {.name = "NewUntitledSaveOnlyOpensThePanel", .road = EditsRoad::NewAlbum, .titled = Untitled,
     .answer = EditsAnswer::Save, .plan = {true, false, Then::Stay}},
    {.name = "NewTitledCancelStays", .road = EditsRoad::NewAlbum, .titled = Titled,
     .answer = EditsAnswer::Cancel, .plan = {}},
    {.name = "NewUntitledCancelStays", .road = EditsRoad::NewAlbum, .titled = Untitled,
     .answer = EditsAnswer::Cancel, .plan = {}},
    {.name = "NewTitledDontSaveClears", .road = EditsRoad::NewAlbum, .titled = Titled,
     .answer = EditsAnswer::DontSave, .plan = {false, false, Then::Proceed}},
    {.name = "NewUntitledDontSaveClears", .road = EditsRoad::NewAlbum, .titled = Untitled,
     .answer = EditsAnswer::DontSave, .plan = {false, false, Then::Proceed}},
    {.name = "OpenTitledSaveOpensAfterTheSave", .road = EditsRoad::Open, .titled = Titled,
     .answer = EditsAnswer::Save, .plan = {true, false, Then::ProceedAfterSaving}},
    {.name = "OpenUntitledSaveOpensAfterThePanel", .road = EditsRoad::Open, .titled = Untitled,
     .answer = EditsAnswer::Save, .plan = {true, false, Then::ProceedAfterSaving}},
    {.name = "OpenTitledCancelStays", .road = EditsRoad::Open, .titled = Titled,
     .answer = EditsAnswer::Cancel, .plan = {}},
    {.name = "OpenUntitledCancelStays", .road = EditsRoad::Open, .titled = Untitled,
     .answer = EditsAnswer::Cancel, .plan = {}},
    {.name = "OpenTitledDontSaveOpens", .road = EditsRoad::Open, .titled = Titled,
     .answer = EditsAnswer::DontSave, .plan = {false, false, Then::Proceed}},
    {.name = "OpenUntitledDontSaveOpens", .road = EditsRoad::Open, .titled = Untitled,
     .answer = EditsAnswer::DontSave, .plan = {false, false, Then::Proceed}},
};
// clang-format on

class UnsavedEdits : public testing::TestWithParam<Row> {};
} // namespace

TEST_P(UnsavedEdits, PlanFollowsRoadDocumentAndAnswer)
{
    const Row& row = GetParam();
    const EditsPlan plan = planUnsavedEdits(row.road, row.titled, row.answer);
    // Compared field by field, so a failure tells which part of the plan is off.
    EXPECT_EQ(plan.save, row.plan.save);
    EXPECT_EQ(plan.dropEdits, row.plan.dropEdits);
    EXPECT_EQ(plan.then, row.plan.then);
}

INSTANTIATE_TEST_SUITE_P(Roads, UnsavedEdits, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) {
                             // Without this the tests would be numbered. GoogleTest wants the
                             // names unique and made of letters, digits and underscores, so a new
                             // row's name has to keep to that.
                             return std::string(info.param.name);
                         });
