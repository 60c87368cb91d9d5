// rename, delete, population and census: commands on the matrix directory.
#include "matrix/directory_commands.h"

#include <string>
#include <vector>

#include "core/handlers.h"
#include "core/session.h"
#include "matrix/command_support.h"

namespace velor {

namespace {

// One report line of a directory command: to the print file with a leading
// blank, and to the command window as it stands.
void reportLine(Session& s, std::string_view text) {
  printf77(s, "(1X,A)", text);
  showText(s, text);
}

// Finds a matrix by a name argument (or its companion).
int findByName(Session& s, const Name& name, Lookup how) {
  // findMatrix reads the name from nameBuffer, and a Companion lookup appends the marker to that
  // same buffer. Loading it afresh here keeps a marker from an earlier lookup out of this one.
  s.lib.nameBuffer.assign(name.trimmed());
  return findMatrix(s, how);
}

// Four entries of 19 columns make a 76-column line.
constexpr int kCensusEntryWidth = 19, kCensusPerLine = 4, kCensusPauseLines = 23;

std::string censusEntry(const MatEntry& e) {
  return e.name.str() + "(" + std::to_string(e.rows) + "," + std::to_string(e.cols) + ")";
}

// Writes the entries four to a line, pausing after every 23 lines while
// more follow.
void censusLines(Session& s, const std::vector<std::string>& entries) {
  int lines = 0;
  for (size_t k = 0; k < entries.size(); k += kCensusPerLine) {
    // The test comes before a line is written, so a pause occurs only when there is another line
    // to show. 92 entries fill 23 lines without a pause; a 93rd brings one.
    if (lines > 0 && lines % kCensusPauseLines == 0) s.screen.pause(" census: more matrices follow.");
    std::string text;
    for (size_t m = k; m < entries.size() && m < k + kCensusPerLine; ++m) {
      // The copy is padded or cut to exactly 19 characters, so the columns line up: "A(3,1)" gets
      // 13 blanks.
      std::string e = entries[m];
      e.resize(kCensusEntryWidth, ' ');
      text += e;
    }
    reportLine(s, text);
    ++lines;
  }
}

}  // namespace

void censusListing(Session& s) {
  std::vector<std::string> entries;
  for (int i = 1; i <= s.lib.matCount; ++i) entries.push_back(censusEntry(s.lib.dir[i]));
  censusLines(s, entries);
}

int cmdCensus(Session& s) {
  const ControlRecord& c = s.ctl;
  // An empty library ends the command quietly, even when names were given.
  if (s.lib.matCount == 0) return 0;
  if (c.nNames == 0) {
    censusListing(s);
    return 0;
  }
  std::vector<std::string> entries;
  for (int n = 1; n <= c.nNames; ++n) {
    const int i = findByName(s, c.argNames[n], Lookup::Buffer);
    // A name not found becomes an entry of the listing, not an error, and the command still
    // returns 0.
    entries.push_back(i > 0 ? censusEntry(s.lib.dir[i]) : c.argNames[n].str() + " missing ");
  }
  censusLines(s, entries);
  return 0;
}

int cmdRename(Session& s) {
  const ControlRecord& c = s.ctl;
  if (c.nNames < 1) return raiseError(s, err::kRenameName);
  // A missing second name goes on as nullptr instead of being refused here, so that an unknown
  // first name still brings the census.
  return renameMatrix(s, c.argNames[1], c.nNames >= 2 ? &c.argNames[2] : nullptr);
}

int renameMatrix(Session& s, const Name& from, const Name* to) {
  Library& lib = s.lib;
  const int i = findByName(s, from, Lookup::Buffer);
  if (i == 0) {
    censusListing(s);
    return raiseError(s, err::kRenameName);
  }
  // Without a new name the matrix would lose its name altogether.
  if (to == nullptr) return raiseError(s, err::kRenameName);
  lib.dir[i].name.assign(to->trimmed());
  // Lookups compare nameLen before the characters, so it must change together with the name or the
  // matrix could not be found again.
  lib.dir[i].nameLen = static_cast<uint8_t>(lib.dir[i].name.len());
  return 0;
}

void populationReport(Session& s) {
  const Library& lib = s.lib;
  reportLine(s, fmt::format("(' Matrix Library contains',I4,' matrices,',' using',I8,"
                            "' bytes of disk storage.')",
                            lib.matCount, lib.recsInUse * kRecordBytes));
  // The peak is told only when deletions have brought the use below it; otherwise it would repeat
  // the figure above.
  if (lib.recsPeak > lib.recsInUse)
    reportLine(s, fmt::format("(' Peak disk storage used is',I8,' bytes.')",
                              lib.recsPeak * kRecordBytes));
  printText(s, "");
  showText(s, "");
}

int cmdDeletePopulation(Session& s) {
  ControlRecord& c = s.ctl;
  Library& lib = s.lib;
  if (c.cmdVariant == 4) {
    populationReport(s);
    return 0;
  }

  const char option = optionChar(c);
  if (option == 'A') {
    // Everything but the finite-element model matrix, highest number first.
    int model = s.fe.modelMatrix();
    const bool haveModel = model >= 1 && model <= lib.matCount;
    // deleteMatrix moves the later entries down by one, so counting downwards leaves the numbers
    // still to be visited unchanged. The kept matrix moves too: with model 2 of 4, matrices 4 and
    // 3 go, 2 is skipped, and deleting 1 makes the model number 1.
    for (int i = lib.matCount; i >= 1; --i) {
      if (haveModel && i == model) continue;
      deleteMatrix(s, i);
      if (i < model) --model;
    }
    if (haveModel) s.fe.modelMatrix() = static_cast<int16_t>(model);
    populationReport(s);
    return 0;
  }
  // N deletes only the named matrices, S only their companions, and no option both. Another letter
  // is refused before anything is deleted.
  if (option != 0 && option != ' ' && option != 'N' && option != 'S') return raiseError(s, err::kDeleteOption);

  const std::string lead = " Matrices deleted:  ";
  constexpr int kLastColumn = 78;
  std::string text = lead;
  // Starts a new line, indented by the 20 columns of the lead, when a name would pass column 78.
  // Five ten-character names reach column 75; a sixth would need 86 and wraps.
  auto add = [&](const MatEntry& e) {
    const std::string name = e.name.str();
    if (static_cast<int>(text.size() + 1 + name.size()) > kLastColumn) {
      reportLine(s, text);
      text = std::string(lead.size(), ' ');
    }
    text += " " + name;
  };
  for (int n = 1; n <= c.nNames; ++n) {
    if (option != 'S') {
      const int i = findByName(s, c.argNames[n], Lookup::Buffer);
      if (i > 0) {
        // The name must be taken before the deletion, after which entry i is the next matrix or
        // cleared.
        add(lib.dir[i]);
        deleteMatrix(s, i);
      }
    }
    if (option != 'N') {
      // Searched for anew, because the deletion above may have renumbered the directory.
      const int i = findByName(s, c.argNames[n], Lookup::Companion);
      if (i > 0) {
        add(lib.dir[i]);
        deleteMatrix(s, i);
      }
    }
  }
  reportLine(s, text);
  populationReport(s);
  return 0;
}

}  // namespace velor
