#include "core/statement.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/command_table.h"
#include "core/errors.h"
#include "core/handlers.h"
#include "core/reader.h"
#include "core/session.h"
#include "matrix/arithmetic.h"
#include "matrix/directory_commands.h"
#include "solvers/lu.h"

namespace velor {

namespace {

// Operator codes: the position of the character in this list.
constexpr std::string_view kOperators = "=-+/*'~\"{} ";
enum Op : int {
  kOperand = 0,
  kAssign = 1,
  kMinus = 2,
  kPlus = 3,
  kSlash = 4,
  kTimes = 5,
  kTranspose = 6,
  kNegate = 7,
  kInverse = 8,
  kOpen = 9,
  kClose = 10,
  kBlank = 11
};
// The nine characters that can follow a target name.
constexpr std::string_view kNineOperators = "-+/*'~\"{}";

constexpr int kBrightWhite = 15;
constexpr int kGroupStep = 10;
constexpr int kMaxList = 256;
constexpr int kNewNameBase = kMaxMatrices;  // 120 + c: a new name at column c

int opCode(char c) {
  const size_t p = kOperators.find(c);
  return p == std::string_view::npos ? kOperand : static_cast<int>(p) + 1;
}

// Operands an operator takes from the evaluation stack: all but the result
// slot, and both the target and the value for "=".
int operandsOf(int op);

// Matrix slots an operator uses: its operands and its result.
int slotsOf(int op) {
  switch (op) {
    case kMinus:
    case kPlus:
    case kTimes:
      return 3;
    default:
      return 2;
  }
}

int operandsOf(int op) { return op == kAssign ? 2 : slotsOf(op) - 1; }

// One entry of the postfix list: an operand (code = operand code) or an
// operator, with its columns in cmdLine.
struct Entry {
  bool operand = false;
  int code = 0;
  int first = 0, last = 0;
  std::string name;  // an operand's matrix name (existing) or its text (new)
};

struct Stacked {
  int op = 0, precedence = 0, col = 0;
};

// A value on the evaluation stack: an existing matrix (by name), the one new
// name of the statement, or a temporary result.
struct Value {
  bool isNew = false;
  bool temporary = false;
  std::string name;
  int first = 0, last = 0;  // columns of the text it stands for
};

// The last column of the operand starting at p: the character before the
// next blank or operator character.
int operandEnd(const Line<80>& line, int p, int lineLen) {
  int q = p;
  while (q + 1 <= lineLen && opCode(line(q + 1)) == kOperand) ++q;
  return q;
}

class Statement {
 public:
  explicit Statement(Session& s) : s_(s), lib_(s.lib), c_(s.ctl) {}
  int run();

 private:
  bool compile();
  bool evaluate();
  bool validPostfix() const;
  bool apply(int op, std::vector<Value>& stack, int col);
  bool assign(Value target, Value value);
  bool loadOperand(int j, const Value& v);
  bool callOperation(int op);
  std::string nextTemporaryName();
  void light(int first, int last);
  void cleanUp();
  void rollBack();

