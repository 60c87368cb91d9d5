// VELORdoc: shows the VELOR help file without the interpreter.
#include <iostream>
#include <memory>
#include <string>

#include "console/console_factory.h"
#include "tools/help_file.h"
#include "tools/velordoc_run.h"

int main(int argc, char** argv) {
  bool forceHeadless = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--headless") {
      forceHeadless = true;
    } else if (a == "--version") {
      std::cout << "VELORdoc version " << velor::kVelordocVersion << "\n";
      return 0;
    } else {
      std::cerr << "usage: velordoc [--headless] [--version]\n"
                   "Shows the VELOR help file: VELOR.HLP (or velor.hlp) in the current directory,\n"
                   "else the one installed with VELOR.  When standard input or output is not a\n"
                   "terminal (or with --headless) keys come from standard input, one per line.\n"
                   "P in a topic appends it to "
                << velor::kVelordocPrintFile << " in the current directory.\n";
      return 2;
    }
  }
  std::string path = velor::findHelpFile();
  if (path.empty()) {
    std::cout << "VELOR.HLP file is not present.\n";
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
