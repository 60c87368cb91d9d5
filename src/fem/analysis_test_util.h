// Test helpers of the analysis modules: a session that runs command text
// through the real main loop, with views of the model block, the matrices
// of the library and the queued codes.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/session.h"
#include "core/test_harness.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "matrix/library.h"

namespace velor::analysistest {

struct Values {
  int rows = 0, cols = 0;
  std::vector<float> v;
  bool exists = false;
  float operator()(int r, int c = 1) const {
    if (r < 1 || r > rows || c < 1 || c > cols) return std::nanf("");
    return v[static_cast<size_t>((c - 1) * rows + (r - 1))];
  }
};

struct Analysis {
  testing::TestSession t;
  Session& s = t.s;

  // Runs the lines; returns the number of error menus.  Input goes on at
  // the keyboard after an error menu, so each call runs its own text.
  int run(const std::string& text) { return t.run(text); }
  // Exactly one command (plus its data lines); 1 when it failed.
  int one(const std::string& line) { return t.one(line + "\n"); }

  Values matrix(const std::string& name) {
    Values m;
    const int i = findMatrixNamed(s.lib, name);
    if (i == 0) return m;
    const MatEntry& e = s.lib.dir[i];
    m.exists = true;
    m.rows = e.rows;
    m.cols = e.cols;
    std::vector<float> buf(static_cast<size_t>(e.recCount) * kRecordValues);
    s.lib.file.readRecords(e.firstRec, e.recCount, buf.data());
    m.v.assign(buf.begin(), buf.begin() + m.rows * m.cols);
    return m;
  }
  uint8_t attr(const std::string& name) {
    const int i = findMatrixNamed(s.lib, name);
    return i ? s.lib.dir[i].attr : 0;
  }

  // The model block, brought into slot 3.
  FeModel model() {
    requireFeModel(s);
    return FeModel(s);
  }
  int node(int number) { return nodeIndexOf(s, number); }
  int eq(int number, int dof) {
    FeModel m = model();
    return m.nodeDof(dof, node(number));
  }
  // The codes the last error menu showed (the print file lists them).
  bool printed(const std::string& text) { return t.printFile().find(text) != std::string::npos; }
  std::string lastCodes() {
    const std::string prt = t.printFile();
    const auto at = prt.rfind("Error_Code =");
    if (at == std::string::npos) return "";
    return prt.substr(at + 12, prt.find('\n', at) - at - 12);
  }
};

// Lines that define a plane frame of two beam2 elements along x (nodes 1,
// 2, 3 at x = 0, 2, 4), E = 2.0E8, A = 0.01, Iz = 1.0E-4.
inline std::string twoBeams() {
  return "nodepoint 1 0.0 0.0\n"
         "nodepoint 2 2.0 0.0\n"
         "nodepoint 3 4.0 0.0\n"
         "material 1 2.0E8\n"
         "geoproperty 1 0.01 1.0E-4\n"
         "beam2 1 1 1 1 2\n"
         "beam2 2 1 1 2 3\n";
}

}  // namespace velor::analysistest
