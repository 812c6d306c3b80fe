/*
 * Checks how FlowLayout wraps items into rows. A table of item sizes, width limits and spacings is
 * run through the static arrange function and compared with the expected positions and total size.
 * One test then checks the same placement on real widgets laid out inside an offset rectangle.
 */
#include "ui/FlowLayout.h"

#include "tests/support/TableTests.h"

#include <QLabel>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// One table row: sizes are the items in order, and positions and size are what arrange must return
// for them.
struct FlowCase {
    const char* name;
    QList<QSize> sizes;
    int maxWidth;  // < 0: no width proposed
    int spacing;
    QList<QPoint> positions;
    QSize size;
};

class FlowArrangement : public ::testing::TestWithParam<FlowCase> {};

TEST_P(FlowArrangement, PositionsAndSize)
{
    const FlowCase& c = GetParam();
    // For "three 100-wide in 250": the second item goes to 100+8=108. A third would end at
    // 108+100+8+100=316 > 250, so it wraps to y=20+8=28. The result is 208 wide and 28+20=48 tall.
    const auto arrangement = FlowLayout::arrange(c.sizes, c.maxWidth, c.spacing);
    EXPECT_EQ(arrangement.positions, c.positions) << c.name;
    EXPECT_EQ(arrangement.size, c.size) << c.name;
}

// For "exact fit": 96+8+96=200 equals the limit, so the second item stays on the row. For "row
// height": the third item wraps to y=40+4=44, because row one is as tall as its 40-high item.
INSTANTIATE_TEST_SUITE_P(
    Table, FlowArrangement,
    ::testing::Values(
        FlowCase{"three 100-wide in 250", {{100, 20}, {100, 20}, {100, 20}}, 250, 8,
                 {{0, 0}, {108, 0}, {0, 28}}, {208, 48}},
        FlowCase{"no width: one row", {{100, 20}, {100, 30}, {100, 20}}, -1, 8, {{0, 0}, {108, 0}, {216, 0}}, {316, 30}},
        FlowCase{"empty", {}, 200, 8, {}, {0, 0}},
        FlowCase{"too wide item alone on its row", {{50, 10}, {300, 10}, {50, 10}}, 200, 8,
                 {{0, 0}, {0, 18}, {0, 36}}, {300, 46}},
        FlowCase{"too wide first item", {{300, 10}, {50, 10}}, 200, 8, {{0, 0}, {0, 18}}, {300, 28}},
        FlowCase{"exact fit stays on the row", {{96, 10}, {96, 10}}, 200, 8, {{0, 0}, {104, 0}}, {200, 10}},
        FlowCase{"row height is the tallest item", {{50, 10}, {50, 40}, {150, 10}}, 120, 4,
                 {{0, 0}, {54, 0}, {0, 44}}, {150, 54}}),
    CaseName());

TEST(FlowLayout, PlacesWidgetsInsideItsRectangle)
{
    QWidget host;
    auto* layout = new FlowLayout(&host, 8);
    QList<QWidget*> chips;
    for (int i = 0; i < 3; ++i) {
        auto* chip = new QWidget(&host);
        chip->setFixedSize(100, 20);
        layout->addWidget(chip);
        chips.append(chip);
    }
    // Positions are offset by the rectangle's origin: 10+108=118 and 5+28=33.
    layout->setGeometry(QRect(10, 5, 250, 100));
    EXPECT_EQ(chips[0]->geometry(), QRect(10, 5, 100, 20));
    EXPECT_EQ(chips[1]->geometry(), QRect(118, 5, 100, 20));
    EXPECT_EQ(chips[2]->geometry(), QRect(10, 33, 100, 20));
    EXPECT_EQ(layout->heightForWidth(250), 48);
    // The size hint is the unwrapped single row: 3·100 + 2·8 = 316 wide, 20 high.
    EXPECT_EQ(layout->sizeHint(), QSize(316, 20));
}

} // namespace
