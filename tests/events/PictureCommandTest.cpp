#include <functional>

#include "EventTestSupport.h"

namespace ev {
namespace {

constexpr int32_t ShowOp = 0, MoveOp = 1, EraseOp = 2, DelayResetOp = 3;
constexpr int32_t Range = 1 << 24, Scroll = 1 << 25, Extended = 1 << 26, EdgeRepeat = 1 << 27;
constexpr int32_t Keep = -1000000;

// A show or move with every argument through 25: argument k holds `base` + k unless set.
Command Picture(int32_t control, std::vector<std::pair<size_t, int32_t>> set, std::vector<std::string> texts = {},
                size_t count = 26) {
  std::vector<int32_t> ints(count, 0);
  ints[0] = 150;
  ints[1] = control;
  for (size_t k = 2; k < count; ++k) ints[k] = static_cast<int32_t>(k);
  if (count > 13) ints[13] = 0x646464;
  if (count > 14) ints[14] = 0;
  for (const auto& [k, v] : set) ints[k] = v;
  return Command(ints, 0, texts);
}

class PictureCommandTest : public EventTest {
 protected:
  // Runs the commands as a common event; prepare sets variables once the store is fresh.
  void Run(std::vector<Command> commands, const std::function<void()>& prepare = [] {}) {
    LoadCommonEvents({Event(std::move(commands))});
    prepare();
    PictureCallLog.clear();
    ASSERT_EQ(RunCommon(0), 1);
  }
};

TEST_F(PictureCommandTest, ShowPassesTheResolvedArguments) {
  Put(Normal(1), 0);
  Run({Picture(ShowOp | 3 << 8 | 1 << 12 | 1 << 16 | Scroll | EdgeRepeat, {{2, 5}, {10, 150}, {11, Normal(4)}}, {"pic.png"})});
  ASSERT_EQ(PictureCallLog.size(), 1u);
  const PictureCall& call = PictureCallLog[0];
  EXPECT_EQ(call.operation, "Show");
  EXPECT_EQ(call.number, 5);
  EXPECT_EQ(call.last, 5);
  EXPECT_EQ(call.text, "pic.png");
  // columns, rows, X, Y, pattern, opacity, blend, time, zoom X, zoom Y, angle, base, colour, delay, relative, keyword
  EXPECT_EQ(call.values, (std::vector<int32_t>{4, 5, 8, 9, 6, 7, 3 + 0x100 + 0x200, 3, 150, 150, 0, 1, 0x646464, 0, 1, 0}));
  ASSERT_EQ(PictureList.size(), 1u);
  EXPECT_TRUE(PictureList[0].shown);
}

TEST_F(PictureCommandTest, RangesAndShortCommands) {
  Run({Picture(ShowOp | Range, {{2, 10}, {15, 3}}, {"a"}), Picture(ShowOp | Range, {{2, 20}}, {"b"}, 15)});
  ASSERT_EQ(PictureCallLog.size(), 2u);
  EXPECT_EQ(std::make_pair(PictureCallLog[0].number, PictureCallLog[0].last), std::make_pair(3, 10)) << "a range given backwards";
  EXPECT_EQ(std::make_pair(PictureCallLog[1].number, PictureCallLog[1].last), std::make_pair(20, 20))
      << "too short to hold the range end";
  EXPECT_EQ(PictureCallLog[1].values[12], 0x646464);
  EXPECT_EQ(PictureList.size(), 9u);
}

TEST_F(PictureCommandTest, ZoomFormsAndColours) {
  struct ZoomCase {
    int32_t form, zoomX, zoomY;
  };
  for (const ZoomCase& z : std::vector<ZoomCase>{{0, 150, 150}, {1, 100, 150}, {2, 150, 100}, {3, 150, 60}, {4, Keep, Keep}, {7, 100, 100}}) {
    Run({Picture(ShowOp | z.form << 20, {{2, 1}, {10, 150}, {19, 60}}, {"a"}),
         Picture(MoveOp | z.form << 20, {{2, 1}, {10, 150}, {19, 60}, {13, 0x2000000}, {16, Normal(1)}, {17, Normal(2)}, {18, 100}})},
        [&] {
          Put(Normal(1), 250);
          Put(Normal(2), -5);
        });
    ASSERT_EQ(PictureCallLog.size(), 2u);
    EXPECT_EQ(PictureCallLog[0].values[8], z.zoomX) << z.form;
    EXPECT_EQ(PictureCallLog[0].values[9], z.zoomY) << z.form;
    // X, Y, pattern, opacity, blend, time, zoom X, zoom Y, angle, colour, delay, relative
    EXPECT_EQ(PictureCallLog[1].values,
              (std::vector<int32_t>{8, 9, 6, 7, 0, 3, z.zoomX, z.zoomY, 11, 200 * 65536 + 0 * 256 + 100, 0, 0}))
        << z.form;
  }
}

TEST_F(PictureCommandTest, MoveEraseAndDelayResetActOnExistingPicturesOnly) {
  Run({Picture(ShowOp | Range, {{2, 2}, {15, 4}}, {"a"}), Picture(MoveOp | Range, {{2, 0}, {15, 9}}),
       Command({150, EraseOp, 3, 20, 0}), Command({150, EraseOp | Range, 4, 20, 0, 0, 100}),
       Picture(ShowOp, {{2, 7}, {14, 5}}, {"later"}), Command({150, DelayResetOp, 7})});
  std::vector<std::string> operations;
  for (const PictureCall& call : PictureCallLog) operations.push_back(call.operation + std::to_string(call.number));
  EXPECT_EQ(operations, (std::vector<std::string>{"Show2", "Move2", "Move3", "Move4", "Erase3", "Erase4", "Show7"}));
  EXPECT_EQ(PictureCallLog[4].values, (std::vector<int32_t>{20, 0, 0x1000000})) << "an erase keeps the colour";
  EXPECT_EQ(PictureList[0].moveCommonEvent, 0);
  EXPECT_EQ(PictureList[0].moveLine, 1);
  EXPECT_EQ(PictureList[0].moveMap, 3);
  ASSERT_EQ(PictureList.size(), 4u);
  EXPECT_FALSE(PictureList[3].shown) << "a delayed show reset before it ran";
  EXPECT_TRUE(PictureList[3].delayedParameters.empty());
  EXPECT_EQ(PictureList[2].delayedParameters.size(), 0u);
  EXPECT_FALSE(PictureList[2].shown);
}

TEST_F(PictureCommandTest, SourcesByKind) {
  Run({Picture(ShowOp | 1 << 4, {{2, 1}, {12, Text(2)}}), Picture(ShowOp | 4 << 4, {{2, 2}, {12, Text(2)}}),
       Picture(ShowOp | 3 << 4, {{2, 3}}, {"<SQUARE>"}), Picture(ShowOp | 2 << 4, {{2, 4}}, {"text"}),
       Picture(ShowOp | 5 << 4, {{2, 5}}, {"none"}), Picture(ShowOp | Extended, {{2, 6}}, {"corners"})},
      [] { LiveVariableStore().WriteStringVariable(Text(2), nullptr, "two\nlines"); });
  ASSERT_EQ(PictureCallLog.size(), 5u);
  EXPECT_EQ(PictureCallLog[0].text, "two\\nlines");
  EXPECT_EQ(PictureCallLog[0].values.back(), 0);
  EXPECT_EQ(PictureCallLog[1].text, "two\nlines");
  EXPECT_EQ(PictureCallLog[1].values.back(), 1) << "a shape keyword";
  EXPECT_EQ(PictureCallLog[2].values.back(), 1);
  EXPECT_EQ(PictureCallLog[3].operation, "ShowString");
  EXPECT_EQ(PictureCallLog[3].text, "text");
  EXPECT_EQ(PictureCallLog[3].values.size(), 13u);
  EXPECT_EQ(PictureCallLog[4].operation, "ShowExtended");
  // columns, rows, the four corners, pattern, opacity, blend, time, three keeps, base, colour, delay, relative
  EXPECT_EQ(PictureCallLog[4].values, (std::vector<int32_t>{4, 5, 8, 9, 20, 21, 22, 23, 24, 25, 6, 7, 0, 3, Keep, Keep,
                                                            Keep, 0, 0x646464, 0, 0}));
  // The picture keeps its corners for the test-play list.
  const ::Picture& four = PictureList[PictureList_Find(6)];
  EXPECT_TRUE(four.fourCorner);
  EXPECT_FALSE(PictureList[PictureList_Find(4)].fourCorner);
  const double want[4][2] = {{8, 9}, {20, 21}, {22, 23}, {24, 25}};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(four.corners[static_cast<size_t>(c)].x, want[c][0]) << c;
    EXPECT_EQ(four.corners[static_cast<size_t>(c)].y, want[c][1]) << c;
  }
}

TEST_F(PictureCommandTest, PictureWatchLinesForWatchedNumbersInRange) {
  InterfaceLanguage = 1;
  PictureWatchList = {{5, 1}, {20, 1}};
  Run({Picture(ShowOp | Range, {{2, 3}, {15, 10}, {14, 2}}, {"a"})});
  EXPECT_EQ(DebugLogText, "") << "the debug window is closed";
  DebugLogWindowIsOpen = [] { return true; };
  Run({Picture(ShowOp | Range, {{2, 3}, {15, 10}, {14, 2}}, {"a"}), Command({150, DelayResetOp | Range, 20, 30})});
  EXPECT_EQ(DebugLogText,
            "# PictureWatch=> 5 <New(D2)>\r\n     -->[Common0/0line]\r\n"
            "# PictureWatch=> 20 <Reset Delay>\r\n     -->[Common0/1line]\r\n");
  EXPECT_EQ(DebugLogChanged, 1);
}

}  // namespace
}  // namespace ev
