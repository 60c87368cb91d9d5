// The plot view: the wire frame of the model in a 640 x 480 raster, its
// orthographic and perspective views, the tripod of the global axes, the
// picking of nodepoints and elements with their data panels, the deformed
// shape of a displacement column, and the keys that drive all of it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graphics/canvas.h"
#include "graphics/plot_display.h"
#include "graphics/vector_picture.h"
#include "plot/plot_symbols.h"
#include "plot/plot_tables.h"

namespace velor {

struct Session;

// A displacement matrix for the view: its values column by column.
struct PlotDisplacements {
  std::string name;
  std::vector<float> values;
  int rows = 0, cols = 0;
  // A matrix of frequencies named after it (from `frequency`: circular
  // frequency, and cycles per unit time in a second column), one row a mode.
  std::string frequencyName;
  std::vector<float> frequencies;  // column by column
  int frequencyRows = 0, frequencyCols = 0;
};

struct ScreenPoint {
  int16_t h = 0, v = 0;
};

class PlotView {
 public:
  enum class View { None, Xy, Zx, ZY, Perspective };
  enum class Labels { Element, Nodepoint };
  enum class Mode { Menu, Step, Find };

  // The model is read from the session as it stands; `disp` may be empty.
  PlotView(Session& s, PlotDisplay& display, Canvas& canvas, const PlotDisplacements& disp);

  // Draws the empty view and reads keys until Esc or Q.  Throws EndOfInput
  // when the keys end (the caller cleans up).
  void run();

  // --- For tests and the benchmark -----------------------------------------
  // Draws the empty view (what run does before the first key).
  void start();
  // Handles one key as the loop would; false when it leaves the view.
  bool handleKey(Key k);
  void chooseView(View v);
  View view() const { return view_; }
  Mode mode() const { return mode_; }
  Labels labels() const { return labels_; }
  int stepSize() const { return step_; }
  int current() const { return current_; }
  ScreenPoint nodePoint(int n) const { return screen_[n]; }
  ScreenPoint labelPoint(int k) const { return labelPt_[k]; }
  ScreenPoint cursor() const { return {static_cast<int16_t>(curH_), static_cast<int16_t>(curV_)}; }
  const std::vector<int>& matches() const { return matches_; }
  int halfWidth() const { return hw_; }
  int halfHeight() const { return hh_; }
  double radius() const { return rho_; }
  std::array<float, 4> angles() const { return theta_; }
  const Canvas& canvas() const { return c_; }
  // What the picture holds by class, as G writes it.
  const VectorPicture& record() const { return record_; }
  // The scale that draws the largest displacement of the column (along
  // the members' curves) at a tenth of the model radius; 0 when nothing moves.
  double shapeBase() const { return shapeBase_; }
  bool numbersShown() const { return numbersOn_; }
  const std::string& menuMessage() const { return message_; }

 private:
  struct PlotElement {
    int label = 0;
    std::vector<int> nodes;  // plot node indexes (model nodes, then the tripod's)
    int elem = 0;            // internal element index, 0 for a group or the tripod
    bool tripod = false;
  };

  Key nextKey();
  void show();
  void prepare();
  void buildTripod();
  void orthographic(View v);
  void perspective();
  void projectPerspective();
  void labelPoints();
  void redraw();
  void drawPerspectiveWithTripod();
  void drawFrame();
  void drawElementLines(const PlotElement& e);
  void drawModel(uint16_t memberPattern);
  void drawAxisCross();
  void drawNumbers();
  void drawCaption();
  void drawExtras();
  void redrawCurrent();
  PicturePoint projectD(const std::array<double, 3>& x) const;
  // The element's line through its nodes moved by scale times the column
  // (centred coordinates), a beam along its cubic.
  std::vector<std::array<double, 3>> deformedLine(const PlotElement& e, double scale) const;
  std::vector<std::array<double, 3>> deformedSegment(int a, int b, double scale, bool beam) const;
  int beamBetween(int a, int b) const;
  void writeVectorPicture();
  bool silentKeyExplained(char ch);
  void drawLabelMarkers();
  void drawMenu();
  void computeShape();
  ScreenPoint project(const std::array<double, 3>& x) const;
  void drawDeformed();
  void orientationDialog();
  std::optional<std::string> readNumberLine(int row);

