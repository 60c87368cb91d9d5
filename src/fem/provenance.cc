#include "fem/provenance.h"

#include <array>

#include "core/errors.h"
#include "core/session.h"
#include "core/warnings.h"
#include "fem/fe_store.h"
#include "fem/member_load_commands.h"

namespace velor::provenance {

namespace {

// partChangedAt holds one revision per part, in the order of the bits.
constexpr std::array<uint8_t, 3> kParts = {kStructure, kMasses, kLoads};

// What changed, as the user knows the commands that change it.
const char* partWords(uint8_t part) {
  switch (part) {
    case kStructure:
      return "the model changed (nodes, elements, materials, properties, springs, constraints or axes)";
    case kMasses:
      return "the point masses changed";
    default:
      return "the loads or supports changed";
  }
}

std::string nameOr(const MatName& n, const char* otherwise) {
  const std::string t(n.trimmed());
  return t.empty() ? std::string(otherwise) : t;
}

// The command that makes the matrix again, as it was made.
std::string remake(const Provenance& p, uint8_t stalePart) {
  switch (p.maker) {
    case Provenance::Maker::Assembly:
      return "femassembly " + nameOr(p.from1, "K");
    case Provenance::Maker::Vectors:
      return "setbc " + nameOr(p.from1, "U") + " " + nameOr(p.from2, "F");
    case Provenance::Maker::Solution: {
      const std::string solve =
          "femsolve " + nameOr(p.from1, "Kaa") + " " + nameOr(p.made, "U") + " " + nameOr(p.from2, "F");
      if (stalePart == kStructure) return "femassembly, setbc and " + solve;
      if (stalePart == kMasses) return solve;
      if (stalePart == kLoads) return "setbc, then " + solve;
      return solve;
    }
    default:
      return "the command that made it";
  }
}

}  // namespace

uint8_t partsChangedBy(const CommandEntry& e) {
  uint8_t parts = 0;
  if (e.has(kChangesStructure)) parts |= kStructure;
  if (e.has(kChangesMasses)) parts |= kMasses;
  if (e.has(kChangesLoads)) parts |= kLoads;
  return parts;
}

void noteModelChange(Session& s, uint8_t parts) {
  if (parts == 0) return;
  FeState& fe = s.fe;
  ++fe.modelRevision;
  for (size_t k = 0; k < kParts.size(); ++k)
    if (parts & kParts[k]) fe.partChangedAt[k] = fe.modelRevision;
}

namespace {
// A command that changes the structure but keeps the model (not ndspace,
// readfem, resetvelor, which replace it whole).
bool reshapesTheModel(const CommandEntry& e) {
  const uint8_t parts = partsChangedBy(e);
  return (parts & kStructure) && parts != kAllParts;
}
}  // namespace

void noteCommand(Session& s, const CommandEntry& e) {
  noteModelChange(s, partsChangedBy(e));
  FeState& fe = s.fe;
  if (fe.shapeForcesTaken && reshapesTheModel(e) && requireFeModel(s) == 0) memberLoadsFollow(s, fe.shapeForcesBefore);
  fe.shapeForcesTaken = false;
  fe.shapeForcesBefore.clear();
}

Provenance stampNow(const Session& s, Provenance::Maker maker, uint8_t parts, const std::string& made,
                    const std::string& from1, const std::string& from2, bool solved) {
  Provenance p;
  p.maker = maker;
  p.parts = parts;
  p.solved = solved;
  p.model = s.fe.modelRevision;
  p.numbering = s.fe.numberingRevision;
  p.made.assign(made);
  p.from1.assign(from1);
  p.from2.assign(from2);
  return p;
}

void stamp(Library& lib, const std::string& name, const Provenance& p) {
  if (const int i = findMatrixNamed(lib, name); i > 0) lib.dir[i].prov = p;
}

void carry(Library& lib, int from, int to) {
  if (from <= 0 || from > lib.matCount || to <= 0 || to > lib.matCount || from == to) return;
  lib.dir[to].prov = lib.dir[from].prov;
}

std::string whyNotCurrent(const Session& s, int i, Need need, err::Code* code) {
  const Library& lib = s.lib;
  const FeState& fe = s.fe;
  if (i <= 0 || i > lib.matCount) return "";
  const MatEntry& e = lib.dir[i];
  const Provenance& p = e.prov;
  const std::string name(e.name.trimmed());
  auto refuse = [&](err::Code c, const std::string& text) {
    if (code) *code = c;
    return text;
  };
  if (p.maker == Provenance::Maker::None) {
    // A matrix of the user's: only its numbering can be judged, and only
    // once the equations are numbered.
    if (fe.dofsNumbered && e.writtenAt <= fe.numberedAt)
      return refuse(err::kOlderThanNumbering, name + " was made before the equations were numbered again");
    return "";
  }
  if (fe.numberingRevision != p.numbering)
    return refuse(err::kOlderThanNumbering,
                  name + " was made before the equations were numbered again: run " +
                      remake(p, kStructure));
  if (need == Need::Numbered) return "";
  for (size_t k = 0; k < kParts.size(); ++k) {
    if (!(p.parts & kParts[k]) || fe.partChangedAt[k] <= p.model) continue;
    return refuse(err::kOlderThanModel,
                  name + " was made before " + partWords(kParts[k]) + ": run " + remake(p, kParts[k]));
  }
  if (need == Need::Solved && !p.solved) {
    // A stiffness or a load vector given where the displacements belong
    // (printdispl F) is no U at all; only setbc's U holds prescribed values.
    const bool setbcU = p.maker == Provenance::Maker::Vectors && !p.from1.trimmed().empty() &&
                        p.made.trimmed() == p.from1.trimmed();
    if (!setbcU)
      return refuse(err::kOnlyPrescribed,
                    name + " is not a displacement vector (" +
                        (p.maker == Provenance::Maker::Assembly ? "femassembly" : "setbc") +
                        " made it): name the U that femsolve Kaa U F solved");
    Provenance solution = p;
    solution.maker = Provenance::Maker::Solution;
    solution.from1.assign("Kaa");
    solution.made = p.from1.trimmed().empty() ? e.name : p.from1;
    return refuse(err::kOnlyPrescribed, name + " holds only the prescribed values setbc put in it, no solution: run " +
                                            remake(solution, 0));
  }
  return "";
}

int requireCurrent(Session& s, int i, Need need) {
  err::Code code{};
  const std::string why = whyNotCurrent(s, i, need, &code);
  if (why.empty()) return 0;
  // A command whose failure the main loop does not check (memberforc)
  // cannot stop the run: the reason is its warning, the command does
  // nothing more.
  const int command = s.ctl.cmdNumber;
  if (command >= 1 && command <= kCommandCount && commandEntry(command).checked != Checked::Yes) {
    reportWarning(s, why);
    return 1;
  }
  // No table follows: the reason stands where the numbers would.
  for (std::string_view piece : wrapAtBlanks(why, 78)) report(s, "(1X,A)", std::string(piece));
  return raiseError(s, code);
}

int checkOperands(Session& s, const CommandEntry& e) {
  // What the member loads give their elements before a change of the
  // structure, for them to follow it (memberLoadsFollow).
  FeState& fe = s.fe;
  fe.shapeForcesTaken = false;
  fe.shapeForcesBefore.clear();
  if (reshapesTheModel(e) && fe.elemLoadCount() > 0 && requireFeModel(s) == 0) {
    for (const ShapeForces& f : shapeEndForces(s)) fe.shapeForcesBefore.emplace_back(f.elem, f.values);
    fe.shapeForcesTaken = true;
  }
  int refused = 0;
  for (int k = 1; k <= kMaxOperands; ++k) {
    const Operand kind = e.kinds[static_cast<size_t>(k)];
    if (kind != Operand::FeMatrix && kind != Operand::Displacements) continue;
    const int i = s.lib.found[k];
    if (i <= 0) continue;  // missing operands are the handler's to report
    refused |= requireCurrent(s, i, kind == Operand::Displacements ? Need::Solved : Need::Current);
  }
  return refused;
}

}  // namespace velor::provenance
