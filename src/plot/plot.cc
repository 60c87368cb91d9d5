// The commands plot and plotgroup's companion: entering and leaving the plot
// view with the model, the screen and the keyboard left as they were.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "console/screen.h"
#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/warnings.h"
#include "fem/analysis_support.h"
#include "fem/command_args.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "fem/provenance.h"
#include "plot/plot_groups.h"
#include "plot/plot_view.h"

namespace velor {

namespace {

// The text screen as it stood, cell by cell, to be put back after the view.
struct SavedScreen {
  std::vector<Cell> cells;
  int rows = 0;
  int top = 1, left = 1, bottom = 25, right = 80, row = 1, col = 1, fg = 7, bg = 0;

  explicit SavedScreen(Console& con) {
    rows = std::clamp(con.textRows(), 1, kMaxScreenRows);
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) cells.push_back(con.cell(r, c));
    top = con.windowTop(), left = con.windowLeft(), bottom = con.windowBottom(), right = con.windowRight();
    row = con.positionRow(), col = con.positionCol(), fg = con.textColor(), bg = con.background();
  }
  void restore(Console& con) const {
    con.setWindow(1, 1, rows, kScreenCols);
    for (int r = 1; r <= rows; ++r)
      for (int c = 1; c <= kScreenCols; ++c) {
        const Cell& cell = cells[static_cast<size_t>(r - 1) * kScreenCols + (c - 1)];
        con.setTextColor(cell.fg);
        con.setBackground(cell.bg);
        con.setPosition(r, c);
        con.write(std::string_view(reinterpret_cast<const char*>(&cell.ch), 1));
      }
    con.setWindow(top, left, bottom, right);
    con.setTextColor(fg);
    con.setBackground(bg);
    con.setPosition(row, col);
    con.setCursorVisible(true);
    con.flush();
  }
};

// The displacement matrix named on the plot line, when it fits the model.
void loadDisplacements(Session& s, PlotDisplacements& d) {
  using namespace fearg;
  if (nNames(s) < 1) return;
  Library& lib = s.lib;
  const std::string name = s.ctl.argNames[1].str();
  const int i = findMatrixNamed(lib, name);
  if (i == 0) {
    showText(s, " No Displacement Matrix");
    printText(s, " No Displacement Matrix");
    // A name that is not there is a slip worth an exit status of its own.
    ++s.ctl.warnings;
    tellStderr(s, "warning: No Displacement Matrix " + name + ": the plot is shown without displacements");
    return;
  }
  const MatEntry& e = lib.dir[i];
  const int rows = e.rows, cols = e.cols;
  const int ndof = s.fe.mfem(), nf = s.fe.nfem();
  if (!s.fe.dofsNumbered || rows <= 0 || cols <= 0 || (rows != nf && rows != ndof)) {
    report(s, "(' Displacement matrix ',A,' has',I4,' rows: the model has',I4,' free and',I4,' equations;',"
              "' shown without displacements')",
           name, rows, s.fe.dofsNumbered ? nf : 0, s.fe.dofsNumbered ? ndof : 0);
    ++s.ctl.warnings;
    tellStderr(s, "warning: displacement matrix " + name + " does not fit the model: shown without displacements");
    return;
  }
  // Displacements that belong to no model (made before it changed, or
  // only set, not solved) are not drawn: the view says why.  Mode shapes
  // and other matrices of the user's are judged by their numbering only.
  if (const std::string why = provenance::whyNotCurrent(s, i, provenance::Need::Solved); !why.empty()) {
    const std::string told = "Displacement matrix " + why + "; shown without displacements";
    for (std::string_view piece : wrapAtBlanks(told, 78)) report(s, "(1X,A)", std::string(piece));
    // The U that was asked for is not drawn: as much a warning as a
    // missing or misfit one, so a headless run does not end with 0.
    ++s.ctl.warnings;
    tellStderr(s, "warning: " + told);
    return;
  }
  d.name = name;
  d.rows = rows;
  d.cols = cols;
  d.values.assign(static_cast<size_t>(rows) * cols, 0.0f);
  int held = 0;
  for (int k = 1; k <= 4; ++k)
    if (lib.slot[k].mat == i) held = k;
  if (held != 0) {
    std::copy_n(lib.work[held].begin(), d.values.size(), d.values.begin());
    return;
  }
  std::vector<float> records(static_cast<size_t>(e.recCount) * kRecordValues);
  if (e.recCount == 0 || !lib.file.readRecords(e.firstRec, e.recCount, records.data())) {
    raiseError(s, err::kLibraryIo);
    d = PlotDisplacements{};
    return;
  }
  std::copy_n(records.begin(), d.values.size(), d.values.begin());
}

// The values of a library matrix, column by column; false when it cannot be read.
bool readLibraryMatrix(Session& s, int i, std::vector<float>& values) {
  Library& lib = s.lib;
  const MatEntry& e = lib.dir[i];
  values.assign(static_cast<size_t>(std::max<int>(e.rows, 0)) * std::max<int>(e.cols, 0), 0.0f);
  for (int k = 1; k <= 4; ++k)
    if (lib.slot[k].mat == i) {
      std::copy_n(lib.work[k].begin(), values.size(), values.begin());
      return true;
    }
  std::vector<float> records(static_cast<size_t>(e.recCount) * kRecordValues);
  if (e.recCount == 0 || records.size() < values.size() || !lib.file.readRecords(e.firstRec, e.recCount, records.data()))
    return false;
  std::copy_n(records.begin(), values.size(), values.begin());
  return true;
}

// A matrix of frequencies named after the displacements (one row a mode,
// as `frequency` makes it): shown beside the mode shape.
void loadFrequencies(Session& s, PlotDisplacements& d) {
  using namespace fearg;
  if (nNames(s) < 2 || d.cols == 0) return;
  const std::string name = s.ctl.argNames[2].str();
  const int i = findMatrixNamed(s.lib, name);
  if (i == 0) {
    reportWarning(s, "No frequency matrix " + name + ": the mode shapes are shown without frequencies");
    return;
  }
  const MatEntry& e = s.lib.dir[i];
  if (e.rows < 1 || e.cols < 1 || e.cols > 2) {
    reportWarning(s, "Frequency matrix " + name + " is not a column of frequencies (or two, as frequency makes them)");
    return;
  }
  if (!readLibraryMatrix(s, i, d.frequencies)) {
    d.frequencies.clear();
    return;
  }
  d.frequencyName = name;
  d.frequencyRows = e.rows;
  d.frequencyCols = e.cols;
}

// Angles on the plot line: the numbers in the order typed (integers too).
void takeAngles(Session& s) {
  using namespace fearg;
  std::vector<std::pair<int, double>> numbers;
  for (int k = 1; k <= nReals(s); ++k) numbers.emplace_back(realTok(s, k), realArg(s, k));
  for (int k = 1; k <= nInts(s); ++k) numbers.emplace_back(intTok(s, k), intArg(s, k));
  std::sort(numbers.begin(), numbers.end());
  FeModel m(s);
  for (int k = 1; k <= 3 && k <= static_cast<int>(numbers.size()); ++k) {
    const double deg = numbers[k - 1].second;
    if (!std::isfinite(deg)) {
      report(s, "(' Angle',I2,' is not a number: the stored angle is kept')", k);
      continue;
    }
    plotAngle(m, k) = static_cast<float>(std::fmod(deg, 360.0)) * kRadPerDeg;
  }
}

}  // namespace

