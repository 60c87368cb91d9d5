// VELORdoc: shows the VELOR help file without the interpreter.
#include <csignal>
#include <iostream>
#include <memory>
#include <string>

#include "console/console_factory.h"
#include "core/platform.h"
#include "tools/help_file.h"
#include "tools/velordoc_run.h"

int main(int argc, char** argv) {
  velor::keepStandardStreamsOpen();
  bool forceHeadless = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--headless") {
      forceHeadless = true;
    } else if (a == "--version") {
      std::cout << "VELORdoc version " << velor::kVelordocVersion << "\n";
      return 0;
    } else {
      // --help asks for the usage; anything else is a mistake shown with it.
      const bool asked = a == "--help" || a == "-h";
      (asked ? std::cout : std::cerr) << "usage: velordoc [--headless] [--help] [--version]\n"
                   "Shows the VELOR help file: VELOR.HLP (or velor.hlp) in the current directory,\n"
                   "else the one installed with VELOR.  When standard input or output is not a\n"
                   "terminal (or with --headless) keys come from standard input, one per line.\n"
                   "P in a topic appends it to "
                << velor::kVelordocPrintFile << " in the current directory.\n";
      return asked ? 0 : 2;
    }
  }
  std::signal(SIGPIPE, SIG_IGN);  // a transcript reader that goes away ends nothing
  std::string path = velor::findHelpFile();
  if (path.empty()) {
    std::cout << "VELOR.HLP file is not present.\n" << velor::helpFileNotFound(velor::helpFilePlaces()) << "\n";
    return 1;
  }
  // A file of that name that holds no topics (empty, the help source, not
  // a help file at all) would show an empty topic list and nothing to say why.
  const auto holdsTopics = [](const velor::help::HelpFile& file) {
    for (int k = 1; k <= file.topicCount(); ++k)
      if (file.title(k).find_first_not_of(' ') != std::string::npos && file.topicLength(k) > 0) return true;
    return false;
  };
  if (auto file = velor::help::HelpFile::readPath(path); !file || !holdsTopics(*file)) {
    std::cout << "VELOR.HLP holds no help topics: " << path
              << " is not a help file (velorhlp SOURCE VELOR.HLP makes one from the help source).\n";
    return 1;
  }
  int status;
  {
    std::unique_ptr<velor::Console> console = velor::makeConsole(std::cin, std::cout, forceHeadless);
    status = velor::runVelordoc(*console, path, velor::kVelordocPrintFile);
  }
  if (status != 0) {
    std::cout << "VELOR.HLP file is not present.\n";
    return status;
  }
  std::cout << "\n" << velor::velordocBanner() << "\n";
  return 0;
}
