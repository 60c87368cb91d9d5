// The file commands: readfile and writefile (one matrix per file, three
// forms), newfiles (another print or command file) and deletefile.  Every file they read or
// write is on unit 3, which is closed again on every path.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/command_table.h"
#include "core/errors.h"
#include "core/handlers.h"
#include "core/session.h"
#include "matrix/file_ops.h"
#include "matrix/matrix_file_format.h"

namespace velor {

namespace {

// The largest matrix file of any form (a 127 x 127 matrix in the named text
// form is about 300 kB); anything much larger is not a matrix file.
constexpr size_t kMaxMatrixFileBytes = 1 << 20;

using fileops::explain;
using fileops::fileArgument;
using fileops::Unit3Closer;

bool isTextForm(mfile::Form f) { return f != mfile::Form::Binary; }

// --- readfile / writefile ---------------------------------------------------------

int writeMatrixFile(Session& s, const mfile::Choice& choice, std::string_view command) {
  Library& lib = s.lib;
  const int m = lib.slot[1].mat;
  mfile::MatrixImage image;
  image.name = std::string(lib.argName[1].view().substr(0, mfile::kNameChars));
  if (choice.form == mfile::Form::ShortText) image.name = std::string(lib.argName[1].trimmed()).substr(0, mfile::kShortNameChars);
  image.rows = lib.slot[1].rows;
  image.cols = lib.slot[1].cols;
  image.attr = m > 0 ? lib.dir[m].attr : 0;
  image.values.assign(lib.work[1].begin(), lib.work[1].begin() + image.rows * image.cols);
  // A short-name file may be replaced, but never one of the run's own files.
  if (choice.mayReplace && fileops::openOnAnyUnit(s, choice.path)) return raiseError(s, err::kWriteFileExists);
  std::string why;
  switch (fileops::writeAtomically(choice.path, mfile::encode(choice.form, image), !choice.mayReplace,
                                   s.files.unit3, &why)) {
    case fileops::WriteResult::Ok:
      return 0;
    case fileops::WriteResult::Exists:
      return raiseError(s, choice.existsError);
    case fileops::WriteResult::Failed:
      explain(s, command, choice.path + ": " + why);
      return raiseError(s, err::kMatrixFileFailed);
  }
  return raiseError(s, err::kMatrixFileFailed);
}

int readMatrixFile(Session& s, const mfile::Choice& choice, std::string_view N) {
  Library& lib = s.lib;
  std::string bytes, why;
  switch (fileops::readWhole(choice.path, kMaxMatrixFileBytes, bytes, s.files.unit3, &why)) {
    case fileops::ReadResult::Ok:
      break;
    case fileops::ReadResult::Missing:
      return raiseError(s, err::kFileMissing);
    case fileops::ReadResult::TooLarge:
    case fileops::ReadResult::Failed:
      explain(s, "readfile", choice.path + ": " + why);
      return raiseError(s, err::kMatrixFileFailed);
  }
  // The whole file is checked before the library changes.
  mfile::MatrixImage image;
  if (!mfile::decode(choice.form, bytes, image, &why)) {
    explain(s, "readfile", choice.path + ": " + why);
    return raiseError(s, err::kMatrixFileFailed);
  }
  if (trimRight(image.name) != N) {
    explain(s, "readfile", choice.path + " holds the matrix \"" + std::string(trimRight(image.name)) + "\"");
    return raiseError(s, err::kMatrixFileFailed);
  }
  if (lib.found[1] <= 0) {
    lib.newRows = image.rows;
    lib.newCols = image.cols;
    if (createMatrix(s, 3, 1) != 0) return 1;
  }
  // An existing matrix is never resized.
  if (lib.slot[1].rows != image.rows || lib.slot[1].cols != image.cols) {
    explain(s, "readfile", choice.path + " holds a matrix of " + std::to_string(image.rows) + " x " +
                               std::to_string(image.cols));
    return raiseError(s, err::kMatrixFileFailed);
  }
  MatEntry& e = lib.dir[lib.slot[1].mat];
  e.attr = static_cast<uint8_t>(image.attr);
  if (isTextForm(choice.form)) e.lineStamp = static_cast<uint16_t>(s.ctl.fileLines);
  std::copy(image.values.begin(), image.values.end(), lib.work[1].begin());
  return storeOperand(s, 1);
}

// --- newfiles ---------------------------------------------------------------------

// The reset that comes with a new command file, as resetvelor does it: the
// matrix directory is emptied (the FE model matrix with it) and the model
// is forgotten.  A model file's word belongs to the model forgotten.
void resetForNewCommandFile(Session& s) {
  kUpperLayers.resetModel(s);
  s.fe.fileWord = 0;
}

// The command window keeps only the current line, moved to its first row.
void clearCommandWindow(Session& s) {
  Screen& scr = s.screen;
  Line<80> current;
  if (scr.currentRow >= 1 && scr.currentRow <= scr.last) current = scr.buffer[scr.currentRow];
  for (int r = 1; r <= scr.last; ++r) scr.buffer[r].clear();
  if (scr.currentRow >= 1) {
    scr.buffer[1] = current;
    scr.currentRow = 1;
  }
  scr.setCommandWindow();
  scr.redrawWindow();
}

int newPrintFile(Session& s, const std::string& path) {
  if (fileops::entryExists(path)) return raiseError(s, err::kNewPrintFileExists);
  if (!fileNameAllowed(path)) return raiseError(s, err::kNewFileOpen);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0) {
    if (errno == EEXIST) return raiseError(s, err::kNewPrintFileExists);
    explain(s, "newfiles", path + ": " + std::strerror(errno));
    return raiseError(s, err::kNewFileOpen);
  }
  ::close(fd);
  // The old file by its full name: the name field holds only 30 characters.
  const std::string oldPath = s.files.print.path();
  s.files.print.close();
  if (!s.files.print.open(path)) {
    ::unlink(path.c_str());
    s.files.print.open(oldPath);
    explain(s, "newfiles", path + ": cannot open the new print file");
    return raiseError(s, err::kNewFileOpen);
  }
  s.ctl.printName.assign(path);
  return 0;
}

int newCommandFile(Session& s, const std::string& path) {
  if (!fileExists(path)) return raiseError(s, err::kNewCommandFileMissing);
  if (!fileNameAllowed(path)) return raiseError(s, err::kNewFileOpen);
  if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
    std::fclose(probe);
  } else {
    explain(s, "newfiles", path + ": " + std::strerror(errno));
    return raiseError(s, err::kNewFileOpen);
  }
  resetForNewCommandFile(s);
  s.files.command.close();
  ControlRecord& c = s.ctl;
  if (!s.files.command.open(path)) {
    c.inputFileOpen = false;
    explain(s, "newfiles", path + ": cannot open the command file");
    return raiseError(s, err::kNewFileOpen);
  }
  c.inputName.assign(path);
  c.inputFileOpen = true;
  c.inputUnit = kCommandUnit;
  c.fileLines = 0;
  clearCommandWindow(s);
  if (c.autopauseArmed) {
    // As at the start of a run: the pause counting begins afresh.
    c.autopauseCounter = 0;
    c.autopauseThreshold = 0;
  }
  return 0;
}

}  // namespace

