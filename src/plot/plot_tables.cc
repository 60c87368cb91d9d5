/*
 * Builds the text panels of the plot view, lists of 12-character cells for each node, element and
 * plot group, and computes support reactions. buildPanels makes one PanelResults, whose
 * constructor gathers the displacements, then the member forces and the reactions that depend on
 * them; the panel functions only read it. Where a step had no usable input or failed, its flag
 * stays false and the cells hold a marker text instead of a number. reactionsByNode runs the same
 * reaction calculation but returns the values by node and DOF. Equation numbers tie it together: 1
 * to nf are free, nf + 1 to ndof are constrained, 0 means none and larger ones read as slave.
 */
#include "plot/plot_tables.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/format.h"
#include "core/session.h"
#include "fem/analysis_support.h"
#include "fem/element_matrices.h"
#include "fem/end_loads.h"
#include "fem/fe_model.h"
#include "fem/reports.h"
#include "plot/plot_groups.h"

namespace velor {

namespace {

// Pads or cuts to exactly 12 characters, the width of a panel cell. Headings pushed without it,
// such as "Displacement", already have that length.
std::string fit(std::string text) {
  text.resize(12, ' ');
  return text;
}
std::string e125(float v) { return fit(fmt::format("(E12.5)", v)); }
// A six-letter lead such as NodePt and the six-place number fill the cell exactly; a longer lead
// would push digits out.
std::string numberLine(const char* lead, int number) { return fit(lead + fmt::format("(I6)", number)); }

uint8_t dofBit(int d) { return static_cast<uint8_t>(0x80 >> d); }

// DOF mask the node at position p of element e carries.
uint8_t positionMask(FeModel& m, int sp, int e, int p) {
  const int node = m.elemNode(p, e);
  const int type = std::clamp<int>(m.elemType(e), 0, 8);
  // A mask recorded for the node itself takes precedence over the one the space and element type
  // prescribe.
  const uint8_t own = static_cast<uint8_t>(m.middleNodeMask(node));
  return own != 0 ? own : ElementTables::dofMask[sp][type];
}

// Gives the last position in use, not a count: nodes 4, 0, 9 give 3, so a gap keeps its place and
// the later nodes stay at their positions.
int nodesOf(FeModel& m, int e) {
  const int type = std::clamp<int>(m.elemType(e), 0, 8);
  int n = 0;
  for (int p = 1; p <= ElementTables::nodesPerType[type]; ++p)
    if (m.elemNode(p, e) != 0) n = p;
  return n;
}

// Reactions K·x − F at the constrained equations, with K built element by
// element as femassembl builds it (springs included), x the free values of
// the column and the prescribed values U.
struct ReactionSums {
  std::vector<double> sum;  // by equation
  std::vector<float> x;     // by equation
  // nf is the last free equation and ndof the last one of the system; both vectors have ndof + 1
  // entries with index 0 unused.
  int nf = 0, ndof = 0;
};

void addElementReactions(FeModel& m, const FeState& fe, const ElementMatrices& em, ReactionSums& r) {
  // eq[i] is the global equation of row i of the element matrix. Rows run node by node over the
  // DOFs in the mask, so two nodes with mask 0x62 give rows 1 to 3 for DOFs 1, 2 and 6 of the
  // first and 4 to 6 for the second.
  std::array<int, kEkDim + 1> eq{};
  int i = 0;
  for (int p = 1; p <= em.nodesOfType && p <= 6; ++p) {
    const int node = analysis::validNode(fe, em.eqNode[p]);
    for (int d = 1; d <= 7; ++d) {
      if (!(em.dofMask[p] & dofBit(d))) continue;
      // Leaving here adds nothing for the element, because the sums are only touched after the
      // whole map is built.
      if (++i > kEkDim) return;
      // A node that is not valid still uses up its rows, with equation 0; skipping them would
      // shift the rows of the nodes after it.
      eq[i] = node ? static_cast<int>(m.nodeDof(d, node)) : 0;
    }
  }
  const int n = std::min(i, em.order);
  for (int a = 1; a <= n; ++a) {
    // Only constrained rows collect a sum, but the columns below run over free and constrained
    // equations alike, so prescribed movements contribute too.
    if (eq[a] <= r.nf || eq[a] > r.ndof) continue;
    double acc = 0.0;
    for (int b = 1; b <= n; ++b)
      if (eq[b] >= 1 && eq[b] <= r.ndof) acc += static_cast<double>(em.ek(a, b)) * r.x[eq[b]];
    r.sum[eq[a]] += acc;
  }
}

// False when the stiffness could not be built for every element.
bool computeReactions(Session& s, const DisplacementColumn& d, std::vector<float>& out) {
  // The caller must have checked that d.values is not null and holds at least nf values. When
  // false is returned, out has not been written.
  FeState& fe = s.fe;
  FeModel m(s);
  ReactionSums r;
  r.ndof = std::clamp<int>(fe.mfem(), 0, blk::GlobalU::entries);
  r.nf = std::clamp<int>(fe.nfem(), 0, r.ndof);
  r.sum.assign(r.ndof + 1, 0.0);
  r.x.assign(r.ndof + 1, 0.0f);
  // The column is 0-based and the equations 1-based. Constrained values are read from the model
  // even when the column has all ndof rows.
  for (int e = 1; e <= r.ndof; ++e) r.x[e] = e <= r.nf ? d.values[e - 1] : static_cast<float>(m.globalU(e));
  // The element stiffnesses as femassembl adds them; nodal systems still
  // waiting for a member's angles take them here without keeping them.
  DerivedNodalSystems derived;
  for (int e = 1; e <= analysis::elemCountOf(fe); ++e) {
    const ElementMatrices em = elementMatrices(s, e, kind::kStiffness, ElementAxes::kAssembly, &derived);
    if (em.result) return false;
    addElementReactions(m, fe, em, r);
    showElementProgress(s, m.elemNumber(e), em.type);
  }
  const int springs = std::clamp<int>(fe.springCount(), 0, blk::kMaxSprings);
  for (int k = 1; k <= springs; ++k) {
    // A second node of 0 stands for the ground, which does not move; without a first node there is
    // nothing to act on.
    const int n1 = analysis::validNode(fe, m.springNode(1, k)), n2 = analysis::validNode(fe, m.springNode(2, k));
    if (n1 == 0) continue;
    for (int dof = 1; dof <= 6; ++dof) {
      const float v = m.springValue(dof, k);
      const int e1 = m.nodeDof(dof, n1), e2 = n2 ? static_cast<int>(m.nodeDof(dof, n2)) : 0;
      // A DOF without an equation inside the system at either end contributes nothing.
      if (e1 < 1 || e1 > r.ndof || (n2 && (e2 < 1 || e2 > r.ndof))) continue;
      // The spring force follows the relative movement and acts oppositely on the two ends: a
      // stiffness of 100 with movements 0.5 and 0.25 adds 25 at the first equation and -25 at the
      // second, each only where constrained.
      const double rel = static_cast<double>(r.x[e1]) - (n2 ? r.x[e2] : 0.0f);
      if (e1 > r.nf) r.sum[e1] += v * rel;
      if (n2 && e2 > r.nf) r.sum[e2] -= v * rel;
    }
  }
  out.assign(r.ndof + 1, 0.0f);
  // A load applied directly to a held DOF is part of the sum, so it is taken off: a sum of 30 with
  // a load of 10 leaves a reaction of 20. Free equations keep 0.
  for (int e = r.nf + 1; e <= r.ndof; ++e) out[e] = static_cast<float>(r.sum[e] - m.globalF(e));
  return true;
}

// The results of one displacement column that the panels show, and how a
// cell of a DOF reads.
struct PanelResults {
  Session& s;
  FeModel m;
  int nodes = 0, ndof = 0, nf = 0;
  bool numbered = false;
  // Displacements (and the member forces and reactions that follow from
  // them) when a usable column was given.
  std::unique_ptr<NodalDisplacements> gathered = std::make_unique<NodalDisplacements>();
  std::unique_ptr<MemberForces> forces = std::make_unique<MemberForces>();
  std::vector<float> reactions;
  bool haveForces = false, haveReactions = false;

