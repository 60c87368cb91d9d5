/*
 * Drives the whole viewer with scripted keys, one per line, on a console that keeps snapshots of
 * its screen, and checks those cells, the print file and the return value. Each test gets a
 * freshly compiled help file in a temporary directory, removed afterwards.
 */
#include "tools/velordoc_run.h"

#include <gtest/gtest.h>

#include "tools/help_test_support.h"

namespace velor {
namespace {

using testing::SnapshotConsole;

// More lines than a page of 20, so a topic does not fit on one page.
int lines25(int) { return 25; }

class VelordocRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("velordoc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    std::ofstream(path("VELOR.HLP"), std::ios::binary)
        << testing::compileHelp(testing::topicsSource(25, lines25));
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string path(const std::string& n) const { return (dir_ / n).string(); }
  std::filesystem::path dir_;
};

TEST_F(VelordocRun, TitleBoxAtTheLeftPagesOfTwentyAndPrinting) {
  // PgDn turns the list page, s opens topic 21, p prints it, Esc returns to the list and q ends.
  // The five keys match the five shots expected below.
  std::istringstream keys("<PgDn>\ns\np\n<Esc>\nq\n");
  SnapshotConsole con(keys, 25);
  EXPECT_EQ(runVelordoc(con, path("VELOR.HLP"), path("doc.prt")), 0);
  ASSERT_EQ(con.shots.size(), 5u);
  const auto& list = con.shots[0];
  // The help menu on the menu bar, the box at columns 1..23, 20 + 2 rows.
  EXPECT_EQ(SnapshotConsole::rowOf(list, 1).substr(0, 11), "[help_menu]");
  // Direct indexes count from 0 but rowOf counts from 1: list[1] is row 2, the top of the box, and
  // list[22] is row 23, its bottom. The 20 topics lie between, in rows 3 to 22.
  EXPECT_EQ(list[1][0].ch, 218);
  EXPECT_EQ(list[1][22].ch, 191);
  EXPECT_EQ(list[22][0].ch, 192);
  EXPECT_EQ(list[22][22].ch, 217);
  EXPECT_EQ(list[23][0].ch, ' ');
  EXPECT_EQ(SnapshotConsole::rowOf(list, 3).substr(2, 7), "Topic 1");
  EXPECT_EQ(SnapshotConsole::rowOf(list, 22).substr(2, 8), "Topic 20");
  // PgDn: the second page starts with topic 21.
  EXPECT_EQ(SnapshotConsole::rowOf(con.shots[1], 3).substr(2, 8), "Topic 21");
  // The topic view: 20 lines a page, box from column 18.
  const auto& topic = con.shots[2];
  EXPECT_EQ(topic[1][17].ch, 218);
  EXPECT_EQ(SnapshotConsole::rowOf(topic, 22).substr(19, 16), "topic 21 line 20");
  EXPECT_EQ(SnapshotConsole::rowOf(topic, 23).substr(44, 7), " Start ");
  // The menu bar shows the help menu while browsing.
  EXPECT_EQ(SnapshotConsole::rowOf(topic, 1).substr(0, 11), "[help_menu]");
  std::ifstream in(path("doc.prt"));
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "          Topic 21");
  // At the end the screen is cleared.
  EXPECT_EQ(con.cell(2, 1).ch, ' ');
}

TEST_F(VelordocRun, BrowsingWithoutPrintingLeavesNoFile) {
  // The first Esc leaves the topic and the second the list; without a p the print callback never
  // runs.
  std::istringstream keys("s\n<Esc>\n<Esc>\n");
  SnapshotConsole con(keys, 25);
  EXPECT_EQ(runVelordoc(con, path("VELOR.HLP"), path("doc.prt")), 0);
  EXPECT_FALSE(std::filesystem::exists(path("doc.prt")));
}

TEST_F(VelordocRun, AMissingFileShowsNothing) {
  std::istringstream keys("q\n");
  SnapshotConsole con(keys, 25);
  EXPECT_EQ(runVelordoc(con, path("absent.hlp"), path("doc.prt")), 1);
  // The read fails before a Screen is built, so the q is never needed.
  EXPECT_TRUE(con.shots.empty());
  EXPECT_EQ(con.cell(1, 1).ch, ' ');
  EXPECT_NE(velordocBanner().find("<<< VELORdoc version 01.00.16 >>>"), std::string::npos);
}

}  // namespace
}  // namespace velor