int cmdReadWriteFile(Session& s) {
  Unit3Closer closer{s};
  if (fileops::firstCutFileArgument(s) != 0) return raiseError(s, err::kFileNameTooLong);
  const bool writing = s.ctl.cmdVariant == 2;
  const bool slash = s.ctl.slashPos > 0;
  const std::string N(s.lib.argName[1].trimmed());
  const std::string F = s.ctl.nFiles >= 1 ? fileArgument(s, 1) : std::string();
  const bool matrixExists = s.lib.found[1] > 0;
  const mfile::Choice choice =
      mfile::chooseFile(writing, slash, N, F, matrixExists, [](const std::string& p) { return fileops::entryExists(p); });
  switch (choice.action) {
    case mfile::Choice::Action::Refuse:
      return raiseError(s, choice.error);
    case mfile::Choice::Action::Write:
      return writeMatrixFile(s, choice, writing ? "writefile" : "readfile");
    case mfile::Choice::Action::Read:
      return readMatrixFile(s, choice, N);
  }
  return 0;
}

int cmdNewFiles(Session& s) {
  // Every name is checked before any file is switched.
  if (fileops::firstCutFileArgument(s) != 0) return raiseError(s, err::kFileNameTooLong);
  for (int k = 1; k <= s.ctl.nFiles; ++k) {
    const std::string lower = s.ctl.argFiles[k].str();
    const std::string path = fileArgument(s, k);
    const std::string_view end = std::string_view(lower).substr(lower.size() >= 3 ? lower.size() - 3 : 0);
    int rc;
    if (end == "prt")
      rc = newPrintFile(s, path);
    else if (end == "dat")
      rc = newCommandFile(s, path);
    else
      rc = raiseError(s, err::kNewFilesName);
    if (rc != 0) return 1;
  }
  return 0;
}

int cmdDeleteFile(Session& s) {
  if (s.ctl.nFiles == 0) return raiseError(s, err::kDeleteNoFileName);
  // Every name is checked before any file is deleted: a cut name could
  // name another file.
  if (fileops::firstCutFileArgument(s) != 0) return raiseError(s, err::kFileNameTooLong);
  for (int k = 1; k <= s.ctl.nFiles; ++k) {
    const std::string path = fileArgument(s, k);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return raiseError(s, err::kDeleteFileMissing);
    if (fileops::openOnAnyUnit(s, path)) return raiseError(s, err::kDeleteFileInUse);
    if (!fileNameAllowed(path)) return raiseError(s, err::kDeleteFailed);
    if (::unlink(path.c_str()) != 0) {
      explain(s, "deletefile", path + ": " + std::strerror(errno));
      return raiseError(s, err::kDeleteFailed);
    }
  }
  return 0;
}

}  // namespace velor
