// femprint: the model, table by table, to the print file, with the
// sections chosen by key words.
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "core/handlers.h"
#include "core/session.h"
#include "fem/analysis_support.h"
#include "fem/element_matrices.h"
#include "fem/fe_model.h"
#include "fem/fe_store.h"

namespace velor {

namespace {

// Numbers the sections in the order in which they are printed. kPrescribed has to stay last,
// because kSections takes its value and sizes the selection array; slot 0 of that array stands for
// no section.
enum Section {
  kElements = 1, kUserElements, kNodes, kMaterials, kGeo, kLoads, kSets, kTies, kElemLoads, kSprings,
  kMasses, kPrescribed, kSections = kPrescribed
};

// Turns the key words into one switch per section. Words add up, their order has no effect, and a
// word that fits no key chooses nothing. Without words the whole model is printed.
std::array<bool, kSections + 1> selection(Session& s) {
  std::array<bool, kSections + 1> on{};
  ControlRecord& c = s.ctl;
  if (c.nNames == 0) {
    on.fill(true);
    return on;
  }
  for (int k = 1; k <= c.nNames; ++k) {
    std::string w = c.argNames[k].str();
    // The keys are at most three letters long, so lowering three is enough. The cast to unsigned
    // char is needed because tolower is undefined for other negative values.
    for (size_t i = 0; i < w.size() && i < 3; ++i) w[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(w[i])));
    // rfind from position 0 can match at the start alone, which makes it a prefix test.
    auto begins = [&](const char* key) { return w.rfind(key, 0) == 0; };
    if (begins("ele")) on[kElements] = on[kUserElements] = true;
    if (begins("nod")) on[kNodes] = true;
    if (begins("mat")) on[kMaterials] = true;
    if (begins("geo")) on[kGeo] = true;
    if (!w.empty() && w[0] == 'f') on[kLoads] = true;
    if (begins("mpt") || begins("rig")) on[kSets] = true;
    if (begins("spt")) on[kTies] = true;
    // This tests the second letter, so a word such as ef picks the element loads, while ff picks
    // both these and the nodal loads.
    if (w.size() > 1 && w[1] == 'f') on[kElemLoads] = true;
    if (begins("ps")) on[kSprings] = true;
    if (begins("pm")) on[kMasses] = true;
    if (!w.empty() && w[0] == 'd') on[kPrescribed] = true;
  }
  return on;
}

// Gives the node number that belongs to a table index. An index that validNode refuses prints as 0
// instead of being used to read the table.
int nodeNo(FeModel& m, FeState& fe, int idx) {
  return analysis::validNode(fe, idx) ? static_cast<int>(m.nodeNumber(idx)) : 0;
}

void elements(Session& s, FeModel& m) {
  FeState& fe = s.fe;
  printf77(s, "(1X,'Element  #  Matl#  Geom# ...........NodePoint Connectivity ...................')");
  for (int e = 1; e <= analysis::elemCountOf(fe); ++e) {
    const int t = m.elemType(e);
    // nodesPerType is read for types 1..6 alone; with another type the row ends after the property
    // number.
    const int own = t >= 1 && t <= 6 ? ElementTables::nodesPerType[t] : 0;
    const int mat = m.elemMat(e), geo = m.elemGeo(e);
    std::vector<fmt::Arg> args{elementTypeName(t), static_cast<int>(m.elemNumber(e)),
                               mat >= 1 ? static_cast<int>(m.matNumber(mat)) : 0,
                               geo >= 1 ? static_cast<int>(m.geoNumber(geo)) : 0};
    for (int p = 1; p <= own; ++p) args.emplace_back(nodeNo(m, fe, m.elemNode(p, e)));
    printFormatted(s, "(1X,A6,I4,2I7,2X,10I4)", args);
  }
}

void userElements(Session& s, FeModel& m) {
  printf77(s, "(1X,'_ Element #      .    . NodePoint Connectivity .    .    .    .')");
  const int count = std::clamp<int>(s.fe.userCount(), 0, blk::kMaxUserRecords);
  for (int k = 1; k <= count; ++k) {
    std::vector<fmt::Arg> args{static_cast<int>(m.userNumber(k))};
    // The ten stored numbers are printed as they are, without the step through nodeNo.
    for (int j = 1; j <= 10; ++j) args.emplace_back(static_cast<int>(m.userNode(j, k)));
    printFormatted(s, "(' _',I10,2X,10I5)", args);
  }
}

// Builds the layout row by row, because an undefined node has text in place of coordinates and the
// direction columns differ in form. items and args must grow in step: an item that prints a number
// or text needs its argument, an X item needs none.
void nodes(Session& s, FeModel& m) {
  FeState& fe = s.fe;
  printf77(s, "(' NodePoint',6X,'X',11X,'Y',11X,'Z','   DOFs    .    .    .    .    .    .')");
  for (int n = 1; n <= analysis::nodeCountOf(fe); ++n) {
    std::vector<std::string> items{"1X", "I4"};
    std::vector<fmt::Arg> args{static_cast<int>(m.nodeNumber(n))};
    if (m.nodeDefCount(n) > 0) {
      // Three fields of 12 take the same 36 columns as the text for an undefined node, so the
      // direction columns stay aligned.
      items.push_back("3F12.4");
      for (int c = 1; c <= 3; ++c) args.emplace_back(static_cast<float>(m.nodeXYZ(c, n)));
    } else {
      // Left in its 36 columns (A would right-justify a shorter text).
      static const std::string undefined = [] {
        std::string t = "  Nodepoint used but not defined.";
        t.resize(36, ' ');
        return t;
      }();
      items.push_back("A36");
      args.emplace_back(undefined);
    }
    items.push_back("2X");
    for (int d = 1; d <= 7; ++d) {
      // Zero leaves the column blank and a number from 1 to nfem is printed plainly. Anything else
      // is printed by its size with leading zeros, so -12 shows as 0012 and can be told from 12.
      const int v = m.nodeDof(d, n);
      if (v == 0) {
        items.push_back("5X");
      } else if (v > 0 && v <= fe.nfem()) {
        items.push_back("I5");
        args.emplace_back(v);
      } else {
        items.push_back("I5.4");
        args.emplace_back(v < 0 ? -v : v);
      }
    }
    printFormatted(s, analysis::layoutOf(items), args);
  }
}

// Materials and geometric properties share their rows.
template <class Number, class Def, class Given, class Value>
void properties(Session& s, int count, const char* header, const char* undefined, const char* const labels[7],
                Number number, Def defined, Given given, Value value) {
  // The four callables read one table by entry number from 1, so the loop needs no knowledge of
  // which table it prints. count must already lie inside that table.
  printf77(s, header);
  for (int i = 1; i <= count; ++i) {
    if (defined(i) <= 0) {
      // The text becomes part of a quoted string in the format, so it must not contain an
      // apostrophe.
      printFormatted(s, std::string("(1X,I4,'") + undefined + "')", std::vector<fmt::Arg>{number(i)});
      continue;
    }
    std::string legend[2];
    for (int k = 1; k <= 8; ++k) {
      // The bits are those set by markGiven, with property 1 at 0x40. The eighth column has
      // neither bit nor label, so the test for k <= 7 also keeps labels from being read past its
      // end.
      const bool set = k <= 7 && (given(i) & (0x40 >> (k - 1)));
      // Four labels of four characters fill one A16 field. A geometric property with 0x48 shows
      // Area and Iz on its first line, and dots in the other places.
      legend[(k - 1) / 4] += set ? labels[k - 1] : "  ..";
    }
    std::vector<fmt::Arg> args{number(i)};
    for (int p = 1; p <= 4; ++p) args.emplace_back(value(p, i));
    args.emplace_back(legend[0]);
    for (int p = 5; p <= 8; ++p) args.emplace_back(value(p, i));
    args.emplace_back(legend[1]);
    printFormatted(s, "(1X,I4,4E13.5,1X,A16/5X,4E13.5,1X,A16)", args);
  }
}

// Adds seven digits, direction 1 first: 0x62 becomes 1100010.
void bitDigits(std::vector<fmt::Arg>& args, int mask) {
  for (int b = 0x40; b != 0; b >>= 1) args.emplace_back((mask & b) ? 1 : 0);
}

}  // namespace