  PanelResults(Session& session, const DisplacementColumn& d) : s(session), m(session) {
    const FeState& fe = s.fe;
    nodes = analysis::nodeCountOf(fe);
    numbered = fe.dofsNumbered;
    // Without numbered DOFs both limits are 0 and equation() returns 0, so the old equation
    // numbers in the model are not read.
    ndof = numbered ? std::clamp<int>(fe.mfem(), 0, blk::GlobalU::entries) : 0;
    nf = std::clamp<int>(fe.nfem(), 0, ndof);
    const bool haveD = d.values != nullptr && numbered;
    // Member forces need the gathered displacements, so nothing further is tried unless this
    // returns 0. Reactions can fail on their own; displacements and forces are then still shown.
    if (haveD && analysis::quietly(s, [&] { return gatherDisplacements(s, d.values, d.rows, *gathered); }) == 0) {
      computeMemberForces(s, *gathered, *forces);
      haveForces = true;
      haveReactions = computeReactions(s, d, reactions);
    }
  }
  // One flag serves for both, since it is set only after the displacements have been gathered.
  bool haveDisp() const { return haveForces; }
  int equation(int dof, int n) { return numbered ? static_cast<int>(m.nodeDof(dof, n)) : 0; }
  std::string dispCell(int n, int dof) {
    const int e = equation(dof, n);
    // The missing equation is tested first, so a DOF the node lacks reads the same with or without
    // a displacement column.
    if (e == 0) return cellText::kNoEquation;
    if (!haveDisp()) return cellText::kNotComputed;
    return e125(gathered->value[n][dof]);
  }
  // The node's number, then its six displacement cells.
  void nodeDisplacements(std::vector<std::string>& p, int node) {
    // An unknown node still yields seven cells, number 0 and six markers, so the panel's lines
    // stay in step.
    const bool known = node >= 1 && node <= nodes;
    p.push_back(numberLine("NodePt", known ? static_cast<int>(m.nodeNumber(node)) : 0));
    for (int dof = 1; dof <= 6; ++dof) p.push_back(known ? dispCell(node, dof) : std::string(cellText::kNoEquation));
  }
};

// Coordinates: fixed point while the largest of the per-axis maxima is a
// sensible size, else the exponent form.
const char* coordinateLayout(FeModel& m, int nodes) {
  float biggest = 0.0f;
  for (int c = 1; c <= 3; ++c) {
    bool any = false;
    float top = 0.0f;
    for (int n = 1; n <= nodes; ++n) {
      if (m.nodeDefCount(n) == 0) continue;
      const float v = m.nodeXYZ(c, n);
      // The maximum is taken with its sign and made positive only afterwards: an axis running from
      // -50 to -2 counts as 2.
      if (!any || v > top) top = v;
      any = true;
    }
    biggest = std::max(biggest, std::fabs(top));
  }
  // Exactly 1 or less, and anything beyond 1.0e7, takes the exponent form, where three fixed
  // decimals would lose digits or the field would run out.
  return biggest > 1.0f && biggest <= 1.0e7f ? "(F12.3)" : "(E12.5)";
}

// A node's two pages: coordinates, equation numbers and displacements;
// loads, the force vector and the reactions.
std::vector<std::string> nodePanel(PanelResults& r, int n, const char* coordLayout) {
  static const char* const kDofNames[7] = {"", "dx", "dy", "dz", "rx", "ry", "rz"};
  FeModel& m = r.m;
  std::vector<std::string> p;
  p.push_back(fit("Coordinates"));
  for (int c = 1; c <= 3; ++c)
    p.push_back(m.nodeDefCount(n) == 0 ? std::string(cellText::kNotDefined)
                                        : fit(fmt::format(coordLayout, static_cast<float>(m.nodeXYZ(c, n)))));
  for (int block = 0; block < 2; ++block) {
    p.push_back(fit(block == 0 ? "Translation" : "Rotation"));
    for (int dof = 1 + 3 * block; dof <= 3 + 3 * block; ++dof) {
      const int e = r.equation(dof, n);
      // The equation column is blank for a DOF without one, so the DOF name still keeps its line.
      const std::string text = e == 0 ? "     " : e > r.ndof ? "slave" : fmt::format("(I5)", e);
      p.push_back(fit(std::string("  ") + kDofNames[dof] + " " + text));
    }
  }
  p.push_back("Displacement");
  for (int dof = 1; dof <= 6; ++dof) p.push_back(r.dispCell(n, dof));
  while (p.size() < kPanelPageLines) p.push_back(fit(""));
  // The first page has 19 lines of its own and was padded to kPanelPageLines, so the second page
  // starts at a fixed index. Lines added above must still fit within that length.
  p.push_back(fit("Loads"));
  // The search stops at the first load entry for the node, and entry stays 0 when there is none.
  int entry = 0;
  const int loads = std::clamp<int>(r.s.fe.loadCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= loads && entry == 0; ++k)
    if (m.loadNode(k) == n) entry = k;
  for (int dof = 1; dof <= 6; ++dof)
    p.push_back(entry ? e125(m.loadValue(dof, entry)) : std::string(cellText::kAbsent));
  p.push_back("Force Vector");
  for (int dof = 1; dof <= 6; ++dof) {
    const int e = r.equation(dof, n);
    p.push_back(e == 0 ? cellText::kNoEquation : e > r.ndof ? cellText::kSlave : e125(m.globalF(e)));
  }
  p.push_back(fit("Reactions"));
  for (int dof = 1; dof <= 6; ++dof) {
    const int e = r.equation(dof, n);
    // The order of these tests matters: r.reactions may be empty until haveReactions is true, and
    // a number above ndof would lie outside it. Only constrained equations reach the last branch.
    if (e == 0)
      p.push_back(cellText::kNoEquation);
    else if (e > r.ndof)
      p.push_back(cellText::kSlave);
    else if (!r.haveReactions)
      p.push_back(cellText::kNotComputed);
    else if (e <= r.nf)
      p.push_back(cellText::kNotDefined);
    else
      p.push_back(e125(r.reactions[e]));
  }
  return p;
}

// An element's panel: material and property, the displacements of its
// nodes, its member forces and its end loads.
std::vector<std::string> elementPanel(PanelResults& r, int e) {
  FeModel& m = r.m;
  const int sp = std::clamp<int>(r.s.fe.ndspace(), 1, 4);
  std::vector<std::string> p;
  auto numberOf = [&](int node) {
    return numberLine("NodePt", node >= 1 && node <= r.nodes ? static_cast<int>(m.nodeNumber(node)) : 0);
  };
  const int mat = m.elemMat(e), geo = m.elemGeo(e);
  p.push_back(fit(" Material"));
  // An index of 0 or a material without a definition shows question marks; the first test keeps
  // the definition table from being read at 0.
  p.push_back(fit("        " + (mat >= 1 && m.matDefCount(mat) != 0 ? fmt::format("(I4)", static_cast<int>(m.matNumber(mat)))
                                                                    : std::string("????"))));
  p.push_back(fit(" Geometric"));
  p.push_back(fit(" Properties"));
  p.push_back(fit("        " + (geo >= 1 && m.geoDefCount(geo) != 0 ? fmt::format("(I4)", static_cast<int>(m.geoNumber(geo)))
                                                                    : std::string("????"))));
  p.push_back("Displacement");
  p.push_back("DOF disp rot");
  const int count = nodesOf(m, e);
  for (int pos = 1; pos <= count; ++pos) r.nodeDisplacements(p, m.elemNode(pos, e));
  p.push_back("Member Force");
  p.push_back(fit("(Local xyz)"));
  const int type = std::clamp<int>(m.elemType(e), 0, 8);
  for (int pos = 1; pos <= count && pos <= 3; ++pos) {
    const int node = m.elemNode(pos, e);
    // A middle node with a DOF mask of its own gets no member force block; its displacements were
    // listed above all the same.
    if (ElementTables::nodesPerType[type] == 3 && pos == 2 && m.middleNodeMask(node) != 0) continue;
    p.push_back(numberOf(node));
    const uint8_t mask = positionMask(m, sp, e, pos);
    for (int dof = 1; dof <= 6; ++dof) {
      // DOFs the element does not carry are marked first, then those whose forces are not
      // available; computed is kept per element, so one failing element leaves the others
      // readable.
      if (!(mask & dofBit(dof)))
        p.push_back(cellText::kNoEquation);
      else if (!r.haveForces || !r.forces->computed[e])
        p.push_back(cellText::kNotComputed);
      else
        p.push_back(e125(r.forces->end[e][pos][dof]));
    }
  }
  if (const int entry = elementLoadEntry(r.s, e); entry != 0) {
    p.push_back(fit("Force BCs"));
    for (int pos = 1; pos <= count && pos <= 3; ++pos) {
      p.push_back(numberOf(m.elemNode(pos, e)));
      // Position 2, DOF 3 reads stored value 9. The values appear as stored, in element axes,
      // without the change of sign the drawn end loads get.
      for (int dof = 1; dof <= 6; ++dof) p.push_back(e125(m.elemLoadValue(6 * (pos - 1) + dof, entry)));
    }
  }
  return p;
}

// A plot group's panel: the displacements of its nodes.
std::vector<std::string> groupPanel(PanelResults& r, int g) {
  std::vector<std::string> p;
  p.push_back("Displacement");
  p.push_back("DOF disp rot");
  // The length runs to the last non-zero node, so a 0 inside the list still takes its seven cells.
  const int count = plotGroupLength(r.m, g);
  for (int j = 1; j <= count; ++j) r.nodeDisplacements(p, plotGroupNode(r.m, j, g));
  return p;
}

}  // namespace

bool reactionsByNode(Session& s, const DisplacementColumn& d, std::vector<std::array<float, 7>>& value,
                     std::vector<std::array<bool, 7>>& given) {
  FeState& fe = s.fe;
  FeModel m(s);
  const int nodes = analysis::nodeCountOf(fe);
  // Both tables are sized before any early return, so a caller can index them by node even when
  // the result is false.
  value.assign(nodes + 1, {});
  given.assign(nodes + 1, {});
  if (d.values == nullptr || !fe.dofsNumbered) return false;
  const int ndof = std::clamp<int>(fe.mfem(), 0, blk::GlobalU::entries), nf = std::clamp<int>(fe.nfem(), 0, ndof);
  // A column must hold either the free equations alone or the whole system; any other length
  // belongs to a different numbering.
  if (d.rows != nf && d.rows != ndof) return false;
  std::vector<float> byEquation;
  if (!computeReactions(s, d, byEquation)) return false;
  for (int n = 1; n <= nodes; ++n)
    for (int dof = 1; dof <= 6; ++dof) {
      const int e = m.nodeDof(dof, n);
      // Free DOFs and those above ndof keep given false, which tells them apart from a constrained
      // DOF whose reaction is zero.
      if (e > nf && e <= ndof) {
        value[n][dof] = byEquation[e];
        given[n][dof] = true;
      }
    }
  return true;
}

void buildPanels(Session& s, const DisplacementColumn& d, PlotPanels& out) {
  PanelResults results(s, d);
  const int elems = analysis::elemCountOf(s.fe);
  const int groups = plotGroupCount(s);
  // The layout is chosen once over all the nodes, so coordinates read alike from one panel to the
  // next.
  const char* coordLayout = coordinateLayout(results.m, results.nodes);
  out.node.assign(results.nodes + 1, {});
  for (int n = 1; n <= results.nodes; ++n) out.node[n] = nodePanel(results, n, coordLayout);
  // Groups follow the elements in the same table: with 12 elements, group 1 is at index 13. Index
  // 0 stays empty in both tables.
  out.element.assign(elems + groups + 1, {});
  for (int e = 1; e <= elems; ++e) out.element[e] = elementPanel(results, e);
  for (int g = 1; g <= groups; ++g) out.element[elems + g] = groupPanel(results, g);
}

}  // namespace velor
