/*
 * Turns columns of a displacement matrix into printed tables of nodal displacements, support
 * reactions and member end forces. Each command fetches its operands, which must match the present
 * equation numbers, copies their values, and works through them one column, that is one load case,
 * at a time. The displacement and member-force reports first spread a column over the nodes in a
 * table, and the member forces are then computed from that table, so the gathering has to come
 * first. Reactions skip the table and multiply stiffness rows by the full equation vector. Both
 * table-filling functions print no tables of their own, so other callers can use their results.
 */
#include "fem/reports.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "fem/analysis_support.h"
#include "fem/element_matrices.h"
#include "fem/end_loads.h"
#include "fem/fe_store.h"
#include "fem/provenance.h"
#include "matrix/library.h"
#include "core/format.h"
#include "matrix/number_format.h"

namespace velor {

namespace analysis {

// Sizes from 1e-4 up to but not including 1e7 are written with six decimals, others with an
// exponent. Zero lies below the lower bound and so takes the exponent form too.
std::string typedValue(float v) {
  const float size = std::fabs(v);
  std::string text = fmt::format(size >= 1.0e-4f && size < 1.0e7f ? "(F20.6)" : "(1PE14.5)", v);
  text.erase(0, text.find_first_not_of(' '));
  // Only the fixed form loses trailing zeros; in the exponent form they could belong to the
  // exponent. One digit stays after the point: 2.500000 becomes 2.5 and 3.000000 becomes 3.0.
  if (text.find('E') == std::string::npos) {
    while (text.size() > 1 && text.back() == '0' && text[text.size() - 2] != '.') text.pop_back();
  }
  return text;
}

// One descriptor is chosen from all the values of a column, so every row of a table can share it
// and the decimal points line up.
std::string valueField(const std::vector<float>& values, int width) {
  const NumberFormat f = chooseNumberFormat(values, width);
  if (f.fixed()) return "F" + std::to_string(width) + "." + std::to_string(f.decimals);
  return "E" + std::to_string(width) + ".5";
}

}  // namespace analysis

namespace {

using analysis::dofBit;

// DOFs a spring acts in, per space: those the space's elements can have.
constexpr uint8_t kSpaceMask[5] = {0, 0x48, 0x62, 0x7E, 0x1C};

// The clamp keeps the result a valid index into the five-entry mask tables, whatever the model
// holds; entry 0 is not reached.
int spaceOf(Session& s) { return std::clamp<int>(s.fe.ndspace(), 1, 4); }

// The motion of a constraint-set member that follows its master through
// the rigid offset (ox, oy, oz) = member − master.
std::array<float, 8> followMaster(int space, const std::array<float, 8>& x, float ox, float oy, float oz) {
  // Small-rotation rigid link: the translations gain rotation × offset, while the rotations are
  // the master's own. A space with no branch below returns the master's motion unchanged. In 2D
  // with offset (0, 1), dx = -0.028 and rz = -0.032, the member gets dx = -0.028 + 0.032 = 0.004.
  std::array<float, 8> u = x;
  if (space == space::k2D) {
    u[1] = x[1] - x[6] * oy;
    u[2] = x[2] + x[6] * ox;
  } else if (space == space::k3D) {
    u[1] = x[1] + x[5] * oz - x[6] * oy;
    u[2] = x[2] - x[4] * oz + x[6] * ox;
    u[3] = x[3] + x[4] * oy - x[5] * ox;
  } else if (space == space::kGrid) {
    // In a grid only the translation out of the plane depends on the offset, through the two
    // rotations about the in-plane axes.
    u[3] = x[3] + x[4] * oy - x[5] * ox;
  }
  return u;
}

}  // namespace

// Error 213 for a displacement matrix of too few rows, the line before it
// saying how many it has and how many it needs.
int refuseShortDisplacements(Session& s, std::string_view name, int rows, int nf) {
  report(s, "(1X,A,' has ',I0,' rows; the displacements need nfem = ',I0,' at least.')",
         name.empty() ? std::string_view("The displacement matrix") : name, rows, nf);
  return raiseError(s, err::kResultOperand);
}

int gatherDisplacements(Session& s, const float* d, int dRows, NodalDisplacements& out) {
  FeState& fe = s.fe;
  // Without equation numbers the rows of d cannot be matched to nodes, so nothing in out is
  // touched before this check and the next one pass.
  if (!fe.dofsNumbered) return raiseError(s, err::kNotNumbered);
  const int ndof = fe.mfem(), nf = fe.nfem();
  if (dRows < nf) return refuseShortDisplacements(s, {}, dRows, nf);
  FeModel m(s);
  out = NodalDisplacements{};
  out.nodes = analysis::nodeCountOf(fe);
  auto valueOf = [&](int e) -> float {
    // Rows of d beyond nf are not read: constrained equations come from the model's U vector. A
    // matrix with only the free rows therefore gives the same table as one with all rows. Equation
    // 0, a DOF without an equation, gives zero.
    if (e >= 1 && e <= nf) return d[e - 1];
    if (e > nf && e <= ndof) return m.globalU(e);
    return 0.0f;
  };
  const int space = spaceOf(s);
  const uint8_t beam = ElementTables::beamMask[space];
  for (int n = 1; n <= out.nodes; ++n) {
    out.number[n] = m.nodeNumber(n);
    out.marker[n] = 0;
    const uint8_t flags = static_cast<uint8_t>(m.nodeFlags(n));
    // A node that leads a constraint set or a tie is read from its own equations, even when it is
    // also flagged as a follower.
    if (!(flags & (nodeflag::kSetMaster | nodeflag::kTieFirst))) {
      if (flags & nodeflag::kTied) {
        // A tie only sets the label here. The node's values are still read below through its own
        // DOF entries, because tied nodes share equation numbers.
        const int k = analysis::tieRecordOf(m, fe, n, false);
        if (k) out.marker[n] = m.tie(1, k);
      } else if (flags & nodeflag::kSetMember) {
        // With no valid master, or one that is the node itself, the node falls through and is
        // treated as an ordinary one.
        const int master = analysis::validNode(fe, analysis::setMasterOf(m, fe, n));
        if (master != 0 && master != n) {
          out.marker[n] = master;
          std::array<float, 8> x{};
          for (int j = 1; j <= 7; ++j) x[j] = valueOf(m.nodeDof(j, master));
          // The rigid offset acts in global axes: a master with its own
          // axes has its values turned to global first.
          analysis::turnByNodalSystem(m, fe, master, x, false);
          const auto u = followMaster(space, x, m.nodeXYZ(1, n) - m.nodeXYZ(1, master),
                                      m.nodeXYZ(2, n) - m.nodeXYZ(2, master), m.nodeXYZ(3, n) - m.nodeXYZ(3, master));
          for (int j = 1; j <= 7; ++j)
            if (beam & dofBit(j)) {
              out.value[n][j] = u[j];
              // A DOF counts as used only when the master has an equation for it, so a slave alone
              // does not open a column of zeros.
              if (m.nodeDof(j, master) != 0) out.used[j] = true;
            }
          // The slave's row is complete. Going on would overwrite it with values from the slave's
          // own DOF entries.
          continue;
        }
      }
    }
    // This replaces a tie marker set above, so a tied node with its own axes is labelled as
    // rotated rather than with the node it follows.
    if (flags & nodeflag::kOwnSystem) out.marker[n] = -out.number[n];
    for (int j = 1; j <= 7; ++j) {
      const int e = m.nodeDof(j, n);
      if (e == 0) continue;
      out.used[j] = true;
      out.value[n][j] = valueOf(e);
    }
  }
  return 0;
}

void computeMemberForces(Session& s, const NodalDisplacements& u, MemberForces& out) {
  FeState& fe = s.fe;
  FeModel m(s);
  out = MemberForces{};
  out.elements = analysis::elemCountOf(fe);
  for (int e = 1; e <= out.elements; ++e) {
    // (the zero-property codes were reported when the matrices were assembled)
    const ElementMatrices em = elementMatrices(s, e, kind::kStiffness);
    // The element's computed flag stays false, which is how readers of the table know to leave it
    // out.
    if (em.result) continue;
    const int order = em.order;
    std::vector<double> x, q;
    std::vector<std::pair<int, int>> where;  // (position, DOF) of each element DOF
    const int entry = elementLoadEntry(s, e);
    bool rotated = false;
    for (int p = 1; p <= em.nodesOfType && p <= 3; ++p) {
      const int node = analysis::validNode(fe, em.eqNode[p]);
      if (node && (m.nodeFlags(node) & nodeflag::kOwnSystem)) rotated = true;
      for (int dof = 1; dof <= 7; ++dof) {
        if (!(em.dofMask[p] & dofBit(dof))) continue;
        // A missing node still contributes a zero, so that x, q and where stay in step with the
        // rows of the element matrices.
        x.push_back(node ? u.value[node][dof] : 0.0f);
        // Element loads are stored six to a node position: position 2, DOF 2 is value 6 * 1 + 2 =
        // 8. DOF 7 has no load value, and entry 0 means the element carries no loads.
        q.push_back(entry && dof <= 6 ? static_cast<float>(m.elemLoadValue(6 * (p - 1) + dof, entry)) : 0.0f);
        where.emplace_back(p, dof);
        if (dof <= 6) out.used[dof] = true;
      }
    }
    const int n = std::min<int>(order, static_cast<int>(x.size()));
    if (rotated) {
      // Displacements of nodes with their own axes into global axes.
      std::array<float, kEkDim * kEkDim> rot{};
      // The rotation is stored by columns with a stride of kEkDim, not of the element's order. It
      // has to be applied before T, which expects global components.
      if (nodalRotation(s, em, rot.data(), kEkDim, &out.derived) > 0) {
        std::vector<double> g(x.size(), 0.0);
        for (int i = 1; i <= n; ++i)
          for (int j = 1; j <= n; ++j) g[i - 1] += static_cast<double>(rot[(j - 1) * kEkDim + (i - 1)]) * x[j - 1];
        x = g;
      }
    }
    std::vector<double> local(n, 0.0);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) local[i - 1] += static_cast<double>(em.t(i, j)) * x[j - 1];
    for (int i = 1; i <= n; ++i) {
      // The sum starts from the fixed-end load, giving f = K·u + q. For a bar with EA/L = 1e6
      // stretched by 0.001 and no load, the ends get -1000 and +1000.
      long double f = q[i - 1];
      for (int j = 1; j <= n; ++j) f += static_cast<long double>(em.ek(i, j)) * local[j - 1];
      const auto [p, dof] = where[i - 1];
      // DOF 7 takes part in the product, but its force is dropped: the end table has room for DOFs
      // 1 to 6 only.
      if (dof <= 6) out.end[e][p][dof] = static_cast<float>(f);
    }
    out.computed[e] = true;
  }

