#include "fem/member_load_commands.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/errors.h"
#include "core/format.h"
#include "core/handlers.h"
#include "core/session.h"
#include "core/value_tokens.h"
#include "core/warnings.h"
#include "fem/analysis_support.h"
#include "fem/command_args.h"
#include "fem/element_matrices.h"
#include "fem/end_loads.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"
#include "fem/provenance.h"
#include "fem/reports.h"
#include "matrix/library.h"

namespace velor {

using analysis::dofBit;

using err::kDiagramStations;
using err::kMloadElement;
using err::kMloadFull;
using err::kMloadValues;

// --- Shapes in the model block ---------------------------------------------

namespace shapes {

namespace {
constexpr char kTag[4] = {'M', 'L', 'D', '1'};
constexpr int kBase = blk::Unused::offset;
static_assert((kMaxShapes + 1) * kRecordBytes <= blk::Unused::bytes, "the shapes fit the unused area");

unsigned char* at(FeModel& m, int k) { return m.bytes() + kBase + k * kRecordBytes; }
bool tagged(FeModel& m) { return std::memcmp(at(m, 0), kTag, 4) == 0; }
}  // namespace

int count(FeModel& m) {
  if (!tagged(m)) return 0;
  return std::clamp<int>(blk::load<int16_t>(at(m, 0) + 4), 0, kMaxShapes);
}

Record get(FeModel& m, int k) {
  Record r;
  if (k < 1 || k > count(m)) return r;
  const unsigned char* p = at(m, k);
  r.elem = static_cast<uint8_t>(p[0]);
  const int kind = p[1];
  r.load.kind = kind >= 1 && kind <= 4 ? static_cast<mload::Kind>(kind) : mload::Kind::kUniform;
  if (kind < 1 || kind > 4) r.elem = 0;  // not a record this program wrote
  for (int j = 0; j < 6; ++j) r.load.v[j] = blk::load<float>(p + 4 + 4 * j);
  return r;
}

bool append(FeModel& m, const Record& r) {
  const int n = count(m);
  if (n >= kMaxShapes) return false;
  if (!tagged(m)) std::memset(at(m, 0), 0, kRecordBytes);
  std::memcpy(at(m, 0), kTag, 4);
  unsigned char* p = at(m, n + 1);
  std::memset(p, 0, kRecordBytes);
  p[0] = static_cast<unsigned char>(r.elem);
  p[1] = static_cast<unsigned char>(r.load.kind);
  for (int j = 0; j < 6; ++j) blk::store<float>(p + 4 + 4 * j, static_cast<float>(r.load.v[j]));
  blk::store<int16_t>(at(m, 0) + 4, static_cast<int16_t>(n + 1));
  return true;
}

void clear(FeModel& m) { std::memset(m.bytes() + kBase, 0, (kMaxShapes + 1) * kRecordBytes); }

}  // namespace shapes

// --- Members ----------------------------------------------------------------

MemberInfo memberInfo(Session& s, int e) {
  FeState& fe = s.fe;
  FeModel m(s);
  MemberInfo info;
  const int space = std::clamp<int>(fe.ndspace(), 1, 4);
  info.type = m.elemType(e);
  const int type = info.type;
  if (type == etype::kBar2) {
    info.family = mload::Family::kBar;
  } else if (type == etype::kBeam2) {
    info.family = mload::Family::kBeam;
  } else if (type == etype::kAxial2) {
    info.family = mload::Family::kAxial;
  } else if (type >= 1 && type <= 6) {
    info.why = "an element with a middle node takes no member load (use ef/em)";
    return info;
  } else {
    info.why = "the element type takes no member load";
    return info;
  }
  if (ElementTables::order[space][type] == 0) {
    info.why = "the element type has no stiffness in this space";
    return info;
  }
  const int n1 = analysis::validNode(fe, m.elemNode(1, e));
  const int n2 = analysis::validNode(fe, m.elemNode(ElementTables::nodesPerType[type], e));
  if (n1 == 0 || n2 == 0) {
    info.why = "the element lacks a nodepoint";
    return info;
  }
  double d[4] = {0, 0, 0, 0};
  for (int c = 1; c <= 3; ++c) d[c] = static_cast<double>(m.nodeXYZ(c, n2)) - m.nodeXYZ(c, n1);
  if (space == space::k1D) d[2] = d[3] = 0.0;
  if (space == space::k2D || space == space::kGrid) d[3] = 0.0;
  info.length = std::sqrt(d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
  info.sign = space == space::k1D && d[1] < 0.0 ? -1.0 : 1.0;
  // The element routines refuse the same length (error 126).
  if (info.length < 0.000001) {
    info.why = "the member has no length (its nodepoints coincide)";
    return info;
  }
  const int mat = m.elemMat(e), geo = m.elemGeo(e);
  const double E = m.matProp(prop::kE, mat);
  info.section.EA = E * m.geoProp(prop::kArea, geo);
  info.section.EIy = E * m.geoProp(prop::kIy, geo);
  info.section.EIz = E * m.geoProp(prop::kIz, geo);
  return info;
}

std::vector<int> diagramComponents(int space) {
  switch (space) {
    case space::k1D:
      return {1};
    case space::k2D:
      return {1, 2, 6};
    case space::kGrid:
      return {3, 4, 5};
    default:
      return {1, 2, 3, 4, 5, 6};
  }
}

const char* componentName(int c) {
  static const char* const names[] = {"", "N", "Vy", "Vz", "T", "My", "Mz"};
  return c >= 1 && c <= 6 ? names[c] : "";
}

bool memberDiagram(Session& s, const MemberForces& f, int e, int n, MemberDiagram& out) {
  out = MemberDiagram{};
  if (e < 1 || e > f.elements || !f.computed[e]) return false;
  const MemberInfo info = memberInfo(s, e);
  if (!info.why.empty()) return false;
  FeModel m(s);
  mload::Span span;
  span.length = info.length;
  // The loads count while the element still carries end loads: newforce
  // clears both.
  if (elementLoadEntry(s, e) != 0) {
    const int k = shapes::count(m);
    for (int j = 1; j <= k; ++j) {
      const shapes::Record r = shapes::get(m, j);
      if (r.elem == e) span.add(r.load, info.family);
    }
  }
  mload::Six f1{};
  for (int c = 1; c <= 6; ++c) f1[c] = info.sign * f.end[e][1][c];
  out.length = info.length;
  n = std::max(n, 1);
  for (int i = 0; i <= n; ++i) {
    const double x = i == n ? info.length : info.length * i / n;
    out.x.push_back(x);
    out.values.push_back(mload::stationForces(f1, span, x));
  }
  out.extreme = mload::extremes(f1, span);
  return true;
}

// --- mload --------------------------------------------------------------------

namespace {

// The numbers after the element number, in line order: the values may be
// typed with or without a decimal point (an integer here is read as the
// value it is, never dropped).
struct Number {
  int tok = 0;
  double value = 0.0;
};

std::vector<Number> valuesAfterElement(const Session& s) {
  std::vector<Number> out;
  for (int k = 2; k <= fearg::nInts(s); ++k) out.push_back({fearg::intTok(s, k), static_cast<double>(fearg::intArg(s, k))});
  for (int k = 1; k <= fearg::nReals(s); ++k) out.push_back({fearg::realTok(s, k), fearg::realArg(s, k)});
  std::sort(out.begin(), out.end(), [](const Number& a, const Number& b) { return a.tok < b.tok; });
  return out;
}

// The load components the space's load commands take (x = 1, y = 2, z = 3).
std::vector<int> loadComponents(int space) {
  switch (space) {
    case space::k1D:
      return {1};
    case space::k2D:
      return {1, 2};
    case space::kGrid:
      return {3};
    default:
      return {1, 2, 3};
  }
}

int refuse(Session& s, err::Code code, int number, const std::string& why) {
  printf77(s, "(' mload: element',I5,': ',A,'.')", number, why);
  return raiseError(s, code);
}

}  // namespace

int cmdMemberLoad(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  FeModel m(s);
  ControlRecord& c = s.ctl;
  fe.vectorsSet = false;
  const int space = std::clamp<int>(fe.ndspace(), 1, 4);

  const int number = fearg::nInts(s) >= 1 ? fearg::intArg(s, 1) : 0;
  int e = 0;
  if (number >= 1 && number <= blk::kMaxUserNumber) {
    e = m.map(blk::MapKind::Element, number);
    if (e > analysis::elemCountOf(fe)) e = 0;
  }
  if (e == 0) return refuse(s, kMloadElement, number, "no such element");

  mload::Load load;
  const char option = optionChar(c, 1);
  switch (option) {
    case 0:
      load.kind = mload::Kind::kUniform;
      break;
    case 'L':
      load.kind = mload::Kind::kLinear;
      break;
    case 'P':
      load.kind = mload::Kind::kPoint;
      break;
    case 'T':
      load.kind = mload::Kind::kThermal;
      break;
    default:
      return refuse(s, kMloadValues, number, "the option is none, /l, /p or /t");
  }

  // Digits with an exponent but no point ("2E8") come as a name, not a
  // number: taken for a label, or passed over, they would shift the values.
  for (int k = 1; k <= fearg::nNames(s); ++k)
    if (const std::string token = nameArgText(s, k); isExponentWithoutPoint(token))
      return refuseValueWithoutPoint(s, token);
  const std::vector<int> comps = loadComponents(space);
  const std::vector<Number> values = valuesAfterElement(s);
  const int given = static_cast<int>(values.size());
  // Where value j of the line goes in load.v, without labels.
  std::vector<int> slots;
  switch (load.kind) {
    case mload::Kind::kUniform:
      for (int d : comps) slots.push_back(d - 1);
      break;
    case mload::Kind::kLinear:
      for (int d : comps) slots.push_back(d - 1);
      for (int d : comps) slots.push_back(d + 2);
      break;
    case mload::Kind::kPoint:
      slots.push_back(0);
      for (int d : comps) slots.push_back(d);
      break;
    case mload::Kind::kThermal:
      for (int j = 0; j < std::min(given, 6); ++j) slots.push_back(j);
      break;
  }

  if (fearg::nNames(s) > 0 && load.kind != mload::Kind::kThermal) {
    // Labels x, y, z (with /l: x1 .. z2, a letter alone both ends; with /p
    // also a for the distance), each taking the number right after it.
    for (int k = 1; k <= fearg::nNames(s); ++k) {
      const char a = fearg::nameChar(s, k, 0), b = fearg::nameChar(s, k, 1);
      const int tok = fearg::nameTok(s, k);
      const auto next = std::find_if(values.begin(), values.end(), [&](const Number& v) { return v.tok == tok + 1; });
      if (next == values.end()) return refuse(s, kMloadValues, number, "a label without a value after it");
      std::vector<int> to;
      if (a >= 'X' && a <= 'Z') {
        const int d = a - 'X' + 1;
        if (std::find(comps.begin(), comps.end(), d) == comps.end())
          return refuse(s, kMloadValues, number, "a component this space does not have");
        if (load.kind == mload::Kind::kPoint) {
          to.push_back(d);
        } else if (load.kind == mload::Kind::kUniform) {
          to.push_back(d - 1);
        } else {
          if (b != '2') to.push_back(d - 1);
          if (b != '1') to.push_back(d + 2);
        }
      } else if (a == 'A' && load.kind == mload::Kind::kPoint) {
        to.push_back(0);
      } else {
        return refuse(s, kMloadValues, number, "labels are x, y, z (x1 .. z2 with /l, a with /p)");
      }
      for (int slot : to) load.v[slot] = next->value;
    }
  } else {
    const bool thermal = load.kind == mload::Kind::kThermal;
    const bool fits = thermal ? given == 2 || given == 4 || given == 6 : given == static_cast<int>(slots.size());
    if (!fits) {
      const std::string want =
          thermal ? std::string("alpha dT [dTy hy [dTz hz]]")
                  : fmt::format("(I0,' values in this space')", static_cast<int>(slots.size()));
      return refuse(s, kMloadValues, number, "the load takes " + want);
    }
    for (int j = 0; j < given; ++j) load.v[slots[j]] = values[j].value;
  }

  const MemberInfo info = memberInfo(s, e);
  if (!info.why.empty()) return refuse(s, kMloadElement, number, info.why);
  if (const std::string why = mload::refusal(load, info.length); !why.empty())
    return refuse(s, kMloadValues, number, why);

  // Room in both lists before anything changes.
  int k = elementLoadEntry(s, e);
  if (k == 0 && fe.elemLoadCount() >= blk::kMaxElemLoads) return raiseError(s, err::kElemLoadFull);
  if (shapes::count(m) >= shapes::kMaxShapes) return refuse(s, kMloadFull, number, "71 member loads are kept already");

  if (mload::hasDroppedPart(load, info.family))
    reportWarning(s, fmt::format("('mload: element',I5,' is ',A,': it takes only the load along its axis')", number,
                                 info.family == mload::Family::kBar ? "a bar" : "an axial element"));

  const mload::EndPair fixed = mload::fixedEndForces(load, info.family, info.length, info.section);
  if (k == 0) {
    k = ++fe.elemLoadCount();
    m.elemLoadElem(k) = static_cast<int8_t>(e);
    for (int j = 1; j <= 18; ++j) m.elemLoadValue(j, k) = 0.0f;
  }
  // Added to what ef/em or earlier loads left, in element axes (in 1-D the
  // global axis: a member running against it turns every sign).
  const uint8_t mask = ElementTables::dofMask[space][info.type];
  const mload::Six* ends[2] = {&fixed.end1, &fixed.end2};
  for (int p = 1; p <= 2; ++p)
    for (int d = 1; d <= 6; ++d)
      if (mask & dofBit(d)) m.elemLoadValue(6 * (p - 1) + d, k) += static_cast<float>(info.sign * (*ends[p - 1])[d]);
  shapes::Record r;
  r.elem = e;
  r.load = load;
  shapes::append(m, r);
  return 0;
}

std::vector<ShapeForces> shapeEndForces(Session& s) {
  std::vector<ShapeForces> out;
  FeState& fe = s.fe;
  FeModel m(s);
  const int space = std::clamp<int>(fe.ndspace(), 1, 4);
  const int elems = analysis::elemCountOf(fe);
  for (int k = 1; k <= shapes::count(m); ++k) {
    const shapes::Record r = shapes::get(m, k);
    if (r.elem < 1 || r.elem > elems) continue;
    auto it = std::find_if(out.begin(), out.end(), [&](const ShapeForces& f) { return f.elem == r.elem; });
    if (it == out.end()) {
      out.push_back(ShapeForces{});
      it = out.end() - 1;
      it->elem = r.elem;
    }
    const MemberInfo info = memberInfo(s, r.elem);
    std::string why = info.why.empty() ? mload::refusal(r.load, info.length) : info.why;
    if (!why.empty()) {
      if (it->why.empty()) it->why = why;
      continue;
    }
    const mload::EndPair fixed = mload::fixedEndForces(r.load, info.family, info.length, info.section);
    const uint8_t mask = ElementTables::dofMask[space][info.type];
    const mload::Six* ends[2] = {&fixed.end1, &fixed.end2};
    for (int p = 1; p <= 2; ++p)
      for (int d = 1; d <= 6; ++d)
        if (mask & dofBit(d)) it->values[6 * (p - 1) + d - 1] += info.sign * (*ends[p - 1])[d];
  }
  return out;
}

void memberLoadsFollow(Session& s, const std::vector<std::pair<int, std::array<double, 18>>>& before) {
  FeModel m(s);
  for (const ShapeForces& now : shapeEndForces(s)) {
    std::array<double, 18> old{};
    for (const auto& [e, values] : before)
      if (e == now.elem) old = values;
    const int k = elementLoadEntry(s, now.elem);
    if (k == 0) continue;  // newforce took them
    bool changed = false;
    for (int j = 0; j < 18; ++j) {
      const double delta = now.values[static_cast<size_t>(j)] - old[static_cast<size_t>(j)];
      if (delta == 0.0) continue;
      m.elemLoadValue(j + 1, k) = static_cast<float>(m.elemLoadValue(j + 1, k) + delta);
      changed = true;
    }
    if (changed && !now.why.empty())
      reportWarning(s, fmt::format("('mload: element',I5,' no longer takes its member load (',A,'): its end forces "
                                   "are taken out')",
                                   m.elemNumber(now.elem), now.why));
  }
}

// --- diagram and balance: the displacement operand -----------------------------

namespace {

struct Column {
  std::vector<float> values;
  int rows = 0, cols = 0;
};

int displacementOperand(Session& s, Column& out) {
  Library& lib = s.lib;
  if (lib.found[1] <= 0 || lib.slot[1].mat != lib.found[1]) return raiseError(s, err::kResultOperand);
  // Its rows are equations: they must be the present ones.  (Whether it
  // belongs to the model as it is now was checked before the handler.)
  if (provenance::requireCurrent(s, lib.found[1], provenance::Need::Numbered)) return 1;
  out.rows = lib.slot[1].rows;
  out.cols = lib.slot[1].cols;
  out.values.assign(lib.work[1].begin(), lib.work[1].begin() + static_cast<size_t>(out.rows) * out.cols);
  return 0;
}

// A heading line: the texts right-aligned in 12-column fields after a
// first field of `lead` columns.
std::string headingLayout(const std::string& first, int lead, const std::vector<std::string>& texts) {
  std::vector<std::string> items;
  if (!first.empty()) items.push_back("T2,'" + first + "'");
  int end = 1 + lead;
  for (const std::string& t : texts) {
    end += 12;
    items.push_back("T" + std::to_string(end - static_cast<int>(t.size()) + 1) + ",'" + t + "'");
  }
  return analysis::layoutOf(items);
}

}  // namespace

int cmdDiagram(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  FeModel m(s);
  if (!fe.dofsNumbered) return raiseError(s, err::kNotNumbered);
  Column d;
  if (displacementOperand(s, d)) return 1;
  // A count typed as 2.0 reads as a real, not as N: left unseen it would
  // give the default four parts instead of the two asked for.
  if (fearg::nReals(s) >= 1) {
    printf77(s, "(' diagram: the number of parts is a whole number, 8, without a decimal point.')");
    return raiseError(s, kDiagramStations);
  }
  int n = 4;
  if (fearg::nInts(s) >= 1) n = fearg::intArg(s, 1);
  if (n < 1 || n > 50) {
    printf77(s, "(' diagram: the stations are 1 to 50 parts of each member, not',I6,'.')", n);
    return raiseError(s, kDiagramStations);
  }
  const int space = std::clamp<int>(fe.ndspace(), 1, 4);
  const std::vector<int> comps = diagramComponents(space);
  std::vector<std::string> names{"x"};
  for (int c : comps) names.push_back(componentName(c));

  NodalDisplacements g;
  MemberForces f;
  for (int col = 0; col < d.cols; ++col) {
    if (gatherDisplacements(s, d.values.data() + static_cast<size_t>(col) * d.rows, d.rows, g)) return 1;
    computeMemberForces(s, g, f);
    for (int e = 1; e <= f.elements; ++e) {
      const int type = m.elemType(e);
      MemberDiagram dg;
      printText(s, "");
      const int n1 = analysis::validNode(fe, m.elemNode(1, e));
      const int n2 = type >= 1 && type <= 6 ? analysis::validNode(fe, m.elemNode(ElementTables::nodesPerType[type], e)) : 0;
      if (!memberDiagram(s, f, e, n, dg)) {
        printf77(s, "(T2,'ELEMENT',I4,2X,A6,'  no diagram: ',A)", static_cast<int>(m.elemNumber(e)),
                 elementTypeName(type),
                 f.computed[e] ? "an element with a middle node" : "its matrices could not be built");
        continue;
      }
      printf77(s, "(T2,'ELEMENT',I4,2X,A6,'  from node',I4,' to node',I4,'  length',1PE12.5)",
               static_cast<int>(m.elemNumber(e)), elementTypeName(type), n1 ? static_cast<int>(m.nodeNumber(n1)) : 0,
               n2 ? static_cast<int>(m.nodeNumber(n2)) : 0, dg.length);
      printf77(s, headingLayout("stn", 3, names));
      // Each column's number form, chosen over its stations and extremes.
      std::vector<std::string> fields;
      {
        std::vector<float> xs(dg.x.begin(), dg.x.end());
        for (int c : comps) {
          xs.push_back(static_cast<float>(dg.extreme[c].atMax));
          xs.push_back(static_cast<float>(dg.extreme[c].atMin));
        }
        fields.push_back(analysis::valueField(xs, 12));
      }
      for (int c : comps) {
        std::vector<float> v;
        for (const auto& row : dg.values) v.push_back(static_cast<float>(row[c]));
        v.push_back(static_cast<float>(dg.extreme[c].max));
        v.push_back(static_cast<float>(dg.extreme[c].min));
        fields.push_back(analysis::valueField(v, 12));
      }
      for (size_t i = 0; i < dg.x.size(); ++i) {
        std::vector<std::string> items{"1X", "I3", fields[0]};
        std::vector<fmt::Arg> args{static_cast<int>(i), static_cast<float>(dg.x[i])};
        for (size_t j = 0; j < comps.size(); ++j) {
          items.push_back(fields[j + 1]);
          args.emplace_back(static_cast<float>(dg.values[i][comps[j]]));
        }
        printFormatted(s, analysis::layoutOf(items), args);
      }
      // The extremes: the value, then where it lies.
      auto extremeRows = [&](const char* label, bool max) {
        std::vector<std::string> items{"1X", "A3", "12X"};
        std::vector<fmt::Arg> args{label};
        std::vector<std::string> atItems{"1X", "A3", "12X"};
        std::vector<fmt::Arg> atArgs{" at"};
        for (size_t j = 0; j < comps.size(); ++j) {
          const mload::Extreme& x = dg.extreme[comps[j]];
          items.push_back(fields[j + 1]);
          args.emplace_back(static_cast<float>(max ? x.max : x.min));
          atItems.push_back(fields[0]);
          atArgs.emplace_back(static_cast<float>(max ? x.atMax : x.atMin));
        }
        printFormatted(s, analysis::layoutOf(items), args);
        printFormatted(s, analysis::layoutOf(atItems), atArgs);
      };
      extremeRows("max", true);
      extremeRows("min", false);
    }
  }
  releaseSlot(s.lib, 2);
  releaseSlot(s.lib, 4);
  return 0;
}

// --- balance ----------------------------------------------------------------------

namespace {

// Forces and moments 1..6 in global axes.
using Vec6 = std::array<double, 7>;

// Adds force and moment v acting at point p to the totals: the forces,
// and their moments about the origin plus the moments.
void addAt(Vec6& total, const Vec6& v, const double p[4]) {
  for (int d = 1; d <= 6; ++d) total[d] += v[d];
  total[4] += p[2] * v[3] - p[3] * v[2];
  total[5] += p[3] * v[1] - p[1] * v[3];
  total[6] += p[1] * v[2] - p[2] * v[1];
}

// The largest part of a contribution, for the scale of the check.
void widen(Vec6& scale, const Vec6& v, const double p[4]) {
  Vec6 alone{};
  addAt(alone, v, p);
  for (int d = 1; d <= 6; ++d) scale[d] = std::max(scale[d], std::fabs(alone[d]));
}

Vec6 fromArray(const std::array<float, 8>& a) {
  Vec6 v{};
  for (int d = 1; d <= 6; ++d) v[d] = a[d];
  return v;
}

const char* globalName(int d) {
  static const char* const names[] = {"", "Fx", "Fy", "Fz", "Mx", "My", "Mz"};
  return names[d];
}

}  // namespace

// What every node passes to its elements and springs, and what holds it:
// the applied loads, the loads of the members, grounded springs (global
// axes), and at each constrained equation what the support holds (in the
// axes of the node's equations, as `reactions` reports them); at each free
// equation what is left over, which vanishes for a solution.
void nodeForces(Session& s, const MemberForces& f, NodeForces& out) {
  FeState& fe = s.fe;
  FeModel m(s);
  const int nf = fe.nfem(), ndof = fe.mfem();
  const int nodes = analysis::nodeCountOf(fe);
  // What the elements and springs take from each node (global axes), the
  // applied loads and their totals.
  std::vector<Vec6> taken(nodes + 1, Vec6{});
  out.nodal.assign(nodes + 1, Vec6{});
  out.member.assign(nodes + 1, Vec6{});
  auto& nodal = out.nodal;
  auto& member = out.member;
  for (int e = 1; e <= f.elements; ++e) {
    if (!f.computed[e]) continue;
    // T of the element: its end forces are in element axes.
    const ElementMatrices em = elementMatrices(s, e, kind::kTransform);
    if (em.result != 0) continue;
    const int entry = elementLoadEntry(s, e);
    // The element's DOFs in the order of its matrix, local values.
    std::vector<double> local, q;
    std::vector<std::pair<int, int>> at;
    for (int p = 1; p <= em.nodesOfType && p <= 3; ++p)
      for (int dof = 1; dof <= 6; ++dof) {
        if (!(em.dofMask[p] & dofBit(dof))) continue;
        local.push_back(f.end[e][p][dof]);
        q.push_back(entry ? static_cast<double>(m.elemLoadValue(6 * (p - 1) + dof, entry)) : 0.0);
        at.emplace_back(p, dof);
      }
    const int n = std::min<int>(em.order, static_cast<int>(local.size()));
    for (int i = 1; i <= n; ++i) {
      double gf = 0.0, gq = 0.0;
      for (int j = 1; j <= n; ++j) {
        gf += static_cast<double>(em.t(j, i)) * local[j - 1];
        gq += static_cast<double>(em.t(j, i)) * q[j - 1];
      }
      const int node = analysis::validNode(fe, em.node[at[i - 1].first]);
      if (node == 0) continue;
      taken[node][at[i - 1].second] += gf;
      // The member's load is what its fixed-end forces hold back.
      member[node][at[i - 1].second] -= gq;
    }
  }

  // Springs: between two nodes they are members; to the ground they
  // are supports.
  out.grounded.assign(nodes + 1, Vec6{});
  auto& grounded = out.grounded;
  for (int k = 1; k <= f.springs; ++k) {
    const int a = analysis::validNode(fe, m.springNode(1, k));
    const int b = analysis::validNode(fe, m.springNode(2, k));
    if (a == 0) continue;
    std::array<float, 8> v{};
    for (int dof = 1; dof <= 6; ++dof) v[dof] = f.spring[k][dof];
    analysis::turnByNodalSystem(m, fe, a, v, false);
    const Vec6 force = fromArray(v);
    for (int dof = 1; dof <= 6; ++dof) {
      taken[a][dof] += force[dof];
      if (b) taken[b][dof] -= force[dof];
      else grounded[a][dof] -= force[dof];
    }
  }
  // Nodal loads, in the node's own axes where it has them.
  const int loadEntries = std::clamp<int>(fe.loadCount(), 0, blk::kMaxEntries);
  for (int k = 1; k <= loadEntries; ++k) {
    const int n = analysis::validNode(fe, m.loadNode(k));
    if (n == 0) continue;
    std::array<float, 8> v{};
    for (int dof = 1; dof <= 6; ++dof) v[dof] = m.loadValue(dof, k);
    analysis::turnByNodalSystem(m, fe, n, v, false);
    for (int dof = 1; dof <= 6; ++dof) nodal[n][dof] += v[dof];
  }

  // What each node passes on to its members beyond its own loads goes to
  // the equations it stands for (a constraint-set member's to its
  // master's, with the offset's moment), in their axes: at a constrained
  // equation the support holds it, at a free one it should vanish.
  out.held.assign(nodes + 1, std::array<float, 8>{});
  out.residual.assign(ndof + 1, 0.0);
  out.residualDof.assign(ndof + 1, 0);
  auto& held = out.held;
  auto& residual = out.residual;
  auto& residualDof = out.residualDof;
  for (int n = 1; n <= nodes; ++n) {
    Vec6 rest{};
    for (int dof = 1; dof <= 6; ++dof) rest[dof] = taken[n][dof] - nodal[n][dof];
    std::array<float, 7> v{};
    for (int dof = 1; dof <= 6; ++dof) v[dof] = static_cast<float>(rest[dof]);
    int at = analysis::transferLoadToMaster(m, fe, n, v);
    if (at == n) {
      std::array<float, 8> w{};
      for (int dof = 1; dof <= 6; ++dof) w[dof] = v[dof];
      analysis::turnByNodalSystem(m, fe, n, w, true);
      for (int dof = 1; dof <= 6; ++dof) v[dof] = w[dof];
    }
    at = analysis::validNode(fe, at);
    if (at == 0) continue;
    for (int dof = 1; dof <= 6; ++dof) {
      const int eq = m.nodeDof(dof, at);
      if (eq >= 1 && eq <= nf) {
        residual[eq] += v[dof];
        residualDof[eq] = dof;
      } else if (eq > nf && eq <= ndof) {
        held[at][dof] += v[dof];
      }
    }
  }
}

int cmdBalance(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  FeModel m(s);
  if (!fe.dofsNumbered) return raiseError(s, err::kNotNumbered);
  Column d;
  if (displacementOperand(s, d)) return 1;
  const int space = std::clamp<int>(fe.ndspace(), 1, 4);
  const int nf = fe.nfem();
  const int nodes = analysis::nodeCountOf(fe);
  // Balance reports the same DOFs per space as a diagram, in global
  // directions (4..6 = moments about x, y, z).
  const std::vector<int> comps = diagramComponents(space);
  const std::string name = s.lib.argName[1].str();
  const int given = s.lib.found[1];
  const bool solvedForThisModel = given > 0 && given <= s.lib.matCount &&
                                  s.lib.dir[given].prov.maker == Provenance::Maker::Solution &&
                                  s.lib.dir[given].prov.solved;

  NodalDisplacements g;
  MemberForces f;
  for (int col = 0; col < d.cols; ++col) {
    if (gatherDisplacements(s, d.values.data() + static_cast<size_t>(col) * d.rows, d.rows, g)) return 1;
    computeMemberForces(s, g, f);

    NodeForces forces;
    nodeForces(s, f, forces);
    const auto& nodal = forces.nodal;
    const auto& member = forces.member;
    const auto& grounded = forces.grounded;
    const auto& held = forces.held;
    const auto& residual = forces.residual;
    const auto& residualDof = forces.residualDof;
    Vec6 loads{}, reactions{}, scale{};
    auto where = [&](int n, double p[4]) {
      for (int c = 1; c <= 3; ++c) p[c] = m.nodeXYZ(c, n);
    };
    for (int n = 1; n <= nodes; ++n) {
      double p[4];
      where(n, p);
      addAt(loads, nodal[n], p);
      widen(scale, nodal[n], p);
      addAt(loads, member[n], p);
      widen(scale, member[n], p);
      addAt(reactions, grounded[n], p);
      widen(scale, grounded[n], p);
    }
    for (int n = 1; n <= nodes; ++n) {
      double p[4];
      where(n, p);
      std::array<float, 8> h = held[n];
      analysis::turnByNodalSystem(m, fe, n, h, false);
      const Vec6 r = fromArray(h);
      addAt(reactions, r, p);
      widen(scale, r, p);
    }
    // The largest residual of the free equations, per DOF direction.
    Vec6 unbalanced{};
    for (int eq = 1; eq <= nf; ++eq)
      if (residualDof[eq] >= 1) unbalanced[residualDof[eq]] = std::max(unbalanced[residualDof[eq]], std::fabs(residual[eq]));

    printText(s, "");
    printf77(s, "(T2,'Balance of ',A,'  load case',I3)", name, col + 1);
    std::vector<std::string> heads;
    for (int c : comps) heads.push_back(globalName(c));
    printf77(s, headingLayout("", 11, heads));
    auto row = [&](const char* label, const Vec6& v) {
      std::vector<std::string> items{"1X", "A11"};
      std::vector<fmt::Arg> args{label};
      for (int c : comps) {
        items.push_back("1PE12.4");
        args.emplace_back(v[c]);
      }
      printFormatted(s, analysis::layoutOf(items), args);
    };
    Vec6 sum{};
    for (int c = 1; c <= 6; ++c) sum[c] = loads[c] + reactions[c];
    row("loads", loads);
    row("reactions", reactions);
    row("sum", sum);
    row("free DOFs", unbalanced);
    // Out of balance: the largest sum against the largest force (or moment)
    // that went into it.
    double fScale = 0.0, mScale = 0.0, worst = 0.0;
    for (int c : comps) {
      if (c <= 3)
        fScale = std::max(fScale, scale[c]);
      else
        mScale = std::max(mScale, scale[c]);
    }
    for (int c : comps) {
      const double sc = c <= 3 ? fScale : mScale;
      if (sc > 0.0) worst = std::max(worst, std::max(std::fabs(sum[c]), unbalanced[c]) / sc);
    }
    if (fe.userCount() > 0) {
      // A user-matrix element adds stiffness whose end forces no element
      // routine knows: without them the sums say nothing.
      printf77(s, "(T2,'User-matrix elements (_) take part: their forces are not counted, so no verdict.')");
    } else if (fScale == 0.0 && mScale == 0.0) {
      printf77(s, "(T2,'Nothing to balance: no load and no reaction.')");
    } else if (worst > 1e-4) {
      // A U that femsolve solved for the model as it is (the check before
      // the command saw to that) is no stale or foreign U: asking whether
      // it is the solution would send the user after the wrong cause.
      const std::string cause =
          solvedForThisModel
              ? "femsolve solved it for this model: it was scaled since, or the stiffness is too ill-conditioned "
                "for 32-bit values"
              : "is it the solution of this model?";
      reportWarning(s, fmt::format("('balance: ',A,' is out of balance by',1PE10.2,"
                                   "' of the largest load (more than 1.0E-04): ',A)",
                                   name, worst, cause));
    } else {
      printf77(s, "(T2,'In balance to',1PE10.2,' of the largest load.')", worst);
    }
  }
  releaseSlot(s.lib, 2);
  releaseSlot(s.lib, 4);
  return 0;
}

}  // namespace velor
