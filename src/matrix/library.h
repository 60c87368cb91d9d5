// The matrix library: a directory of up to 120 named matrices, four operand
// slots with their work arrays, and the library file of 512-byte records
// that pages the values of every matrix.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/recycled_storage.h"
#include "core/text.h"

namespace velor {

struct Session;

constexpr int kMaxMatrices = 120;
constexpr int kMaxDim = 127;             // rows and columns
constexpr int kRecordValues = 128;       // floats per library record
constexpr int kRecordBytes = 512;
constexpr int kMaxMatrixRecords = 79;
constexpr int kWorkValues = kMaxMatrixRecords * kRecordValues;  // 10112
constexpr int kLibraryRecords = 4096;

// Directory names are one character longer than user names, so that the
// companion of a 10-character name (name + marker) stays distinct from it.
using MatName = Field<11>;

// Attribute bits of matAttr.
namespace attr {
constexpr uint8_t kAssembled1 = 0x40, kAssembled2 = 0x20, kAssembled3 = 0x10, kAssembled4 = 0x08;
constexpr uint8_t kLoadVector = 0x04, kDisplacement = 0x02;
}  // namespace attr

// What made a matrix of finite-element inputs or results, so that a command
// reading it can tell whether it still belongs to the model: the command
// that made it, the model revision and equation numbering it was made from,
// the parts of the model its values come from, and whether a displacement
// vector was solved or only holds prescribed values.  Stamped only by
// femassembl, setbc and femsolve; carried by the operations that keep a
// matrix's meaning (duplicate, scale, partition blocks, a statement A = K, the
// Cholesky factor of factor);
// any other write of the values clears it (the matrix is then the user's,
// and only its numbering can be judged).  Kept in memory with the
// directory, which no file holds.
struct Provenance {
  enum class Maker : uint8_t { None, Assembly, Vectors, Solution };
  Maker maker = Maker::None;
  uint8_t parts = 0;        // model parts its values come from (bits of the FE model's revisions)
  bool solved = false;      // a displacement vector that femsolve solved
  uint32_t model = 0;       // model revision it was made at
  uint32_t numbering = 0;   // numbering revision its rows and columns follow
  MatName made;             // the name it was made under
  MatName from1, from2;     // femsolve: K and F; setbc: U and F; femassembl: the full matrix
};

// One directory entry (numbers are positions 1..matCount, in creation order).
struct MatEntry {
  MatName name;
  uint8_t nameLen = 0;
  int8_t rows = 0;
  int8_t cols = 0;
  uint16_t firstRec = 0;
  uint8_t recCount = 0;
  uint8_t slot = 0;          // operand slot holding the values, 0 = none
  uint16_t lineStamp = 0;    // input line of the creating command; 0 for define
  uint8_t attr = 0;
  uint32_t createdBy = 0;    // serial number of the command that created it
  uint16_t createdLine = 0;  // input line of the creating command; later stamps leave it
  uint32_t writtenAt = 0;    // Library::writeSerial of the last write of its values
  Provenance prov;           // cleared by every write of the values
};

// One operand slot; the work arrays are kept in the Library.
struct Slot {
  int16_t rows = 0;
  int16_t cols = 0;
  int16_t mat = 0;          // matrix number, 0 = empty
  int16_t length = 0;       // values storeOperand writes
};

// Work array of one slot, values column by column: (r, c) is at (c-1)*rows + r - 1.
using WorkArray = std::array<float, kWorkValues>;

// The library file: fixed 512-byte records, whole records per transfer.
// The file is a work file of this run alone, so its records are kept in an
// image in memory: reads come from the image (a record this run has not
// touched is read from the file once), writes go to the image and mark
// their records dirty, and flush() writes the dirty records back in
// coalesced runs.  After a flush the file holds exactly what writing each
// request through at once would have left there.
class LibraryFile {
 public:
  LibraryFile() = default;
  ~LibraryFile();
  LibraryFile(const LibraryFile&) = delete;
  LibraryFile& operator=(const LibraryFile&) = delete;
  // Opens (creating when absent) for direct access; false on failure.
  bool open(const std::string& path);
  // Writes the dirty records back and closes the file.
  void close();
  bool isOpen() const { return fd_ >= 0; }
  // Reads / writes n whole records starting at record first (1-based).
  bool readRecords(int first, int n, float* dest);
  bool writeRecords(int first, int n, const float* src);
  // Writes `values` floats from first record on (the last record partly).
  bool writeValues(int first, int values, const float* src);
  // Writes every dirty record back to the file: 0 when all of them are
  // there, else the system's error number (the records stay dirty and are
  // tried again at the next flush).
  int flush();
  // Records written since the last flush that are not on the file yet.
  bool dirty() const { return dirtyLo_ <= dirtyHi_; }
  // The error number of the last flush (0 when it wrote everything).
  int lastFailure() const { return failure_; }
  const std::string& path() const { return path_; }