  // The count is held to the size of the spring table, since it is used as an index into it.
  out.springs = std::clamp<int>(fe.springCount(), 0, blk::kMaxSprings);
  const uint8_t mask = kSpaceMask[spaceOf(s)];
  for (int k = 1; k <= out.springs; ++k) {
    const int a = analysis::validNode(fe, m.springNode(1, k));
    const int b = analysis::validNode(fe, m.springNode(2, k));
    for (int dof = 1; dof <= 6; ++dof) {
      if (!(mask & dofBit(dof))) continue;
      // An end without a valid node is ground and does not move. A spring of 100 from a node with
      // dy = 0.01 to ground thus carries 1.
      const float ua = a ? u.value[a][dof] : 0.0f, ub = b ? u.value[b][dof] : 0.0f;
      out.spring[k][dof] = (ua - ub) * m.springValue(dof, k);
    }
  }
}

namespace {

// The displacement matrix of operand k: values, rows and columns.
struct Column {
  const float* values = nullptr;
  int rows = 0, cols = 0;
};

int operandOf(Session& s, int k, Column& out) {
  Library& lib = s.lib;
  // A negative entry in found means that no name was given, zero that the named matrix does not
  // exist. The slot must also still hold the matrix that was looked up.
  if (lib.found[k] <= 0 || lib.slot[k].mat != lib.found[k]) {
    // The code says "missing or short": the line says which matrix.
    if (lib.found[k] < 0)
      report(s, "(A,I0,A)", " A result operand is missing: the command needs at least ", k, " matrix names.");
    else
      report(s, "(1X,A,' does not exist.')", lib.argName[k].trimmed());
    return raiseError(s, err::kResultOperand);
  }
  // Its rows are equations: they must be the present ones.  (Whether it
  // belongs to the model as it is now was checked before the handler.)
  if (provenance::requireCurrent(s, lib.found[k], provenance::Need::Numbered)) return 1;
  // This points into the work slot and is not a copy, so callers copy the values before they do
  // anything that may reuse the slot.
  out.values = lib.work[k].data();
  out.rows = lib.slot[k].rows;
  out.cols = lib.slot[k].cols;
  return 0;
}

void printDisplacements(Session& s, const NodalDisplacements& g) {
  printText(s, "");
  printf77(s, "(' Node  Displacement',T31,'.',T43,'.',T55,'.',T67,'.',T79,'.')");
  std::vector<std::string> fields;
  for (int j = 1; j <= 6; ++j) {
    const int width = j == 1 ? 11 : 12;
    // A blank field of the same width keeps the later columns under their headings. It takes no
    // argument, so the row loop below must skip the value as well.
    if (!g.used[j]) {
      fields.push_back(std::to_string(width) + "X");
      continue;
    }
    std::vector<float> column;
    for (int n = 1; n <= g.nodes; ++n) column.push_back(g.value[n][j]);
    fields.push_back(analysis::valueField(column, width));
  }
  for (int n = 1; n <= g.nodes; ++n) {
    std::vector<std::string> items{"1X", "I3"};
    std::vector<fmt::Arg> args{g.number[n]};
    // The label takes columns 5-8.  A tied or slave node shows the number
    // of the node it follows (the marker is that node's place in the
    // table, which the reader cannot see).  The first value field may fill
    // all of its 11 columns, so the number stands in columns 5-7 with
    // column 8 blank: a number right against the value would read as the
    // value's leading digits.  Only the number 1000 needs column 8.
    const bool governed = g.marker[n] > 0 && g.marker[n] <= g.nodes;
    if (governed) {
      const int followed = g.number[g.marker[n]];
      // The wider field is used only when three digits are not enough; both forms fill the same
      // four columns.
      items.push_back(followed > 999 ? "I4" : "I3,1X");
      args.emplace_back(followed);
    } else {
      items.push_back("A4");
      args.emplace_back(g.marker[n] < 0 ? " rot" : "    ");
    }
    for (int j = 1; j <= 6; ++j) {
      items.push_back(fields[j - 1]);
      if (g.used[j]) args.emplace_back(g.value[n][j]);
    }
    printFormatted(s, analysis::layoutOf(items), args);
  }
}

}  // namespace

