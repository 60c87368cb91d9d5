#include "matrix/library.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/errors.h"
#include "core/session.h"
#include "core/warnings.h"

namespace velor {

namespace {


static_assert(kRecordValues * sizeof(float) == kRecordBytes, "a record is 128 floats");
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559, "values are IEEE single");
static_assert(kWorkValues == 10112, "a work array holds one full matrix");

constexpr bool kNativeLittle = std::endian::native == std::endian::little;

uint32_t swapBytes(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

[[maybe_unused]] void swapFloats(float* v, size_t n) {
  for (size_t k = 0; k < n; ++k) {
    uint32_t u;
    std::memcpy(&u, &v[k], 4);
    u = swapBytes(u);
    std::memcpy(&v[k], &u, 4);
  }
}

// Records needed for n values.
int recordsFor(int n) { return (n + kRecordValues - 1) / kRecordValues; }

// A request of records first .. first+n-1 lies within the file's capacity.
bool recordsInRange(int first, int n) {
  return first >= 1 && n >= 0 && first - 1 + n <= kLibraryRecords;
}

off_t recordOffset(int first) { return static_cast<off_t>(first - 1) * kRecordBytes; }

bool sameName(const MatEntry& e, const MatName& name) {
  const int len = name.len();
  return e.nameLen == len && std::equal(name.c.begin(), name.c.begin() + len, e.name.c.begin());
}

// First entry in lo..hi whose name is `name`; 0 when none.
int lookUp(const Library& lib, const MatName& name, int lo, int hi) {
  for (int i = std::max(lo, 1); i <= std::min(hi, lib.matCount); ++i)
    if (sameName(lib.dir[i], name)) return i;
  return 0;
}

void clearEntry(MatEntry& e) { e = MatEntry{}; }

}  // namespace

// --- Storage -------------------------------------------------------------------

// --- The library file --------------------------------------------------------

LibraryFile::~LibraryFile() { close(); }

bool LibraryFile::open(const std::string& path) {
  close();
  path_ = path;
  failure_ = 0;
  if (!fileNameAllowed(path)) return false;
  // Never truncated: the file is reused from record 1 on, whatever it held.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) return false;
  struct stat st {};
  size_ = ::fstat(fd_, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
  return true;
}

void LibraryFile::close() {
  if (fd_ >= 0) {
    flush();
    ::close(fd_);
  }
  fd_ = -1;
  image_.clear();
  state_.clear();
  dirtyLo_ = 1;
  dirtyHi_ = 0;
  size_ = 0;
}

void LibraryFile::reserve(int last) {
  if (last <= static_cast<int>(state_.size())) return;
  // Grown in steps, so that a run creating matrix after matrix does not
  // move the image at every new record.
  const int records = std::min(kLibraryRecords, std::max(last, 2 * static_cast<int>(state_.size())));
  image_.resize(static_cast<size_t>(records) * kRecordValues, 0.0f);
  state_.resize(static_cast<size_t>(records), kUnread);
}

bool LibraryFile::load(int first, int n) {
  const int end = first + n;  // one past the last record
  int r = first;
  while (r < end) {
    if (state_[r - 1] != kUnread) {
      ++r;
      continue;
    }
    int q = r;
    while (q < end && state_[q - 1] == kUnread) ++q;
    // Records r..q-1 were never read nor written in this run: what the file
    // holds there (zeros past its end).
    char* dest = reinterpret_cast<char*>(&image_[static_cast<size_t>(r - 1) * kRecordValues]);
    const size_t bytes = static_cast<size_t>(q - r) * kRecordBytes;
    size_t got = 0;
    while (got < bytes) {
      const ssize_t k = ::pread(fd_, dest + got, bytes - got, recordOffset(r) + static_cast<off_t>(got));
      if (k < 0 && errno == EINTR) continue;
      if (k < 0) return false;
      if (k == 0) break;
      got += static_cast<size_t>(k);
    }
    std::memset(dest + got, 0, bytes - got);
    if constexpr (!kNativeLittle)
      swapFloats(reinterpret_cast<float*>(dest), static_cast<size_t>(q - r) * kRecordValues);
    std::fill(state_.begin() + (r - 1), state_.begin() + (q - 1), kClean);
    r = q;
  }
  return true;
}

void LibraryFile::markDirty(int first, int n) {
  std::fill_n(state_.begin() + (first - 1), n, kDirty);
  dirtyLo_ = std::min(dirtyLo_ <= dirtyHi_ ? dirtyLo_ : first, first);
  dirtyHi_ = std::max(dirtyHi_, first + n - 1);
}

bool LibraryFile::readRecords(int first, int n, float* dest) {
  if (fd_ < 0 || !recordsInRange(first, n)) return false;
  if (n == 0) return true;
  reserve(first - 1 + n);
  if (!load(first, n)) return false;
  std::copy_n(&image_[static_cast<size_t>(first - 1) * kRecordValues], static_cast<size_t>(n) * kRecordValues,
              dest);
  return true;
}

bool LibraryFile::writeRecords(int first, int n, const float* src) {
  if (fd_ < 0 || !recordsInRange(first, n)) return false;
  if (n == 0) return true;
  reserve(first - 1 + n);
  std::copy_n(src, static_cast<size_t>(n) * kRecordValues, &image_[static_cast<size_t>(first - 1) * kRecordValues]);
  markDirty(first, n);
  size_ = std::max<int64_t>(size_, static_cast<int64_t>(first - 1 + n) * kRecordBytes);
  return true;
}

bool LibraryFile::writeValues(int first, int values, const float* src) {
  if (values <= 0) return fd_ >= 0;
  const int n = recordsFor(values);
  if (fd_ < 0 || !recordsInRange(first, n)) return false;
  reserve(first - 1 + n);
  // Only the values themselves: the rest of the last record may hold data
  // the matrix keeps beyond its rows x columns (a factorisation's pivots),
  // so that record must be in the image as the file has it.
  if (values % kRecordValues != 0 && !load(first + n - 1, 1)) return false;
  std::copy_n(src, static_cast<size_t>(values), &image_[static_cast<size_t>(first - 1) * kRecordValues]);
  markDirty(first, n);
  size_ = std::max<int64_t>(size_, static_cast<int64_t>(first - 1) * kRecordBytes +
                                       static_cast<int64_t>(values) * static_cast<int64_t>(sizeof(float)));
  return true;
}

int LibraryFile::flush() {
  if (fd_ < 0 || !dirty()) return failure_ = 0;
  int failed = 0;
  int r = dirtyLo_;
  const int last = dirtyHi_;
  int keepLo = last + 1, keepHi = 0;  // the runs that could not be written
  while (r <= last) {
    if (state_[r - 1] != kDirty) {
      ++r;
      continue;
    }
    int q = r;
    while (q <= last && state_[q - 1] == kDirty) ++q;
    // Records r..q-1 in one transfer, never past the size the file would
    // have: a last record written by values only ends at its last value.
    const off_t from = recordOffset(r);
    const int64_t to = std::min<int64_t>(static_cast<int64_t>(q - 1) * kRecordBytes, size_);
    const char* data = reinterpret_cast<const char*>(&image_[static_cast<size_t>(r - 1) * kRecordValues]);
    std::vector<float> swapped;
    if constexpr (!kNativeLittle) {
      swapped.assign(&image_[static_cast<size_t>(r - 1) * kRecordValues],
                     &image_[static_cast<size_t>(q - 1) * kRecordValues]);
      swapFloats(swapped.data(), swapped.size());
      data = reinterpret_cast<const char*>(swapped.data());
    }
    const size_t bytes = to > from ? static_cast<size_t>(to - from) : 0;
    size_t put = 0;
    int err = 0;
    while (put < bytes) {
      const ssize_t k = ::pwrite(fd_, data + put, bytes - put, from + static_cast<off_t>(put));
      if (k < 0 && errno == EINTR) continue;
      if (k <= 0) {
        err = k < 0 && errno ? errno : EIO;
        break;
      }
      put += static_cast<size_t>(k);
    }
    if (err) {
      if (!failed) failed = err;
      keepLo = std::min(keepLo, r);
      keepHi = std::max(keepHi, q - 1);
    } else {
      std::fill(state_.begin() + (r - 1), state_.begin() + (q - 1), kClean);
    }
    r = q;
  }
  dirtyLo_ = keepLo <= keepHi ? keepLo : 1;
  dirtyHi_ = keepHi;
  return failure_ = failed;
}

bool writeBackLibrary(Session& s) {
  LibraryFile& f = s.lib.file;
  if (!f.dirty()) return true;
  const bool failingBefore = f.lastFailure() != 0;
  const int failure = f.flush();
  if (failure == 0) return true;
  // Said once while the file keeps refusing; the records are kept and tried
  // again at every later write-back.
  if (!failingBefore)
    reportWarning(s, "cannot write the matrix library file " + f.path() + ": " + std::strerror(failure));
  return false;
}

// --- Lookup ------------------------------------------------------------------

int findMatrix(Session& s, Lookup how, int from, int to) {
  Library& lib = s.lib;
  switch (how) {
    case Lookup::Columns: {
      // A user name has at most 10 characters.
      std::string_view text = s.ctl.cmdLine.cols(from, to);
      lib.nameBuffer.assign(text.substr(0, std::min<size_t>(text.size(), 10)));
      break;
    }
    case Lookup::Buffer:
      break;
    case Lookup::Companion: {
      std::string name = lib.nameBuffer.str();
      name += kMarker;
      lib.nameBuffer.assign(name);
      break;
    }
  }
  return lookUp(lib, lib.nameBuffer, 1, lib.matCount);
}

int findMatrixNamed(const Library& lib, std::string_view name) {
  name = trimRight(name);
  if (name.size() > MatName{}.c.size()) return 0;
  return lookUp(lib, MatName(name), 1, lib.matCount);
}

// --- Operand slots -----------------------------------------------------------

void releaseSlot(Library& lib, int k) {
  if (k < 1 || k > 4) return;
  for (int i = 1; i <= lib.matCount; ++i)
    if (lib.dir[i].slot == k) lib.dir[i].slot = 0;
  lib.slot[k] = Slot{};
}

int fetchOperand(Session& s, int k, int& i) {
  Library& lib = s.lib;
  if (k < 1 || k > 4) {
    i = 0;
    return 0;
  }
  const int j = i > 0 ? lookUp(lib, lib.argName[k], i, i) : lookUp(lib, lib.argName[k], 1, lib.matCount);
  if (j == 0) {
    releaseSlot(lib, k);
    i = 0;
    return 0;
  }
  i = j;
  MatEntry& e = lib.dir[j];
  int held = 0;
  for (int t = 1; t <= 4 && held == 0; ++t)
    if (lib.slot[t].mat == j) held = t;

  if (held == k) {
    e.slot = static_cast<uint8_t>(k);
    return 1;
  }
  // Whatever slot k held before is no longer there.
  releaseSlot(lib, k);
  const int wholeRecords = e.recCount * kRecordValues;
  if (held != 0) {
    // Moved in memory.  All its records' worth is copied, so that data kept
    // beyond rows x columns (pivot lists) travels with the matrix.
    lib.slot[k] = lib.slot[held];
    const int n = std::min(std::max<int>(wholeRecords, lib.slot[held].length), kWorkValues);
    std::copy_n(lib.work[held].begin(), n, lib.work[k].begin());
    releaseSlot(lib, held);
    e.slot = static_cast<uint8_t>(k);
    return 1;
  }
  lib.slot[k] = Slot{e.rows, e.cols, static_cast<int16_t>(j), static_cast<int16_t>(e.rows * e.cols)};
  e.slot = static_cast<uint8_t>(k);
  if (!lib.file.readRecords(e.firstRec, e.recCount, lib.work[k].data())) {
    // Never hand a handler stale values as if they were the matrix.
    std::fill_n(lib.work[k].begin(), wholeRecords, 0.0f);
    raiseError(s, err::kLibraryIo);
  }
  return 1;
}

void copyOperandData(const Library& lib, int s, int n, float* dest) {
  if (s < 1 || s > 4 || n <= 0 || dest == nullptr) return;
  std::copy_n(lib.work[s].begin(), std::min(n, kWorkValues), dest);
}

// --- Creation ----------------------------------------------------------------

int createMatrix(Session& s, int mode, int k, std::optional<float> fill) {
  Library& lib = s.lib;
  ControlRecord& c = s.ctl;
  if (k < 1 || k > 4) return raiseError(s, noMatrixInSlot(k));
  releaseSlot(lib, k);

  MatName& name = lib.argName[k];
  bool hadEquals = false;
  for (size_t p = 0; p < name.c.size(); ++p) {
    if (name[p] == '=') hadEquals = true;
    if (hadEquals) name[p] = ' ';
  }
  // Nothing left of the name: no lookup could ever find the matrix.
  if (name.blank()) return raiseError(s, err::kMatrixNameMissing);
  float v = 0.0f;
  if (!hadEquals && fill) v = *fill;

  int e = 0;
  if (mode == 1) {
    lib.newRows = c.argInts[1];
    lib.newCols = c.argInts[2];
  } else {
    e = lookUp(lib, name, 1, lib.matCount);
  }

  if (lib.newRows <= 0 || lib.newCols <= 0) return raiseError(s, err::kBadMatrixSize);
  int n = lib.newRows * lib.newCols;
  if (mode == 4) n += lib.newRows + 1;
  if (lib.newRows > kMaxDim || lib.newCols > kMaxDim || n > kWorkValues)
    return raiseError(s, err::kMatrixTooLarge);
  const int r = recordsFor(n);

  int i = 0;
  if (e != 0) {
    const MatEntry& old = lib.dir[e];
    // Reused only when it also has room for everything this mode stores.
    const bool sameSize = old.rows == lib.newRows && old.cols == lib.newCols && old.recCount >= r;
    if (mode != 6 && sameSize) {
      i = e;
    } else {
      deleteMatrix(s, e);
    }
  }

  const bool fresh = i == 0;
  const int32_t peakBefore = lib.recsPeak;
  if (fresh) {
    i = lib.matCount + 1;
    if (lib.recsInUse + r > lib.recsCapacity) return raiseError(s, err::kLibraryFileFull);
    if (i > kMaxMatrices) return raiseError(s, err::kLibraryFull);
    MatEntry& ne = lib.dir[i];
    ne = MatEntry{};
    ne.name = name;
    ne.nameLen = static_cast<uint8_t>(name.len());
    ne.rows = static_cast<int8_t>(lib.newRows);
    ne.cols = static_cast<int8_t>(lib.newCols);
    ne.recCount = static_cast<uint8_t>(r);
    ne.firstRec = static_cast<uint16_t>(i == 1 ? 1 : lib.dir[i - 1].firstRec + lib.dir[i - 1].recCount);
    ne.lineStamp = static_cast<uint16_t>(c.fileLines);
    ne.attr = 0;
    ne.createdBy = c.commandSerial;
    ne.createdLine = static_cast<uint16_t>(c.fileLines);
    lib.recsInUse += r;
    lib.recsPeak = std::max(lib.recsPeak, lib.recsInUse);
    lib.matCount = i;
  } else {
    // The reused matrix now lives in slot k alone; any other slot's copy of
    // its old values is stale.
    for (int t = 1; t <= 4; ++t)
      if (t != k && lib.slot[t].mat == i) releaseSlot(lib, t);
  }
  MatEntry& m = lib.dir[i];
  m.slot = static_cast<uint8_t>(k);
  lib.found[k] = static_cast<int8_t>(i);
  const int whole = m.recCount * kRecordValues;
  lib.slot[k] = Slot{static_cast<int16_t>(lib.newRows), static_cast<int16_t>(lib.newCols),
                     static_cast<int16_t>(i), static_cast<int16_t>(whole)};

  // Zero, by far the usual fill, as a block clear: a loop of single stores
  // over 40 KB cost as much as a small solve.
  if (std::bit_cast<uint32_t>(v) == 0u)
    std::memset(lib.work[k].data(), 0, sizeof(float) * static_cast<size_t>(whole));
  else
    std::fill_n(lib.work[k].begin(), whole, v);
  // A slot-4 matrix gets its first record only; the handler writes the rest
  // from another slot's array.
  const int written = k == 4 ? 1 : m.recCount;
  if (!lib.file.writeRecords(m.firstRec, written, lib.work[k].data())) {
    if (fresh) {
      // Undo the entry so that the failed creation leaves nothing behind.
      lib.recsInUse -= r;
      lib.recsPeak = peakBefore;
      clearEntry(lib.dir[i]);
      lib.matCount = i - 1;
      lib.slot[k] = Slot{};
      lib.found[k] = 0;
    }
    return raiseError(s, err::kLibraryIo);
  }
  m.writtenAt = ++lib.writeSerial;
  m.prov = Provenance{};
  return 0;
}

int storeOperand(Session& s, int k) {
  Library& lib = s.lib;
  if (k < 1 || k > 4) return raiseError(s, err::kNoMatrixInSlot1);
  for (int i = 1; i <= lib.matCount; ++i)
    if (lib.dir[i].slot == k) lib.dir[i].slot = 0;
  const int j = lib.slot[k].mat;
  if (j <= 0 || j > lib.matCount) return raiseError(s, noMatrixInSlot(k));
  MatEntry& e = lib.dir[j];
  e.slot = static_cast<uint8_t>(k);
  // Never past the matrix's own records: the next matrix starts there.
  const int n = std::min<int>(lib.slot[k].length, e.recCount * kRecordValues);
  if (n <= 0) return 0;
  if (!lib.file.writeValues(e.firstRec, n, lib.work[k].data())) return raiseError(s, err::kLibraryIo);
  e.writtenAt = ++lib.writeSerial;
  e.prov = Provenance{};
  return 0;
}

// --- Deletion ----------------------------------------------------------------

void deleteMatrix(Session& s, int i) {
  Library& lib = s.lib;
  const int N = lib.matCount;
  if (i < 1 || i > N) return;
  const int d = lib.dir[i].recCount;
  lib.recsInUse -= d;

  if (i < N) {
    // Move the later matrices down by d records, as many whole matrices per
    // transfer as the transfer buffer holds; operands keep their values.
    bool ioFailed = false;
    int j = i + 1;
    while (j <= N) {
      const int first = lib.dir[j].firstRec;
      int total = 0;
      int next = j;
      while (next <= N && total + lib.dir[next].recCount <= kMaxMatrixRecords) total += lib.dir[next++].recCount;
      if (next == j) {  // a damaged entry larger than the buffer: move it alone
        total = std::min<int>(lib.dir[j].recCount, kMaxMatrixRecords);
        ++next;
      }
      if (lib.file.readRecords(first, total, lib.transfer.data())) {
        if (!lib.file.writeRecords(first - d, total, lib.transfer.data())) ioFailed = true;
      } else {
        ioFailed = true;
      }
      j = next;
    }
    for (int m = i + 1; m <= N; ++m) {
      lib.dir[m - 1] = lib.dir[m];
      lib.dir[m - 1].firstRec = static_cast<uint16_t>(lib.dir[m - 1].firstRec - d);
    }
    if (ioFailed) raiseError(s, err::kLibraryIo);
  }
  lib.matCount = N - 1;
  clearEntry(lib.dir[N]);

  // Slots and found codes follow the renumbering; the deleted matrix's slot
  // is emptied.
  for (int k = 1; k <= 4; ++k) {
    Slot& sl = lib.slot[k];
    if (sl.mat == i) {
      sl = Slot{};
      lib.found[k] = 0;
    } else if (sl.mat > i) {
      --sl.mat;
    }
    if (lib.found[k] == i) lib.found[k] = 0;
    else if (lib.found[k] > i) --lib.found[k];
  }
}

// --- Consistency ---------------------------------------------------------------

bool libraryConsistent(const Library& lib, std::string* why) {
  auto fail = [&](const std::string& text) {
    if (why) *why = text;
    return false;
  };
  if (lib.matCount < 0 || lib.matCount > kMaxMatrices) return fail("matrix count out of range");
  int32_t sum = 0;
  int expectedFirst = 1;
  for (int i = 1; i <= lib.matCount; ++i) {
    const MatEntry& e = lib.dir[i];
    const std::string at = "matrix " + std::to_string(i) + ": ";
    if (e.nameLen < 1 || e.nameLen != e.name.len()) return fail(at + "name length does not match the name");
    if (e.rows < 1 || e.cols < 1) return fail(at + "rows or columns out of range");
    if (e.recCount < 1 || e.recCount > kMaxMatrixRecords) return fail(at + "record count out of range");
    if (e.rows * e.cols > e.recCount * kRecordValues) return fail(at + "records too few for its values");
    if (e.firstRec != expectedFirst) return fail(at + "records not contiguous");
    if (e.slot > 4) return fail(at + "slot out of range");
    if (e.slot != 0 && lib.slot[e.slot].mat != i) return fail(at + "its slot holds another matrix");
    expectedFirst += e.recCount;
    sum += e.recCount;
  }
  if (sum != lib.recsInUse) return fail("records in use differ from the sum of record counts");
  if (lib.recsInUse > lib.recsCapacity) return fail("records in use exceed the capacity");
  if (lib.recsPeak < lib.recsInUse) return fail("peak below records in use");
  for (int i = lib.matCount + 1; i <= kMaxMatrices; ++i) {
    const MatEntry& e = lib.dir[i];
    if (!e.name.blank() || e.nameLen || e.rows || e.cols || e.firstRec || e.recCount || e.slot)
      return fail("entry " + std::to_string(i) + " past the end is not clear");
  }
  for (int k = 1; k <= 4; ++k) {
    const Slot& sl = lib.slot[k];
    if (sl.mat < 0 || sl.mat > lib.matCount) return fail("slot " + std::to_string(k) + " holds no valid matrix");
    for (int t = k + 1; t <= 4; ++t)
      if (sl.mat != 0 && lib.slot[t].mat == sl.mat) return fail("two slots hold the same matrix");
    if (lib.found[k] < -1 || lib.found[k] > lib.matCount) return fail("found code out of range");
  }
  return true;
}

}  // namespace velor
