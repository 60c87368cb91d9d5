#include "fem/fe_store.h"

#include <algorithm>

#include "core/command_table.h"
#include "core/session.h"
#include "fem/fe_model.h"

namespace velor {

namespace {

bool isModelMatrix(const MatEntry& e) {
  return e.name[0] == kMarker && e.rows == blk::kModelRows && e.cols == blk::kModelCols &&
         e.recCount >= blk::kBlockRecords;
}

bool heldInSlot3(const Library& lib, int m) {
  return m > 0 && lib.dir[m].slot == 3 && lib.slot[3].mat == m;
}

void markHeld(Library& lib, int m) {
  lib.dir[m].slot = 3;
  lib.slot[3] = Slot{blk::kModelRows, blk::kModelCols, static_cast<int16_t>(m),
                     static_cast<int16_t>(blk::kBlockValues)};
}

// Creates the FE model matrix in slot 3.  keepBlock: the work array already
// holds the model (readfem), so its values are written instead of zeros.
int createFeModel(Session& s, bool keepBlock) {
  Library& lib = s.lib;
  FeState& fe = s.fe;
  if (keepBlock) std::copy_n(lib.work[3].begin(), blk::kBlockValues, lib.transfer.begin());
  // The creation uses operand 3's name and found code; the command's own
  // operands keep theirs.
  const MatName savedName = lib.argName[3];
  const int8_t savedFound = lib.found[3];
  lib.newRows = blk::kModelRows;
  lib.newCols = blk::kModelCols;
  releaseSlot(lib, 3);
  std::string name(1, kMarker);
  name += "FEM";
  lib.argName[3].assign(name);
  int rc = createMatrix(s, 3, 3);
  int m = rc == 0 ? findMatrixNamed(lib, name) : 0;
  lib.argName[3] = savedName;
  lib.found[3] = savedFound;
  if (m == 0) {
    s.ctl.feInitialised = false;
    return 1;
  }
  // The model is the session's, not the creating command's: the error
  // menu's roll-back never removes it.
  lib.dir[m].lineStamp = 0;
  lib.dir[m].createdBy = 0;
  fe.modelMatrix() = static_cast<int16_t>(m);
  markHeld(lib, m);
  if (keepBlock) {
    std::copy_n(lib.transfer.begin(), blk::kBlockValues, lib.work[3].begin());
    if (!lib.file.writeRecords(lib.dir[m].firstRec, blk::kBlockRecords, lib.work[3].data()))
      return raiseError(s, err::kFeModelStore);
  } else {
    // A new, empty model: the counts describe it (an earlier model whose
    // matrix was removed is gone with it).
    const int16_t spaceCode = fe.ndspace();
    const int16_t number = fe.modelMatrix();
    fe.counts.fill(0);
    fe.ndspace() = spaceCode;
    fe.modelMatrix() = number;
    fe.mnfem = 0;
    fe.modelReplaced();
  }
  rebuildLookupMaps(s);
  s.ctl.feInitialised = true;
  return 0;
}

}  // namespace

int locateFeModel(Session& s) {
  Library& lib = s.lib;
  int m = s.fe.modelMatrix();
  if (m > 0 && m <= lib.matCount && isModelMatrix(lib.dir[m])) return m;
  for (int i = 1; i <= lib.matCount; ++i)
    if (isModelMatrix(lib.dir[i])) {
      s.fe.modelMatrix() = static_cast<int16_t>(i);
      return i;
    }
  return 0;
}

int openFeModel(Session& s) {
  Library& lib = s.lib;
  int m = locateFeModel(s);
  if (m == 0) return createFeModel(s, false);
  s.ctl.feInitialised = true;
  if (heldInSlot3(lib, m)) return 0;
  // Another slot may still name the model matrix; only slot 3 holds it.
  for (int k = 1; k <= 4; ++k)
    if (lib.slot[k].mat == m) releaseSlot(lib, k);
  releaseSlot(lib, 3);
  if (!lib.file.readRecords(lib.dir[m].firstRec, blk::kBlockRecords, lib.work[3].data())) {
    s.ctl.feInitialised = false;
    return raiseError(s, err::kFeModelStore);
  }
  markHeld(lib, m);
  rebuildLookupMaps(s);
  return 0;
}

int saveFeModel(Session& s) {
  Library& lib = s.lib;
  int m = locateFeModel(s);
  int rc = 0;
  // Only the block itself is written: when slot 3 no longer holds it the
  // library copy is already the latest one.
  if (heldInSlot3(lib, m) &&
      !lib.file.writeRecords(lib.dir[m].firstRec, blk::kBlockRecords, lib.work[3].data()))
    rc = raiseError(s, err::kFeModelStore);
  releaseSlot(lib, 3);
  releaseSlot(lib, 4);
  return rc;
}

void feModelSync(Session& s) {
  // Setting aside a model that was never made does nothing.
  if (s.fe.modelMatrix() == 0 && !s.ctl.feInitialised && locateFeModel(s) == 0) return;
  if (s.ctl.feInitialised)
    openFeModel(s);
  else
    saveFeModel(s);
}

int requireFeModel(Session& s) {
  int m = locateFeModel(s);
  if (s.ctl.feInitialised && heldInSlot3(s.lib, m)) return 0;
  s.ctl.feInitialised = true;
  if (openFeModel(s) != 0) {
    if (!errorQueued(s)) raiseError(s, err::kFeModelStore);
    return 1;
  }
  return 0;
}

int adoptFeModelBlock(Session& s) {
  Library& lib = s.lib;
  int m = locateFeModel(s);
  int rc = 0;
  if (m == 0) {
    rc = createFeModel(s, true);
  } else if (!lib.file.writeRecords(lib.dir[m].firstRec, blk::kBlockRecords, lib.work[3].data())) {
    rc = raiseError(s, err::kFeModelStore);
  }
  releaseSlot(lib, 3);
  releaseSlot(lib, 4);
  s.ctl.feInitialised = false;
  return rc;
}

}  // namespace velor