int cmdPrintDispl(Session& s) {
  if (requireFeModel(s)) return 1;
  Column d;
  if (operandOf(s, 1, d)) return 1;
  // The values are copied: gathering may not keep slot 1 intact.
  std::vector<float> values(d.values, d.values + static_cast<size_t>(d.rows) * d.cols);
  // Checked here as well as in the gathering so that the message can name the matrix. When the
  // DOFs are not numbered, the gathering raises that error instead.
  if (s.fe.dofsNumbered && d.rows < s.fe.nfem())
    return refuseShortDisplacements(s, s.lib.argName[1].trimmed(), d.rows, s.fe.nfem());
  NodalDisplacements g;
  // Columns are stored one after another, so load case col starts at col * rows. Each gets a table
  // of its own.
  for (int col = 0; col < d.cols; ++col) {
    if (gatherDisplacements(s, values.data() + static_cast<size_t>(col) * d.rows, d.rows, g)) return 1;
    printDisplacements(s, g);
  }
  releaseSlot(s.lib, 2);
  return 0;
}

int cmdReactions(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  Library& lib = s.lib;
  ControlRecord& c = s.ctl;
  FeModel m(s);
  if (!fe.dofsNumbered) return raiseError(s, err::kNotNumbered);
  Column k, d;
  if (operandOf(s, 1, k) || operandOf(s, 2, d)) return 1;
  const int ndof = fe.mfem(), nf = fe.nfem(), nc = ndof - nf;
  if (d.rows < nf) return refuseShortDisplacements(s, lib.argName[2].trimmed(), d.rows, nf);

  int firstRow;
  // The stiffness may be the whole matrix or only its constrained rows. With nf = 6 and ndof = 9,
  // a matrix of 9 rows is read from row 7 and one of 3 rows from row 1.
  if (k.rows == ndof)
    firstRow = nf + 1;
  else if (k.rows == nc)
    firstRow = 1;
  else
    return raiseError(s, err::kReactionStiffnessSize);
  // With only the free columns, the share of prescribed displacements in the reactions cannot be
  // formed, so these must all be zero. Otherwise at least ndof columns are needed.
  if (k.cols == nf) {
    for (int e = nf + 1; e <= ndof; ++e)
      if (m.globalU(e) != 0.0f) return raiseError(s, err::kReactionPrescribed);
  } else if (k.cols < ndof) {
    return raiseError(s, err::kReactionStiffnessSize);
  }
  const int useCols = std::min(k.cols, ndof);

  // R, when named: the reactions of the last load case.
  bool haveR = false;
  if (c.nNames >= 3 && nc > 0) {
    lib.argName[4].assign(c.argNames[3].str());
    lib.newRows = nc;
    lib.newCols = 1;
    // If R cannot be created its slot is given back and the reactions are still printed; haveR
    // then stops the store at the end.
    if (createMatrix(s, 3, 4) == 0)
      haveR = true;
    else
      releaseSlot(lib, 4);
  }

  const std::vector<float> kv(k.values, k.values + static_cast<size_t>(k.rows) * k.cols);
  const std::vector<float> dv(d.values, d.values + static_cast<size_t>(d.rows) * d.cols);
  std::vector<float> reaction(nc + 1, 0.0f);
  for (int col = 0; col < d.cols; ++col) {
    // Sized for the longer of the two, as the operand may have more rows than the model has
    // equations. Index 0 is unused, so that equation numbers index directly.
    std::vector<double> x(std::max(ndof, d.rows) + 1, 0.0);
    for (int i = 1; i <= d.rows; ++i) x[i] = dv[static_cast<size_t>(col) * d.rows + (i - 1)];
    // The model's prescribed values replace whatever the operand holds for the constrained
    // equations, as in the displacement table.
    for (int e = nf + 1; e <= ndof; ++e) x[e] = m.globalU(e);
    // Each constrained equation once: tied nodes share equations.
    for (int r = 1; r <= nc; ++r) {
      const int row = firstRow + r - 1;
      long double sum = 0.0L;
      for (int j = 1; j <= useCols; ++j) sum += static_cast<long double>(kv[(j - 1) * k.rows + (row - 1)]) * x[j];
      // R = K·x - F: a load put directly on a support goes into it without appearing in K·x. If
      // the row gives 8 and the load there is 5, the support supplies 3.
      reaction[r] = static_cast<float>(sum - static_cast<long double>(static_cast<float>(m.globalF(nf + r))));
    }

    printText(s, "");
    printf77(s, "(T2,'Node',T8,'Reactions',T28,'.',T40,'.',T52,'.',T64,'.',T76,'.',T79,' ')");
    const int nodes = analysis::nodeCountOf(fe);
    for (int n = 1; n <= nodes; ++n) {
      bool any = false;
      std::vector<std::string> items{"1X", "I3"};
      std::vector<fmt::Arg> args{static_cast<int>(m.nodeNumber(n))};
      for (int j = 1; j <= 6; ++j) {
        const int e = m.nodeDof(j, n);
        // Only constrained equations have a reaction. Free DOFs leave a blank field, and a node
        // with no constrained DOF gets no row, so a model without supports prints just the
        // heading.
        if (e > nf && e <= ndof) {
          any = true;
          items.push_back("E12.5");
          args.emplace_back(reaction[e - nf]);
        } else {
          items.push_back("12X");
        }
      }
      if (any) printFormatted(s, analysis::layoutOf(items), args);
    }
  }

  if (haveR) {
    const int r = lib.slot[4].mat;
    // The vector is overwritten for each column, so by now it holds the last load case.
    for (int i = 1; i <= nc; ++i) lib.work[4][i - 1] = reaction[i];
    // R takes on the attributes of both the stiffness and the displacements it was made from.
    lib.dir[r].attr = static_cast<uint8_t>(lib.dir[lib.found[1]].attr | lib.dir[lib.found[2]].attr);
    if (storeOperand(s, 4)) return 1;
  }
  return 0;
}