  Session& s_;
  Library& lib_;
  ControlRecord& c_;
  std::vector<Entry> postfix_;
  int nMatBefore_ = 0;
  int temporaries_ = 0;
  std::vector<std::string> temporaryNames_;
};

int Statement::run() {
  s_.screen.con.setTextColor(kBrightWhite);
  nMatBefore_ = lib_.matCount;
  c_.lineLen = std::min(c_.lineLen + 1, 80);
  bool ok = compile() && evaluate();
  cleanUp();
  s_.screen.con.setTextColor(s_.screen.normalColor);
  if (ok && !errorQueued(s_)) return 0;
  rollBack();
  return 1;
}

bool Statement::compile() {
  std::vector<Stacked> ops;
  int depth = 0, base = 0, newNames = 0;
  auto push = [&](int op, int col) {
    const int q = op + base;
    // A prefix operator stands where an operand is due: nothing before it
    // is complete, so it takes nothing off the stack (~~A and ""A nest).
    const bool prefix = op == kNegate || op == kInverse;
    while (!prefix && !ops.empty() && ops.back().precedence >= q) {
      postfix_.push_back(Entry{false, ops.back().op, ops.back().col, ops.back().col, {}});
      ops.pop_back();
    }
    ops.push_back(Stacked{op, q, col});
  };
  for (int p = 1; p <= c_.lineLen; ++p) {
    int op = opCode(c_.cmdLine(p));
    if (op == kSlash) {
      // X / Y is X times the inverse of Y: the column becomes the inverse
      // operator after standing for the product.
      c_.cmdLine(p) = '"';
      push(kTimes, p);
      op = kInverse;
    }
    if (op >= kAssign && op <= kInverse) {
      push(op, p);
    } else if (op == kOpen) {
      base += kGroupStep;
      ++depth;
    } else if (op == kClose) {
      base -= kGroupStep;
      // A closing brace before its opening one can never balance.
      if (--depth < 0) {
        raiseError(s_, err::kUnbalancedBraces);
        return false;
      }
    } else if (op == kOperand) {
      const int end = operandEnd(c_.cmdLine, p, c_.lineLen);
      warnNameCut(s_, c_.cmdLine.cols(p, end));
      int code = findMatrix(s_, Lookup::Columns, p, end);
      std::string name;
      if (code == 0) {
        if (++newNames == 2) {
          raiseError(s_, err::kAssignmentNamesMissing);
          return false;
        }
        code = kNewNameBase + p;
        name = std::string(c_.cmdLine.cols(p, end)).substr(0, 10);
      } else {
        name = lib_.dir[code].name.str();
      }
      postfix_.push_back(Entry{true, code, p, end, std::move(name)});
      p = end;
    }
    if (static_cast<int>(postfix_.size() + ops.size()) > kMaxList) {
      raiseError(s_, err::kStatementSyntax);
      return false;
    }
  }
  while (!ops.empty()) {
    postfix_.push_back(Entry{false, ops.back().op, ops.back().col, ops.back().col, {}});
    ops.pop_back();
  }
  if (depth != 0) {
    raiseError(s_, err::kUnbalancedBraces);
    return false;
  }
  if (!validPostfix()) {
    raiseError(s_, err::kStatementSyntax);
    return false;
  }
  return true;
}

// Every operator finds its operands, "=" comes last and consumes everything:
// a statement that would leave operands unused (" C = A B") or take them
// from nowhere (" C = A +") is refused before anything is computed.
bool Statement::validPostfix() const {
  int depth = 0;
  for (size_t k = 0; k < postfix_.size(); ++k) {
    const Entry& e = postfix_[k];
    if (e.operand) {
      ++depth;
      continue;
    }
    const int taken = operandsOf(e.code);
    const int given = e.code == kAssign ? 0 : 1;
    if (depth < taken) return false;
    depth += given - taken;
    if (e.code == kAssign) return k + 1 == postfix_.size() && depth == 0;
  }
  return false;
}

void Statement::light(int first, int last) {
  Screen& sc = s_.screen;
  if (sc.currentRow < 1 || sc.currentRow > sc.last) return;
  sc.setCommandWindow();
  sc.con.setTextColor(kBrightWhite);
  first = std::max(first, 1);
  last = std::min(last, 80);
  if (last < first) return;
  sc.con.setPosition(sc.currentRow, first);
  sc.con.write(c_.cmdLine.cols(first, last));
}

std::string Statement::nextTemporaryName() {
  // Temporaries never take the name of a matrix the user has.
  for (;;) {
    ++temporaries_;
    std::string name = "_";
    if (temporaries_ < 10) name += '0';
    name += std::to_string(temporaries_);
    if (findMatrixNamed(lib_, name) == 0) return name;
  }
}

bool Statement::loadOperand(int j, const Value& v) {
  lib_.argName[j] = MatName(v.name);
  if (v.isNew) {
    lib_.found[j] = 0;
    releaseSlot(lib_, j);
    return true;
  }
  int i = findMatrixNamed(lib_, v.name);
  if (i == 0 || fetchOperand(s_, j, i) != 1) {
    raiseError(s_, err::kStatementNoResult);
    return false;
  }
  lib_.found[j] = static_cast<int8_t>(i);
  return !errorQueued(s_);
}

// The operations work on the operands loaded into the slots; each is told
// what to do, none reads the statement's line.
bool Statement::callOperation(int op) {
  int rc = 1;
  switch (op) {
    case kMinus: rc = addMatrices(s_, SumKind::Subtract); break;
    case kPlus: rc = addMatrices(s_, SumKind::Add); break;
    case kTimes: rc = cmdMult(s_); break;
    case kTranspose: rc = cmdTranspose(s_); break;
    case kNegate: rc = negateMatrix(s_); break;
    case kInverse: rc = luDriver(s_, lu_variant::kInvertUnstored); break;
    default: return false;
  }
  return rc == 0 && !errorQueued(s_);
}

bool Statement::apply(int op, std::vector<Value>& stack, int col) {
  const int slots = slotsOf(op);
  const int taken = operandsOf(op);
  std::vector<Value> args(stack.end() - taken, stack.end());
  stack.resize(stack.size() - taken);

  if (op == kAssign) {
    light(col, col);
    return assign(args[0], args[1]);
  }
  // Only the target may be a new name: an operation cannot work on a matrix
  // that does not exist.
  for (const Value& v : args)
    if (v.isNew) {
      raiseError(s_, err::kAssignmentNamesMissing);
      return false;
    }
  for (int k = 1; k <= 4; ++k) {
    lib_.found[k] = -1;
    lib_.argName[k].clear();
  }
  for (int j = 0; j < taken; ++j)
    if (!loadOperand(j + 1, args[j])) return false;
  light(col, col);
  for (const Value& v : args) light(v.first, v.last);

  Value result;
  result.temporary = true;
  result.name = nextTemporaryName();
  result.first = col;
  result.last = col;
  for (const Value& v : args) {
    result.first = std::min(result.first, v.first);
    result.last = std::max(result.last, v.last);
  }
  temporaryNames_.push_back(result.name);
  lib_.argName[slots] = MatName(result.name);
  lib_.found[slots] = 0;
  if (!callOperation(op)) return false;
  if (findMatrixNamed(lib_, result.name) == 0) {
    raiseError(s_, err::kStatementNoResult);
    return false;
  }
  stack.push_back(result);
  return true;
}

bool Statement::assign(Value target, Value value) {
  if (value.isNew) {
    // " A = NEW": the only new name must be the one assigned to.
    raiseError(s_, err::kAssignmentNamesMissing);
    return false;
  }
  light(target.first, target.last);
  light(value.first, value.last);
  if (temporaries_ > 0 && target.temporary && !value.temporary) std::swap(target, value);
  // The copy always goes from the value to the target: with the target's
  // line stamp at 0 the duplicate operation never reverses or asks.
  const int existing = findMatrixNamed(lib_, target.name);
  if (temporaries_ > 0 && existing == 0) {
    const Name newName(target.name);
    if (renameMatrix(s_, Name(value.name), &newName) != 0 || errorQueued(s_)) return false;
    if (findMatrixNamed(lib_, target.name) == 0) {
      raiseError(s_, err::kStatementNoResult);
      return false;
    }
    return true;
  }
  if (temporaries_ > 0) {
    const int v = findMatrixNamed(lib_, value.name);
    if (v == 0) {
      raiseError(s_, err::kStatementNoResult);
      return false;
    }
    if (lib_.dir[existing].rows != lib_.dir[v].rows || lib_.dir[existing].cols != lib_.dir[v].cols) {
      raiseError(s_, err::kTargetSizeDiffers);
      return false;
    }
  }
  if (existing != 0) lib_.dir[existing].lineStamp = 0;
  for (int k = 1; k <= 4; ++k) {
    lib_.found[k] = -1;
    lib_.argName[k].clear();
  }
  if (!loadOperand(1, Value{existing == 0, false, target.name, 0, 0})) return false;
  if (!loadOperand(2, value)) return false;
  return duplicateMatrix(s_, CopyDirection::Decide) == 0 && !errorQueued(s_);
}

bool Statement::evaluate() {
  std::vector<Value> stack;
  for (const Entry& e : postfix_) {
    if (e.operand) {
      stack.push_back(Value{e.code > kNewNameBase, false, e.name, e.first, e.last});
      continue;
    }
    if (!apply(e.code, stack, e.first)) return false;
    if (e.code == kAssign) return true;
  }
  return false;
}

void Statement::cleanUp() {
  for (auto it = temporaryNames_.rbegin(); it != temporaryNames_.rend(); ++it)
    if (const int i = findMatrixNamed(lib_, *it); i != 0 && lib_.dir[i].name[0] == '_') deleteMatrix(s_, i);
}

void Statement::rollBack() {
  for (int i = lib_.matCount; i > nMatBefore_; --i) deleteMatrix(s_, i);
}

}  // namespace

void prepareStatement(Session& s) {
  ControlRecord& c = s.ctl;
  if (c.inputUnit == kKeyboard && s.screen.currentRow >= 1 && s.screen.currentRow <= s.screen.last) {
    s.screen.setCommandWindow();
    s.screen.con.setPosition(s.screen.currentRow, 1);
    s.screen.con.write(std::string(80, ' '));
    s.screen.showRow(s.screen.currentRow);
  }
  c.lineLen = std::min(c.lineLen + 1, 80);
  // Unary minus becomes the negation operator where an operand must follow:
  // at the start of the line, after the "=" and after every "{".
  auto negateFirstAfter = [&](int from) {
    for (int p = from; p <= c.lineLen; ++p) {
      if (c.cmdLine(p) == ' ') continue;
      if (c.cmdLine(p) == '-') c.cmdLine(p) = '~';
      return;
    }
  };
  const std::string_view text = c.cmdLine.cols(1, c.lineLen);
  const size_t eq = text.find('=');
  if (eq != std::string_view::npos) negateFirstAfter(static_cast<int>(eq) + 2);
  negateFirstAfter(1);
  for (int p = 1; p <= c.lineLen; ++p)
    if (c.cmdLine(p) == '{') negateFirstAfter(p + 1);
  if (c.feInitialised) {
    c.feInitialised = false;
    kUpperLayers.syncFeModel(s);
  }
  // The target name is always followed by a blank.
  if (eq == std::string_view::npos) return;
  const int e = static_cast<int>(eq) + 1;
  int f = 0;
  for (int p = 1; p <= c.lineLen && f == 0; ++p)
    if (kNineOperators.find(c.cmdLine(p)) != std::string_view::npos) f = p;
  const bool operatorBefore = f != 0 && f < e;
  if (!operatorBefore && e > 2 && c.cmdLine(e - 1) != ' ') {
    for (int p = 2; p <= e - 1; ++p) c.cmdLine(p - 1) = c.cmdLine(p);
    c.cmdLine(e - 1) = ' ';
  }
}

int evaluateStatement(Session& s) { return Statement(s).run(); }

int negateMatrix(Session& s) {
  Library& lib = s.lib;
  auto negateInto = [&](int from, int to) {
    lib.newRows = lib.slot[from].rows;
    lib.newCols = lib.slot[from].cols;
    const int n = lib.slot[from].rows * lib.slot[from].cols;
    const uint8_t attribute = lib.slot[from].mat > 0 ? lib.dir[lib.slot[from].mat].attr : 0;
    if (createMatrix(s, 2, to) != 0) return 1;
    for (int k = 0; k < n; ++k) lib.work[to][k] = -lib.work[from][k];
    if (storeOperand(s, to) != 0) return 1;
    MatEntry& e = lib.dir[lib.slot[to].mat];
    e.lineStamp = static_cast<uint16_t>(s.ctl.fileLines);
    e.attr = attribute;
    return 0;
  };
  if (lib.found[1] != 0 && lib.found[2] == 0) return negateInto(1, 2);
  if (lib.found[1] == 0) return negateInto(2, 1);
  return 0;
}

}  // namespace velor