 private:
  enum : uint8_t { kUnread = 0, kClean = 1, kDirty = 2 };
  // Grows the image to hold records 1..last.
  void reserve(int last);
  // Reads the records of first..first+n-1 not yet in the image from the file.
  bool load(int first, int n);
  void markDirty(int first, int n);

  int fd_ = -1;
  std::string path_;
  std::vector<float> image_;     // values of records 1..records(), native order
  std::vector<uint8_t> state_;   // per record: unread, clean or dirty
  int dirtyLo_ = 1, dirtyHi_ = 0;
  // Bytes the file would hold with every write done at once: a write of
  // values only never extends it past its last value.
  int64_t size_ = 0;
  int failure_ = 0;
};

// Writes the library file's dirty records back (before a wait for the
// keyboard, a shell command, the end of the run).  A write-back that fails
// is reported as a warning naming the file and the reason, once until a
// later write-back succeeds.  False when records could not be written.
bool writeBackLibrary(Session& s);

// A library is a quarter of a megabyte: its storage is recycled.
struct Library : RecycledStorage<Library> {

  std::array<MatEntry, kMaxMatrices + 2> dir{};  // 1..matCount used
  int matCount = 0;
  // Counts every write of a matrix's values (creation, store), so that two
  // matrices can tell which was written last: a stored factorisation older
  // than its matrix no longer describes it.
  uint32_t writeSerial = 0;
  int32_t recsInUse = 0;
  int32_t recsPeak = 0;
  int recsCapacity = kLibraryRecords;
  int newRows = 0, newCols = 0;

  std::array<Slot, 5> slot{};                      // 1..4
  std::array<MatName, 5> argName{};                // matArgNames, 1..4
  std::array<int8_t, 5> found{{-1, -1, -1, -1, -1}};  // matNo, 1..4
  std::array<WorkArray, 5> work{};                 // 1..4 (slot 4 may hold a full matrix)
  WorkArray transfer{};                            // compaction buffer

  std::array<uint8_t, 128> rowMask{};              // lists ended by 0
  std::array<uint8_t, 128> colMask{};

  MatName nameBuffer;                              // for findMatrix kinds (b), (c)
  LibraryFile file;

  // Value (r, c) of slot k's work array (1-based, column order by slot rows).
  float& at(int k, int r, int c) { return work[k][(c - 1) * slot[k].rows + (r - 1)]; }
};

// Which name findMatrix looks for.
enum class Lookup { Columns, Buffer, Companion };

// Finds a matrix by name; 0 when not found.  Columns: columns from..to of the
// current input line; Buffer: lib.nameBuffer; Companion: nameBuffer + marker.
int findMatrix(Session& s, Lookup how, int from = 0, int to = 0);
// Finds a matrix by an exact directory name; 0 when not found.
int findMatrixNamed(const Library& lib, std::string_view name);
// Loads operand k (matrix i, or by slot k's operand name when i == 0).
// Returns 1 when loaded (i set), 0 when not found.
int fetchOperand(Session& s, int k, int& i);
// Creates the matrix named by operand k with lib.newRows x lib.newCols
// (mode 1: the first two integer arguments), every value `fill` (0 when
// none is given, and when the name held "=").  0 done, 1 error queued.
int createMatrix(Session& s, int mode, int k, std::optional<float> fill = std::nullopt);
// Writes slot k back to the library file.  0 done, 1 error queued.
int storeOperand(Session& s, int k);
void releaseSlot(Library& lib, int k);
// Deletes matrix i, compacting the file.
void deleteMatrix(Session& s, int i);
void copyOperandData(const Library& lib, int s, int n, float* dest);
// Directory consistency: records contiguous and recsInUse = sum of counts.
bool libraryConsistent(const Library& lib, std::string* why = nullptr);

}  // namespace velor
