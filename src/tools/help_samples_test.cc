// The samples of output that the help topics show are the program's own:
// each is run and compared, line by line, with what the program prints.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/test_harness.h"
#include "tools/help_compiler.h"

namespace velor::help {
namespace {

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const SourceTopic* topicOf(const HelpSource& src, const std::string& title) {
  for (const SourceTopic& t : src.topics)
    if (t.title == title) return &t;
  return nullptr;
}

HelpSource realSource() {
  HelpSource src;
  std::vector<CompileError> errors;
  EXPECT_TRUE(parseHelpSource(readText(std::string(VELOR_SOURCE_DIR) + "/help/velor_help.txt"), src, errors));
  return src;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A sample line shows a printed line, or the start of a long header: the
// rest of the printed line is then only the dots that end its columns.
bool shows(const std::string& sample, const std::string& printed) {
  if (printed == sample) return true;
  return printed.starts_with(sample) &&
         printed.find_first_not_of(" .", sample.size()) == std::string::npos;
}

std::string example(const char* name) {
  return readText(std::string(VELOR_SOURCE_DIR) + "/examples/" + name + ".dat");
}

TEST(HelpSamples, EverySampleLineIsWhatTheProgramPrints) {
  struct Case {
    const char* topic;
    std::string commands;
    const char* firstLine;  // the sample starts at this line of the topic
    int lines;              // and has this many
  } cases[] = {
      {"printdispl", example("two_bar_truss"), " Node  Displacement", 4},
      {"reactions", example("two_bar_truss"), " Node  Reactions", 3},
      {"memberforc", example("two_bar_truss"), " node          . ELEMENT   1", 3},
      {"vector", "ndspace 3\nvector 0. 0. 90.\n", " direction cosines         0.0000      1.0000", 3},
      {"vector", "ndspace 2\nvector 90.\n", " direction cosines         0.0000     -1.0000", 3},
  };
  const HelpSource src = realSource();
  for (const Case& c : cases) {
    const SourceTopic* topic = topicOf(src, c.topic);
    ASSERT_NE(topic, nullptr) << c.topic;
    size_t at = 0;
    while (at < topic->lines.size() && !topic->lines[at].starts_with(c.firstLine)) ++at;
    ASSERT_LE(at + c.lines, topic->lines.size()) << c.topic << ": no sample starting " << c.firstLine;
    const std::vector<std::string> sample(topic->lines.begin() + at, topic->lines.begin() + at + c.lines);

    const auto run = testing::runProgram(c.commands);
    const std::vector<std::string> printed = linesOf(run.printFile);
    // The sample is a run of consecutive printed lines.
    bool found = false;
    for (size_t p = 0; p + sample.size() <= printed.size() && !found; ++p) {
      found = true;
      for (size_t k = 0; k < sample.size() && found; ++k) found = shows(sample[k], printed[p + k]);
    }
    std::string shown;
    for (const std::string& l : sample) shown += l + "\n";
    EXPECT_TRUE(found) << c.topic << ": the sample\n" << shown << "is not in the print file\n" << run.printFile;
  }
}

// Column labels under a sample ("dx dy", "Fx Fy") are never printed; the
// topics name the columns in words instead.
TEST(HelpSamples, NoTopicShowsALabelLineAsOutput) {
  const std::regex labelsOnly(R"(^\s*((dx|dy|dz|rx|ry|rz|Fx|Fy|Fz|Mx|My|Mz)\s+)+(dx|dy|dz|rx|ry|rz|Fx|Fy|Fz|Mx|My|Mz)\s*$)");
  const HelpSource src = realSource();
  for (const char* title : {"printdispl", "reactions", "memberforc", "vector", "rotatexyz"}) {
    const SourceTopic* topic = topicOf(src, title);
    ASSERT_NE(topic, nullptr) << title;
    for (const std::string& line : topic->lines) EXPECT_FALSE(std::regex_match(line, labelsOnly)) << title << ": " << line;
  }
}

// rotatexyz says which global axis each turned axis becomes; vector prints
// the turned axes as its rows in 3-D: each claim is checked there.
TEST(HelpSamples, RotatexyzSaysWhereTheAxesGo) {
  const std::regex claim(R"(^\s*rotatexyz 4 (\S+) (\S+) (\S+)\s+node (.*)$)");
  const std::regex axis(R"(([xyz]) = (?:global )?(-?)([xyz]))");
  const HelpSource src = realSource();
  const SourceTopic* topic = topicOf(src, "rotatexyz");
  ASSERT_NE(topic, nullptr);
  int claims = 0;
  for (const std::string& line : topic->lines) {
    std::smatch m;
    if (!std::regex_match(line, m, claim)) continue;
    const auto run = testing::runProgram("ndspace 3\nvector " + m[1].str() + " " + m[2].str() + " " + m[3].str() + "\n");
    std::vector<std::string> rows;
    for (const std::string& l : linesOf(run.printFile))
      if (l.starts_with(" direction cosines")) rows.push_back(l.substr(20));
    ASSERT_EQ(rows.size(), 3u) << run.printFile;
    const std::string axes = m[4].str();
    for (auto it = std::sregex_iterator(axes.begin(), axes.end(), axis); it != std::sregex_iterator(); ++it) {
      const int row = (*it)[1].str()[0] - 'x', along = (*it)[3].str()[0] - 'x';
      std::istringstream in(rows[row]);
      double v[3] = {};
      in >> v[0] >> v[1] >> v[2];
      for (int j = 0; j < 3; ++j)
        EXPECT_DOUBLE_EQ(v[j], j == along ? ((*it)[2].length() ? -1.0 : 1.0) : 0.0) << line << "\n" << rows[row];
      ++claims;
    }
  }
  EXPECT_GE(claims, 6);
}

// The sense the help states, in the mechanics: a bar from node 1 toward
// the turned x axis is pushed (compressed, Fx > 0 at its first node) by a
// force along the node's x.  The second angle lifts x toward +z.
TEST(HelpSamples, NodalAxesTurnAsTheHelpSays) {
  struct Case {
    const char* space;
    const char* angles;
    const char* farEnd;  // where the turned x axis points
  } cases[] = {
      {"2", "0. 0. 90.", "0. 1."},
      {"3", "0. 0. 90.", "0. 1. 0."},
      {"3", "0. 90. 0.", "0. 0. 1."},
      {"3", "0. 45. 0.", "1. 0. 1."},
  };
  for (const Case& c : cases) {
    const std::string origin = std::string(c.space) == "2" ? "0. 0." : "0. 0. 0.";
    const std::string fixed = std::string(c.space) == "2" ? "dbc 2 0. 0.\ndbc/y 1 0.\n" : "dbc 2 0. 0. 0.\ndbc/y 1 0.\ndbc/z 1 0.\n";
    const auto run = testing::runProgram(std::string("ndspace ") + c.space + "\nnodepoint 1 " + origin + "\nnodepoint 2 " +
                                         c.farEnd + "\nmaterial 1 1000.\ngeoproperty 1 1.\nbar2 1 1 1 1 2\n" + fixed +
                                         "rotatexyz 1 " + c.angles + "\nf/x 1 10.\nsetdof\nfemassembly/P K\n"
                                         "setbc U F\nfemsolve Kaa U F\nmemberforces U\n");
    const std::string row = "\n   1  10.0000000";
    EXPECT_NE(run.printFile.find(row), std::string::npos) << c.space << " " << c.angles << "\n" << run.printFile;
  }
}

}  // namespace
}  // namespace velor::help