// Prints the chosen sections in a fixed order, whatever the order of the key words. A section
// whose table is empty is left out together with its header.
int cmdFemPrint(Session& s) {
  if (requireFeModel(s)) return 1;
  FeState& fe = s.fe;
  FeModel m(s);
  const auto on = selection(s);

  if (on[kElements] && fe.elemCount() > 0) elements(s, m);
  if (on[kUserElements] && fe.userCount() > 0) userElements(s, m);
  if (on[kNodes] && fe.nodeCount() > 0) nodes(s, m);
  if (on[kMaterials] && fe.matCount() > 0) {
    // A label's place in this list is the property number less one, and its width of four
    // characters is what the legend in properties counts on.
    static const char* const labels[7] = {"   E", "  Pr", "   D", "   W", "   G", "    ", "    "};
    // The count is clamped to the table size, here and in the sections below, so that a count out
    // of range does not lead the loop past the table.
    properties(
        s, std::clamp<int>(fe.matCount(), 0, blk::kMaxEntries), "(' Material ')", "  Material property used but not defined.",
        labels, [&](int i) { return static_cast<int>(m.matNumber(i)); }, [&](int i) { return static_cast<int>(m.matDefCount(i)); },
        [&](int i) { return static_cast<int>(m.matGiven(i)); },
        [&](int p, int i) { return static_cast<float>(m.matProp(p, i)); });
  }
  if (on[kGeo] && fe.geoCount() > 0) {
    // These follow the table order, with Jx second, and not the order in which geoproperty takes
    // its values.
    static const char* const labels[7] = {"Area", "  Jx", "  Iy", "  Iz", "  As", "Warp", "    "};
    properties(
        s, std::clamp<int>(fe.geoCount(), 0, blk::kMaxEntries), "(' Geometrical Properties ')",
        "  Geometrical property used but not defined.", labels, [&](int i) { return static_cast<int>(m.geoNumber(i)); },
        [&](int i) { return static_cast<int>(m.geoDefCount(i)); }, [&](int i) { return static_cast<int>(m.geoGiven(i)); },
        [&](int p, int i) { return static_cast<float>(m.geoProp(p, i)); });
  }
  if (on[kLoads] && fe.loadCount() > 0) {
    printf77(s, "(' Node    Force  x',10X,'y',10X,'z Moment  xx',9X,'yy',9X,'zz')");
    for (int k = 1; k <= std::clamp<int>(fe.loadCount(), 0, blk::kMaxEntries); ++k) {
      std::vector<fmt::Arg> args{nodeNo(m, fe, m.loadNode(k))};
      for (int d = 1; d <= 6; ++d) args.emplace_back(static_cast<float>(m.loadValue(d, k)));
      printFormatted(s, "(1X,I3,2X,1P,6E11.4)", args);
    }
  }
  if (on[kSets] && fe.setCount() > 0) {
    printf77(s, "(' Master  GeoP  Attachment/slave nodepoints ... Rigid-Body Constraints'/46X,"
                "'Multi-point Constraints (no GeoP)')");
    for (int set = 1; set <= std::clamp<int>(fe.setCount(), 0, blk::kMaxSets); ++set) {
      // A set ends where the next one starts, and its first node is the master: starts 1 and 4
      // mean the master at place 1 and slaves at places 2 and 3.
      const int start = m.setStart(set), next = m.setStart(set + 1);
      const int prop = m.setProp(set);
      // A set without a property prints 0, which marks it as a multi-point constraint.
      std::vector<fmt::Arg> args{nodeNo(m, fe, m.setNode(start)), prop > 0 ? static_cast<int>(m.geoNumber(prop)) : 0};
      for (int j = std::max(start + 1, 1); j < next && j <= blk::kMaxSetNodes; ++j)
        args.emplace_back(nodeNo(m, fe, m.setNode(j)));
      // The first line holds twelve slaves, one in I6 and eleven in I4. Further slaves repeat the
      // group in parentheses, twelve to a line and under the same columns.
      printFormatted(s, "(1X,I5,I7,I6,11I4/(15X,12I4))", args);
    }
  }
  if (on[kTies] && fe.tieCount() > 0) {
    printf77(s, "(' Npt 1  Npt 2    Np1 Dof    Np2 Dof    Shared ',4X,'Single-Point Constraints')");
    for (int k = 1; k <= std::clamp<int>(fe.tieCount(), 0, blk::kMaxTies); ++k) {
      std::vector<fmt::Arg> args{nodeNo(m, fe, m.tie(1, k)), nodeNo(m, fe, m.tie(2, k))};
      // Places 3 to 5 are the direction masks of the first node, of the second node and of the
      // shared directions.
      for (int j = 3; j <= 5; ++j) bitDigits(args, static_cast<uint8_t>(m.tie(j, k)));
      printFormatted(s, "(1X,I5,I7,4X,7I1,4X,7I1,4X,7I1)", args);
    }
  }
  if (on[kElemLoads] && fe.elemLoadCount() > 0) {
    printf77(s, "(' Elem Node    Force x',10X,'y',10X,'z   Moment x',10X,'y',10X,'z')");
    for (int k = 1; k <= std::clamp<int>(fe.elemLoadCount(), 0, blk::kMaxElemLoads); ++k) {
      const int e = m.elemLoadElem(k);
      for (int p = 1; p <= 3; ++p) {
        const int node = e >= 1 ? static_cast<int>(m.elemNode(p, e)) : 0;
        // The first empty node place ends the rows of this element; an element index below 1
        // prints none.
        if (node == 0) break;
        std::vector<fmt::Arg> args;
        if (p == 1) args.emplace_back(static_cast<int>(m.elemNumber(e)));
        args.emplace_back(nodeNo(m, fe, node));
        // The values lie six to a node, one node after the other, so node 2 uses 7 to 12.
        for (int d = 1; d <= 6; ++d) args.emplace_back(static_cast<float>(m.elemLoadValue(6 * (p - 1) + d, k)));
        // The element number stands on the first row; in the others 5X takes the room of 1X and
        // that I4.
        printFormatted(s, p == 1 ? "(1X,2I4,1X,1P,6E11.4)" : "(5X,I4,1X,1P,6E11.4)", args);
      }
    }
  }
  if (on[kSprings] && fe.springCount() > 0) {
    printf77(s, "(' Np 1   2  pt_K/dir x',10X,'y',10X,'z  rK/axis x',10X,'y',10X,'z')");
    for (int k = 1; k <= std::clamp<int>(fe.springCount(), 0, blk::kMaxSprings); ++k) {
      const int second = m.springNode(2, k);
      std::vector<fmt::Arg> args{nodeNo(m, fe, m.springNode(1, k))};
      // 0 as second node means ground. The number is left out and 5X replaces I4 and 1X, so the
      // values stay in their columns.
      if (second != 0) args.emplace_back(nodeNo(m, fe, second));
      for (int d = 1; d <= 6; ++d) args.emplace_back(static_cast<float>(m.springValue(d, k)));
      printFormatted(s, second != 0 ? "(1X,I4,I4,1X,1P,6E11.4)" : "(1X,I4,5X,1P,6E11.4)", args);
    }
  }
  if (on[kMasses] && fe.massCount() > 0) {
    printf77(s, "('  Npt   pt_M/dir x',11X,'y',11X,'z   rM/axis x',11X,'y',11X,'z')");
    for (int k = 1; k <= std::clamp<int>(fe.massCount(), 0, blk::kMaxEntries); ++k) {
      std::vector<fmt::Arg> args{nodeNo(m, fe, m.massNode(k))};
      for (int d = 1; d <= 6; ++d) args.emplace_back(static_cast<float>(m.massValue(d, k)));
      printFormatted(s, "(1X,I4,1X,1P,6E12.5)", args);
    }
  }
  if (on[kPrescribed] && fe.bcCount() > 0) {
    printf77(s, "(' Node    Displ  x',10X,'y',10X,'z  Rotate xx',9X,'yy',9X,'zz')");
    for (int k = 1; k <= std::clamp<int>(fe.bcCount(), 0, blk::kMaxEntries); ++k) {
      // The layout is built for each row: a prescribed direction prints its value, even a zero,
      // and the others leave a blank 11 columns wide.
      std::string layout = "(1X,I3,2X,1P";
      std::vector<fmt::Arg> args{nodeNo(m, fe, m.bcNode(k))};
      bool any = false;
      for (int d = 1; d <= 6; ++d) {
        if (m.bcGiven(d, k)) {
          layout += ",E11.4";
          args.emplace_back(static_cast<float>(m.bcValue(d, k)));
          any = true;
        } else {
          layout += ",11X  ";
        }
      }
      layout += ")";
      // An entry with no direction given would print as a bare node number, so it is skipped.
      if (any) printFormatted(s, layout, args);
    }
  }
  printText(s, " ");
  return 0;
}

}  // namespace velor
