// Safe file operations of the file commands: whole-file reads with a size
// bound, writes through a temporary file renamed into place (never a
// half-written file, never a file that must be new replaced), the spelling
// of file-name arguments, and file identity by device and inode.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "core/text.h"

namespace velor {

struct Session;

namespace fileops {

// Whether any directory entry of that name exists (file, directory, link).
bool entryExists(const std::string& path);

// The file a file-name argument names.  The reader keeps the lower-case
// form and the form as typed; this system's file names are case-sensitive,
// so the file as typed is used when it exists, else the lower-case file when
// that exists, else the spelling as typed (the spelling a new file gets).
std::string spelling(const FileName& lowerCase, const FileName& asTyped);

enum class WriteResult { Ok, Exists, Failed };

// Writes `bytes` to a temporary file in the directory of `path`, then moves
// it into place.  With mustBeNew the move is refused (Exists) when `path`
// exists at that moment, whatever appeared meanwhile.  The temporary file is
// held in `unit` while it is written and closed before returning.  On Exists
// or Failed no file is left behind; *why tells the system's reason.
WriteResult writeAtomically(const std::string& path, std::string_view bytes, bool mustBeNew,
                            std::FILE*& unit, std::string* why = nullptr);

enum class ReadResult { Ok, Missing, TooLarge, Failed };

// Reads the whole regular file into `out` (at most maxBytes), through `unit`,
// which is closed again before returning.
ReadResult readWhole(const std::string& path, size_t maxBytes, std::string& out, std::FILE*& unit,
                     std::string* why = nullptr);

// True when file-name argument k (1-based) was cut to the 30 characters a
// file name holds: the name typed was longer.
bool fileArgumentCut(const Session& s, int k);

// The number of the first file-name argument that was cut, 0 when none was.
int firstCutFileArgument(const Session& s);

// True when both names lead to the same existing file (device and inode,
// links followed).
bool sameFile(const std::string& a, const std::string& b);

// True when the named file is one of the run's open files (library, help,
// matrix-file unit, print or command file), compared by identity.
bool openOnAnyUnit(const Session& s, const std::string& path);

// Closes unit 3 when a file command ends, however it ends.
struct Unit3Closer {
  Session& s;
  ~Unit3Closer();
};

// File-name argument k of the command line, spelt as the file is found.
std::string fileArgument(const Session& s, int k);

// A line of the print file saying why the command refused a file (nothing
// when there is no reason to tell).
void explain(Session& s, std::string_view command, const std::string& why);

}  // namespace fileops
}  // namespace velor
