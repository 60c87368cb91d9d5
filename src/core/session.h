// The session: one object that owns all state of a run (control record,
// matrix library, FE model, screen, files) and the platform services.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/plot_display.h"
#include "console/screen.h"
#include "core/control.h"
#include "core/files.h"
#include "core/format.h"
#include "core/platform.h"
#include "core/recycled_storage.h"
#include "fem/fe_state.h"
#include "matrix/library.h"
#include "plot/plot_state.h"
#include "tools/tools_state.h"

namespace velor {

struct Session : RecycledStorage<Session> {
  Session(Console& console, Clock& clock, ShellRunner& shell);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  // (Storage recycled: every member has its initial value in its declaration.)

  ControlRecord ctl;
  Library& lib;          // large work arrays: kept on the heap
  FeState fe;
  Screen screen;
  Files files;
  ToolsState tools;
  PlotState plot;
  Clock& clock;
  ShellRunner& shell;
  std::vector<std::string> args;  // command-line arguments as typed
  bool noHelpFile = false;        // --no-help: the run has no help file, by request
  PlotDisplayChoice display;      // where the plot view shows its picture
  // Where a headless run tells its errors and warnings one line each
  // (standard error of the program; none in the in-process tests).
  std::ostream* diagnostics = nullptr;
  // Start-up trouble to repeat on standard error once the full screen is
  // gone (where the help file was looked for, when there is none).
  std::vector<std::string> afterScreenNotices;
  // Called at the start of the stop sequence (in-process checks of a run).
  std::function<void(Session&)> atStop;
  // Called after every handler with its result (in-process checks).
  std::function<void(Session&, int)> afterCommand;

 private:
  std::unique_ptr<Library> libStorage_;
};

// --- Output helpers used by every report ------------------------------------

// Writes each record of the layout to the print file.
void printFormatted(Session& s, std::string_view layout, std::span<const fmt::Arg> args);
template <class... A>
void printf77(Session& s, std::string_view layout, const A&... a) {
  const fmt::Arg list[] = {fmt::Arg(a)..., fmt::Arg(0)};
  printFormatted(s, layout, std::span<const fmt::Arg>(list, sizeof...(A)));
}
// Writes one text line to the print file as it stands.
void printText(Session& s, std::string_view text);
// Shows one text line on the next command-window row (autopause honoured).
void showText(Session& s, std::string_view text);
// Both: to the print file and the command window, one record each.
void reportFormatted(Session& s, std::string_view layout, std::span<const fmt::Arg> args);
template <class... A>
void report(Session& s, std::string_view layout, const A&... a) {
  const fmt::Arg list[] = {fmt::Arg(a)..., fmt::Arg(0)};
  reportFormatted(s, layout, std::span<const fmt::Arg>(list, sizeof...(A)));
}
// Shows cmdLine on the next command-window row (autopause honoured).
void scrollAndShow(Session& s);

}  // namespace velor
