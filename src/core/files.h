// The files of a run on their fixed units: 1 matrix library (in the
// Library), 2 help file, 3 matrix-file commands, 4 print file, 5 command file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace velor {

// Unit 4: the print file, only ever appended to.  Text is written as UTF-8
// (code-page-437 graphics become their Unicode forms).
class PrintFile {
 public:
  ~PrintFile() { close(); }
  bool open(const std::string& path);  // appends when the file exists
  void close();
  bool isOpen() const { return f_ != nullptr; }
  // Writes one record (a line) as it stands, without trailing blanks.
  void line(std::string_view text);
  // Writes the record of one blank and then `text` (an input line's echo),
  // without trailing blanks.
  void echo(std::string_view text);
  void flush();
  const std::string& path() const { return path_; }
  // The system's error number of the first open, write, flush or close
  // that failed (0 while all went well).  Writes are buffered, so a full
  // disk shows at the next flush or close.
  int failure() const { return failure_; }
  // Lines written since the file was opened, and the byte offset the next
  // line will start at (the file's size once flushed): a report's lines
  // are counted, and found again, by these.
  long lines() const { return lines_; }
  long offset() const { return bytes_; }
  // The offset of this run's first line (the size the file had at open).
  long runStart() const { return runStart_; }

 private:
  void noteFailure();
  void put(std::string_view lead, std::string_view text);
  long lines_ = 0;
  long bytes_ = 0;
  long runStart_ = 0;
  std::FILE* f_ = nullptr;
  std::string path_;
  int failure_ = 0;
};

// Unit 5: the command file, read record by record (80 columns), with a
// step back of one record.  The file is read in large blocks of its own, so
// that a step back within the block read last costs no system call.
class CommandFile {
 public:
  ~CommandFile() { close(); }
  bool open(const std::string& path);
  void close();
  bool isOpen() const { return f_ != nullptr; }
  enum class Read { Ok, End, Error };
  // Reads the next record into `line` (blank padded, cut to 80 columns);
  // `overlong` tells whether the record had more than 80 columns.
  Read next(Line<80>& line, bool* overlong = nullptr);
  // Moves back one record, so that the record just read is read again.
  void stepBack();
  // Records read so far (the position: the next record is number pos()+1).
  int pos() const { return static_cast<int>(starts_.size()) - 1; }
  // Positions the file so that the next record read is record n + 1.
  bool seekRecord(int n);
  // Back to the start, forgetting the record offsets: the next record read
  // is record 1, wherever the records now lie (the file may have changed).
  void rewind();
  const std::string& path() const { return path_; }

 private:
  // Moves the reading position to byte `offset` of the file.
  bool seekTo(long offset);
  // Reads the next block; false at the end of the file or on an error.
  bool refill();

  std::FILE* f_ = nullptr;
  std::string path_;
  std::vector<long> starts_{0};  // starts_[k] = offset of record k+1
  std::vector<char> block_;      // bytes of the file from offset blockStart_ on
  long blockStart_ = 0;
  size_t at_ = 0;                // next byte to read within block_
  size_t filled_ = 0;            // bytes of block_ that hold the file's bytes
};

struct Files {
  PrintFile print;
  CommandFile command;
  std::FILE* help = nullptr;  // unit 2, binary, 60-byte records
  std::FILE* unit3 = nullptr; // open only while a matrix-file command runs
  void closeHelp();
  void closeUnit3();
};

// True when a file of that name exists.
bool fileExists(const std::string& path);

// Confinement of a run to the current folder (whole-run fuzzing, whose
// inputs name files at will): while it is on, every file a run opens,
// creates or deletes by a name it was given must lie below the current
// folder; an absolute name or one that climbs out with ".." is refused as a
// file that cannot be opened.  Off in the program.
void confineFilesToCurrentFolder(bool on);
bool fileNameAllowed(std::string_view path);

}  // namespace velor
