/*
 * Carries the whole finite-element model between the session and a two-record binary file. Writing
 * gathers the counts, the word and the block into a ModelImage, turns it into bytes with encode()
 * and hands them to an atomic write. Reading goes the other way: decode() checks the framing and
 * lengths and then calls validate(), and only an image that passes reaches installModel(), which
 * replaces the session's model or puts the former state back. The ModelImage is the one thing
 * passed between the two halves, so a bad file is refused before any session state is touched.
 */
#include "fem/fe_model_file.h"

#include <algorithm>
#include <cstring>

#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "fem/fe_store.h"
#include "matrix/file_ops.h"
#include "matrix/matrix_file_format.h"

namespace velor::femfile {

namespace {

// Returns false so that a check can report and leave in one statement; with a null `why` the text
// is dropped.
bool fail(std::string* why, std::string text) {
  if (why) *why = std::move(text);
  return false;
}

std::string num(int v) { return std::to_string(v); }

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Slot and directory must name each other: a directory entry still saying 3 is not enough once the
// slot holds another matrix. The test m > 0 comes first because m indexes the directory.
bool heldInSlot3(const Library& lib, int m) { return m > 0 && lib.dir[m].slot == 3 && lib.slot[3].mat == m; }

}  // namespace

// Count k goes little-endian to bytes 2k and 2k+1, so count 19 fills bytes 38 and 39 of the 40.
// The block is copied unconverted because its tables are kept little-endian in memory too. The
// image's block must hold at least kBlockBytes bytes.
std::string encode(const ModelImage& image) {
  std::string counts(kCountsBytes, '\0');
  for (int k = 0; k < 20; ++k) blk::store<int16_t>(reinterpret_cast<unsigned char*>(&counts[2 * k]), image.counts[k]);
  std::string rec2(kRecord2Bytes, '\0');
  blk::store<int16_t>(reinterpret_cast<unsigned char*>(&rec2[0]), image.word);
  std::memcpy(&rec2[kWordBytes], image.block.data(), blk::kBlockBytes);
  std::string out;
  mfile::appendRecord(out, counts);
  mfile::appendRecord(out, rec2);
  return out;
}

bool decode(std::string_view file, ModelImage& image, std::string* why) {
  std::vector<std::string_view> rec;
  if (!mfile::splitRecords(file, 2, rec, why)) return false;
  // Exact lengths are required before anything is loaded, since the reads below use fixed offsets
  // and do no bounds check of their own.
  if (rec[0].size() != static_cast<size_t>(kCountsBytes))
    return fail(why, "record 1 holds " + num(static_cast<int>(rec[0].size())) + " bytes, not 40");
  if (rec[1].size() != static_cast<size_t>(kRecord2Bytes))
    return fail(why, "record 2 holds " + num(static_cast<int>(rec[1].size())) + " bytes, not 25090");
  // Filled and validated as a local, then moved out, so that a refused file leaves the caller's
  // image as it was.
  ModelImage m;
  auto bytes = [](std::string_view v, size_t at) { return reinterpret_cast<const unsigned char*>(v.data() + at); };
  for (int k = 0; k < 20; ++k) m.counts[k] = blk::load<int16_t>(bytes(rec[0], 2 * k));
  m.word = blk::load<int16_t>(bytes(rec[1], 0));
  std::memcpy(m.block.data(), rec[1].data() + kWordBytes, blk::kBlockBytes);
  if (!validate(m, why)) return false;
  image = std::move(m);
  return true;
}

// The count limits come first because the later loops use the counts as their bounds. An index
// beyond a table would read as 0 through a null reference instead of failing, and so could hide a
// bad count. The first problem found ends the check.
bool validate(const ModelImage& image, std::string* why) {
  const auto& c = image.counts;
  struct Limit {
    int index;
    const char* what;
    int max;
  };
  static constexpr Limit kLimits[] = {
      {cnt::kElem, "elements", blk::kMaxEntries},
      {cnt::kNode, "nodepoints", blk::kMaxEntries},
      {cnt::kMat, "materials", blk::kMaxEntries},
      {cnt::kGeo, "geometric properties", blk::kMaxEntries},
      {cnt::kBc, "prescribed-displacement entries", blk::kMaxEntries},
      {cnt::kLoad, "load entries", blk::kMaxEntries},
      {cnt::kNodalSys, "nodal-system entries", blk::kMaxEntries},
      {cnt::kTie, "ties", blk::kMaxTies},
      {cnt::kSpring, "spring entries", blk::kMaxSprings},
      {cnt::kMass, "mass entries", blk::kMaxEntries},
      {cnt::kSpare10, "entries of count 11", blk::kMaxEntries},
      {cnt::kElemLoad, "element-load entries", blk::kMaxElemLoads},
      {cnt::kSet, "constraint sets", blk::kMaxSets},
      {cnt::kUser, "user-defined connections", blk::kMaxUserRecords},
      {cnt::kSetNode, "constraint-list nodes", blk::kMaxSetNodes},
      {cnt::kMfem, "equations", kMaxFileEquations},
      {cnt::kPlotGroups, "plot groups", kMaxPlotGroups},
  };
  // Counts are signed 16-bit values, so a negative one is refused here as well. Sets stop at 31,
  // one below the table's 32 entries, because the start of set + 1 is read below to find where a
  // set ends.
  for (const Limit& l : kLimits)
    if (!inRange(c[l.index], 0, l.max))
      return fail(why, num(c[l.index]) + " " + l.what + " (at most " + num(l.max) + ")");
  // Free equations are a part of all equations; this keeps the difference that installModel()
  // stores in mnfem from going negative.
  if (!inRange(c[cnt::kNfem], 0, c[cnt::kMfem]))
    return fail(why, num(c[cnt::kNfem]) + " free equations of " + num(c[cnt::kMfem]));
  if (!inRange(c[cnt::kSpace], 1, 4)) return fail(why, "computational space " + num(c[cnt::kSpace]));

  // FeModel needs a writable pointer and the image is const, so the checks read a copy.
  std::vector<unsigned char> copy(image.block);
  FeModel m(copy.data());
  const int nodes = c[cnt::kNode], elems = c[cnt::kElem], mats = c[cnt::kMat], geos = c[cnt::kGeo];

  // User numbers: in range and distinct, so that the lookup maps rebuilt
  // from them name every entry once.  User-matrix elements share the
  // element numbers.
  struct NumberTable {
    const char* what;
    int count;
    blk::Ref<int16_t> (FeModel::*number)(int);
    int group;  // tables of one group share their numbers
  };
  // Elements and user-defined connections are both in group 0: an element 7 and a connection 7 in
  // one file are refused, while a nodepoint 7 beside them is fine.
  const NumberTable tables[] = {
      {"element", elems, &FeModel::elemNumber, 0},
      {"user-defined connection", c[cnt::kUser], &FeModel::userNumber, 0},
      {"nodepoint", nodes, &FeModel::nodeNumber, 1},
      {"material", mats, &FeModel::matNumber, 2},
      {"geometric property", geos, &FeModel::geoNumber, 3},
  };
  for (int group = 0; group < 4; ++group) {
    // One more than the highest number, so that numbers 1 to 1000 index it directly. It starts
    // empty for each group but is shared by the tables within one.
    std::vector<bool> seen(blk::kMaxUserNumber + 1, false);
    for (const NumberTable& t : tables) {
      if (t.group != group) continue;
      for (int i = 1; i <= t.count; ++i) {
        const int n = (m.*t.number)(i);
        // Must precede the lookup in `seen`, which does not check its index.
        if (!inRange(n, 1, blk::kMaxUserNumber))
          return fail(why, std::string(t.what) + " " + num(i) + " has the number " + num(n));
        if (seen[n]) return fail(why, std::string(t.what) + " number " + num(n) + " is used twice");
        seen[n] = true;
      }
    }
  }

  auto nodeOk = [&](int n) { return inRange(n, 1, nodes); };
  for (int e = 1; e <= elems; ++e) {
    const int t = m.elemType(e);
    if (t == 0) continue;  // an element whose command stopped before it was complete
    const std::string which = "element " + num(e);
    if (!inRange(t, 1, 6)) return fail(why, which + " has the type " + num(t));
    if (!inRange(m.elemMat(e), 1, mats)) return fail(why, which + " refers to material " + num(m.elemMat(e)));
    if (!inRange(m.elemGeo(e), 1, geos)) return fail(why, which + " refers to property " + num(m.elemGeo(e)));
    // Only the first node position is mandatory; positions 2 to 6 may be 0, meaning no node there.
    for (int p = 1; p <= 6; ++p)
      if (!inRange(m.elemNode(p, e), p == 1 ? 1 : 0, nodes))
        return fail(why, which + " refers to nodepoint " + num(m.elemNode(p, e)));
  }
  for (int k = 1; k <= c[cnt::kBc]; ++k) {
    if (!nodeOk(m.bcNode(k))) return fail(why, "prescribed displacement " + num(k) + " without its nodepoint");
    // Compares with the earlier entries only, which finds every pair once; with at most 64 entries
    // the quadratic search stays small.
    for (int j = 1; j < k; ++j)
      if (m.bcNode(j) == m.bcNode(k)) return fail(why, "two prescribed-displacement entries for one nodepoint");
  }
  for (int k = 1; k <= c[cnt::kLoad]; ++k) {
    if (!nodeOk(m.loadNode(k))) return fail(why, "load " + num(k) + " without its nodepoint");
    for (int j = 1; j < k; ++j)
      if (m.loadNode(j) == m.loadNode(k)) return fail(why, "two load entries for one nodepoint");
  }
  for (int k = 1; k <= c[cnt::kMass]; ++k)
    if (!nodeOk(m.massNode(k))) return fail(why, "mass " + num(k) + " without its nodepoint");
  for (int k = 1; k <= c[cnt::kSpring]; ++k)
    if (!nodeOk(m.springNode(1, k)) || !inRange(m.springNode(2, k), 0, nodes))
      return fail(why, "spring " + num(k) + " refers to a nodepoint beyond the table");
  for (int k = 1; k <= c[cnt::kNodalSys]; ++k) {
    // Held as int, so negating the lowest stored value, -128, gives 128, which the range check
    // then refuses.
    const int n = m.nodalSysNode(k);
    if (!nodeOk(n < 0 ? -n : n)) return fail(why, "nodal system " + num(k) + " without its nodepoint");
  }
  for (int k = 1; k <= c[cnt::kTie]; ++k)
    if (!nodeOk(m.tie(1, k)) || !nodeOk(m.tie(2, k))) return fail(why, "tie " + num(k) + " without its nodepoints");
  for (int k = 1; k <= c[cnt::kElemLoad]; ++k)
    if (!inRange(m.elemLoadElem(k), 1, elems)) return fail(why, "element load " + num(k) + " without its element");
  // The sets must cover the node list without gaps or overlaps, each with at least one node. With
  // two sets, starts 1, 4, 6 and 5 list nodes, set 1 takes 1 to 3 and set 2 takes 4 to 5; listEnd
  // goes 0, 3, 5 and matches the count.
  int listEnd = 0;
  for (int set = 1; set <= c[cnt::kSet]; ++set) {
    const int start = m.setStart(set), next = m.setStart(set + 1);
    if (start != listEnd + 1 || next <= start || next - 1 > c[cnt::kSetNode])
      return fail(why, "constraint set " + num(set) + " does not continue the node list");
    for (int j = start; j < next; ++j)
      if (!nodeOk(m.setNode(j))) return fail(why, "constraint set " + num(set) + " refers to a nodepoint beyond the table");
    listEnd = next - 1;
  }
  // Catches list nodes after the last set; with no sets at all, the node count must be 0.
  if (listEnd != c[cnt::kSetNode]) return fail(why, "the constraint node list count disagrees with the sets");
  for (int k = 1; k <= c[cnt::kUser]; ++k)
    for (int j = 1; j <= 10; ++j)
      if (!inRange(m.userNode(j, k), 0, nodes))
        return fail(why, "user-defined connection " + num(k) + " refers to a nodepoint beyond the table");
  return true;
}

// Builds the result in a local, so the caller's image changes only on return 0.
int currentModel(Session& s, ModelImage& image) {
  Library& lib = s.lib;
  const int m = locateFeModel(s);
  if (m == 0) return 1;
  ModelImage out;
  out.counts = s.fe.counts;
  out.word = s.fe.fileWord;
  if (heldInSlot3(lib, m)) {
    std::memcpy(out.block.data(), lib.work[3].data(), blk::kBlockBytes);
  } else {
    // The library reads in floats, but the values are only copied byte for byte, so integer tables
    // within the block come through unaltered.
    std::vector<float> records(static_cast<size_t>(blk::kBlockRecords) * kRecordValues);
    if (!lib.file.readRecords(lib.dir[m].firstRec, blk::kBlockRecords, records.data())) return 2;
    std::memcpy(out.block.data(), records.data(), blk::kBlockBytes);
  }
  image = std::move(out);
  return 0;
}

// Saves what it is about to overwrite, puts the image in place and lets adoptFeModelBlock() take
// it over; if that fails, everything after the call is the way back. State newly changed here
// needs a saved copy above and a line in the restore part.
int installModel(Session& s, const ModelImage& image) {
  Library& lib = s.lib;
  FeState& fe = s.fe;
  // What a refusal puts back.
  const auto oldCounts = fe.counts;
  const int16_t oldWord = fe.fileWord;
  const int oldMnfem = fe.mnfem;
  const bool oldNumbered = fe.dofsNumbered, oldVectors = fe.vectorsSet, oldNonZero = fe.nonZeroPrescribed;
  const std::vector<uint8_t> oldNumbering = fe.numbering;
  const bool oldInitialised = s.ctl.feInitialised;
  const Slot oldSlot3 = lib.slot[3];
  std::vector<unsigned char> oldBytes(blk::kBlockBytes);
  std::memcpy(oldBytes.data(), lib.work[3].data(), blk::kBlockBytes);

  // Fetched before the counts are replaced, because the image brings the matrix number of the run
  // that wrote the file. For the same reason the number is set again after the counts are
  // assigned.
  const int16_t number = static_cast<int16_t>(locateFeModel(s));
  releaseSlot(lib, 3);
  std::memcpy(lib.work[3].data(), image.block.data(), blk::kBlockBytes);
  fe.counts = image.counts;
  fe.modelMatrix() = number;
  fe.fileWord = image.word;
  // Derived from the counts just installed, so it has to follow their assignment: 120 equations
  // with 100 free give 20.
  fe.mnfem = fe.mfem() - fe.nfem();
  // The equations and vectors of the session do not describe the model read.
  fe.modelReplaced();

  if (adoptFeModelBlock(s) == 0) return 0;
  fe.numbering = oldNumbering;
  fe.counts = oldCounts;
  fe.fileWord = oldWord;
  fe.mnfem = oldMnfem;
  fe.dofsNumbered = oldNumbered;
  fe.vectorsSet = oldVectors;
  fe.nonZeroPrescribed = oldNonZero;
  // When no model was located at the start, the number ends as 0, even if the saved counts held
  // another.
  if (number == 0) fe.modelMatrix() = 0;
  std::memcpy(lib.work[3].data(), oldBytes.data(), blk::kBlockBytes);
  // Slot and directory entry are restored together, the pairing heldInSlot3() tests for, and only
  // if the matrix number still lies within the directory.
  if (oldSlot3.mat > 0 && oldSlot3.mat <= lib.matCount) {
    lib.slot[3] = oldSlot3;
    lib.dir[oldSlot3.mat].slot = 3;
  }
  s.ctl.feInitialised = oldInitialised;
  return 1;
}

}  // namespace velor::femfile