int cmdMemberForces(Session& s) {
  if (requireFeModel(s)) return 1;
  FeModel m(s);
  Column d;
  if (operandOf(s, 1, d)) return 1;
  std::vector<float> values(d.values, d.values + static_cast<size_t>(d.rows) * d.cols);
  if (s.fe.dofsNumbered && d.rows < s.fe.nfem())
    return refuseShortDisplacements(s, s.lib.argName[1].trimmed(), d.rows, s.fe.nfem());
  NodalDisplacements g;
  MemberForces f;
  for (int col = 0; col < d.cols; ++col) {
    if (gatherDisplacements(s, values.data() + static_cast<size_t>(col) * d.rows, d.rows, g)) return 1;
    computeMemberForces(s, g, f);
    // The computation only reads the model and hands back the nodal systems it derived; this
    // command is the caller that passes them on to be kept.
    keepDerivedNodalSystems(s, f.derived);

    // Which node positions of each element are printed: not a middle node
    // with its own DOF mask.
    auto printed = [&](int e, int p) {
      const int type = m.elemType(e);
      // The type is checked before it indexes the element tables. The result is the internal node,
      // or 0 for a position that gets no row.
      if (type < 1 || type > 6 || p > ElementTables::nodesPerType[type]) return 0;
      const int node = analysis::validNode(s.fe, m.elemNode(p, e));
      if (node == 0) return 0;
      if (ElementTables::nodesPerType[type] == 3 && p == 2 && m.middleNodeMask(node) != 0) return 0;
      return node;
    };
    std::vector<std::string> fields;
    for (int j = 1; j <= 6; ++j) {
      if (!f.used[j]) {
        fields.push_back("12X");
        continue;
      }
      // Only values that will be printed help choose the format, so a hidden middle node cannot
      // cost the others decimals.
      std::vector<float> column;
      for (int e = 1; e <= f.elements; ++e)
        for (int p = 1; p <= 3; ++p)
          if (f.computed[e] && printed(e, p)) column.push_back(f.end[e][p][j]);
      // Spring forces share the column formats of the elements, so both kinds of table line up.
      for (int k = 1; k <= f.springs; ++k) column.push_back(f.spring[k][j]);
      fields.push_back(analysis::valueField(column, 12));
    }
    auto row = [&](int number, const std::array<float, 7>& v) {
      std::vector<std::string> items{"1X", "I3"};
      std::vector<fmt::Arg> args{number};
      for (int j = 1; j <= 6; ++j) {
        items.push_back(fields[j - 1]);
        if (f.used[j]) args.emplace_back(v[j]);
      }
      printFormatted(s, analysis::layoutOf(items), args);
    };
    for (int e = 1; e <= f.elements; ++e) {
      if (!f.computed[e]) continue;
      printText(s, "");
      printf77(s, "(T2,'node',T16,'.',T18,'ELEMENT',I4,T40,'.',T52,'.',T64,'.',T76,'.',T79,' ')",
               static_cast<int>(m.elemNumber(e)));
      for (int p = 1; p <= 3; ++p)
        if (const int node = printed(e, p)) row(m.nodeNumber(node), f.end[e][p]);
    }
    if (f.springs > 0) {
      printText(s, "");
      printf77(s, "(T2,'node',T16,'.',T19,'Spring',T40,'.',T52,'.',T64,'.',T76,'.',T79,' ')");
      for (int k = 1; k <= f.springs; ++k) {
        const int a = analysis::validNode(s.fe, m.springNode(1, k));
        // A spring has one row, under its first node; number 0 stands for a first end on ground.
        // The sign follows u_a - u_b.
        row(a ? static_cast<int>(m.nodeNumber(a)) : 0, f.spring[k]);
      }
    }
  }
  releaseSlot(s.lib, 2);
  releaseSlot(s.lib, 4);
  return 0;
}

}  // namespace velor
