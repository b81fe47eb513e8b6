#include "engine/b2b2erp/PictureBudget.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Each request's outcome: its wait in ms without an answer, or -1 for an answer.
struct BudgetCase {
    const char* name;
    std::vector<qint64> requests;
    QString spent; // the start of the reason; empty: pictures are still requested
};

const BudgetCase kCases[] = {
    {"ThreeSilentInARow", {-1, 60000, 60000, 60000}, "Serwer zdjęć nie odpowiedział na 3 kolejne"},
    {"AnAnswerBetweenThem", {30000, 30000, -1, 30000, 30000, -1}, {}},
    {"MinutesOfSilenceInAll", {-1, 70000, -1, 70000, -1, 40000}, "Oczekiwanie na zdjęcia"},
    {"ShortSilencesInAll", {10, -1, 10, -1, 10, -1, 10}, {}},
};

void PrintTo(const BudgetCase& c, std::ostream* os)
{
    *os << c.name;
}

class PictureBudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(PictureBudgetTest, SilentPicturesSpendTheBudget)
{
    const BudgetCase& c = GetParam();
    TPictureBudget budget;
    for (const qint64 waited : c.requests) {
        ASSERT_TRUE(budget.MayRequest());
        if (waited < 0)
            budget.Answered();
        else
            budget.Silent(waited);
    }
    EXPECT_TRUE(budget.SpentReason().startsWith(c.spent)) << budget.SpentReason().toStdString();
    EXPECT_EQ(budget.SpentReason().isEmpty(), c.spent.isEmpty());
    EXPECT_EQ(budget.MayRequest(), c.spent.isEmpty());
    // an answer later does not open it again
    budget.Answered();
    EXPECT_EQ(budget.MayRequest(), c.spent.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Requests, PictureBudgetTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<BudgetCase>& p) { return std::string(p.param.name); });

} // namespace