  // Inspection.
  int itemCount() const;
  ScreenPoint itemPoint(int item) const;
  void hideOverlays();
  void showOverlays();
  void highlight(int item);
  void drawItem(int item, int colour);
  void showPanel(int item);
  void showPanelPage();
  void clearPanel();
  void stepTo(int item);
  void pick();
  void setLabels(Labels l);
  void scrollPanel(Key k);
  void writePicture();
  void shapeKey(char ch);
  // The keys by state (handleKey chooses).
  bool answerMatchList(Key k, char ch);
  void toggleNumbers();
  void menuKey(char ch);
  void inspectionKey(Key k, char ch);
  void stepKey(Key k, char ch, bool finding);
  void cursorKey(Key k, char ch);
  // Force diagrams (key D): the next component, and the drawing of it.
  void diagramKey();
  void drawForceDiagram();

  Session& s_;
  PlotDisplay& display_;
  Canvas& c_;
  const PlotDisplacements& disp_;
  VectorPicture record_;
  PlotPen pen_{c_, record_};
  PlotScene scene_;
  PlotSymbols symbols_;
  bool numbersOn_ = true;

  // Geometry of the plot window.
  int w_ = 0, h_ = 0, hw_ = 0, hh_ = 0;
  double aspect_ = 1.0;
  // Nodes: model nodes 1..nodes_, tripod nodes after them.
  int nodes_ = 0, modelElems_ = 0, groups_ = 0;
  std::vector<std::array<double, 3>> x_;  // centred coordinates
  std::vector<bool> defined_;
  std::vector<ScreenPoint> screen_;
  std::vector<ScreenPoint> labelPt_;
  std::vector<PlotElement> elems_;  // 1-based: model elements, groups, tripod
  std::array<double, 3> centre_{}, half_{};
  double rho_ = 1.0, eye_ = 9.0;
  std::array<float, 4> theta_{};  // radians, 1..3
  std::array<std::array<double, 3>, 3> rot_{};

  View view_ = View::None;
  Labels labels_ = Labels::Nodepoint;
  Mode mode_ = Mode::Menu;
  int menuLine_ = 11;
  bool scrolling_ = false;
  bool stepMatches_ = false;
  int current_ = 0;       // item being stepped to (1-based), 0 none
  int highlighted_ = 0;   // item drawn in the highlight colour, 0 none
  Labels highlightedLabels_ = Labels::Nodepoint;
  bool markerOn_ = false;
  ScreenPoint markerAt_{};
  bool cursorOn_ = false;
  int curH_ = 0, curV_ = 0, step_ = 5;
  std::vector<int> matches_;
  int matchPos_ = 0;
  CanvasImage marker_;
  // Panel.
  PlotPanels panels_;
  const std::vector<std::string>* panel_ = nullptr;
  int panelNumber_ = 0, panelFirst_ = 1;
  std::string message_;  // shown on the menu row until the next key
  // Deformed shape.
  bool orienting_ = false;    // the orientation dialog is open
  bool tripodShown_ = false;  // the perspective picture of O is on the screen
  bool waitingForKey_ = false;  // the match list waits for any key
  bool shapeOn_ = false;
  double shapeBase_ = 0.0;    // scale that draws the largest translation at 0.1 radius
  std::vector<std::array<double, 6>> shapeDisp_;  // global displacements by node
  int shapeColumn_ = 1;
  double shapeFactor_ = 1.0;
  bool shapeUsable_ = false;
  int largestNode_ = 0;        // the node of the largest translation, 0 none
  double largestValue_ = 0.0;
  // Force diagram: the component shown (1 N .. 6 Mz), 0 none.
  int diagramComponent_ = 0;
};

}  // namespace velor