namespace velor {

namespace {
// A model file: its two markers, the counts and the second record.
constexpr size_t kModelFileBytes =
    2 * 2 * mfile::kMarkerBytes + femfile::kCountsBytes + femfile::kRecord2Bytes;
}  // namespace

// readfem and writefem: the whole finite-element model from or to one file
// on unit 3.
int cmdReadWriteFem(Session& s) {
  // Constructed ahead of the checks so that it lives through every return below, refusals
  // included.
  fileops::Unit3Closer closer{s};
  if (s.ctl.nFiles != 1) return raiseError(s, err::kModelFileNameCount);
  if (fileops::firstCutFileArgument(s) != 0) return raiseError(s, err::kFileNameTooLong);
  const std::string path = fileops::fileArgument(s, 1);
  std::string why;
  // Variant 6 is writefem; any other variant takes the reading path below.
  if (s.ctl.cmdVariant == 6) {
    femfile::ModelImage image;
    const int rc = femfile::currentModel(s, image);
    if (rc == 1) return raiseError(s, err::kNoModelToWrite);
    if (rc == 2) return raiseError(s, err::kFeModelStore);
    switch (fileops::writeAtomically(path, femfile::encode(image), true, s.files.unit3, &why)) {
      case fileops::WriteResult::Ok:
        return 0;
      case fileops::WriteResult::Exists:
        return raiseError(s, err::kModelFileExists);
      case fileops::WriteResult::Failed:
        fileops::explain(s, "writefem", path + ": " + why);
        return raiseError(s, err::kModelFileWrite);
    }
    // The cases above all return; this covers a result outside them, so that the writing branch
    // cannot run on into the reading one.
    return raiseError(s, err::kModelFileWrite);
  }
  if (!fileExists(path)) return raiseError(s, err::kModelFileMissing);
  std::string bytes;
  // The exact size of a model file is passed as the limit, so a larger file is refused before
  // decoding; a shorter one is left to decode().
  switch (fileops::readWhole(path, kModelFileBytes, bytes, s.files.unit3, &why)) {
    case fileops::ReadResult::Ok:
      break;
    case fileops::ReadResult::Missing:
      return raiseError(s, err::kModelFileMissing);
    case fileops::ReadResult::TooLarge:
      // Supplies its own reason, then shares the report of a failed read.
      why = "the file is larger than a model file";
      [[fallthrough]];
    case fileops::ReadResult::Failed:
      fileops::explain(s, "readfem", path + ": " + why);
      return raiseError(s, err::kModelFileBad);
  }
  femfile::ModelImage image;
  if (!femfile::decode(bytes, image, &why)) {
    fileops::explain(s, "readfem", path + ": " + why);
    return raiseError(s, err::kModelFileBad);
  }
  // A refusal has already raised its error inside installModel(), so its result is passed on
  // unchanged.
  return femfile::installModel(s, image);
}

}  // namespace velor