int cmdPlot(Session& s) {
  if (s.plot.graphicsUnavailable) return raiseError(s, err::kPlotFailed);
  if (requireFeModel(s)) return 1;
  {
    FeModel m(s);
    bool any = false;
    for (int n = 1; n <= analysis::nodeCountOf(s.fe) && !any; ++n) any = m.nodeDefCount(n) != 0;
    if (!any) return raiseError(s, err::kPlotNoNodes);
  }
  PlotDisplacements disp;
  loadDisplacements(s, disp);
  loadFrequencies(s, disp);
  takeAngles(s);

  std::unique_ptr<Canvas> canvas;
  std::unique_ptr<PlotDisplay> display;
  try {
    canvas = std::make_unique<Canvas>(640, 480);
    display = s.plot.makeDisplay ? s.plot.makeDisplay(s) : makePlotDisplay(s.screen.con, s.display);
  } catch (const std::bad_alloc&) {
    display.reset();
  }
  if (!canvas || !display) {
    s.plot.graphicsUnavailable = true;
    return raiseError(s, err::kPlotFailed);
  }
  if (s.display.window && !s.display.windowRefused && !s.plot.makeDisplay && !s.screen.con.headless()) {
    // The picture is elsewhere: the terminal says where, and that its keys
    // are read there.
    showText(s, " The plot is shown in its own window; type its keys there (Esc or Q closes it)");
    s.screen.con.flush();
  }

  const SavedScreen screen(s.screen.con);
  s.screen.con.setCursorVisible(false);
  // However the view ends (Esc, Q, or the end of the keys), the screen is
  // put back and the view's angles are kept in the model before anything
  // else happens; the view reads the model only.  The view's place is
  // declared before the guard, so that the view still stands when the
  // guard takes its angles on the way out.
  std::optional<PlotView> view;
  struct Leave {
    Session& s;
    PlotDisplay& display;
    const SavedScreen& screen;
    const std::optional<PlotView>& view;
    ~Leave() {
      display.leave();
      if (view) {
        const std::array<float, 4> angles = view->angles();
        FeModel m(s);
        for (int k = 1; k <= 3; ++k) plotAngle(m, k) = angles[k];
      }
      screen.restore(s.screen.con);
    }
  } leave{s, *display, screen, view};
  view.emplace(s, *display, *canvas, disp);
  view->run();
  return 0;
}

}  // namespace velor
