// velorhlp: compiles the help source into the help file, or into the
// Markdown command reference.
//   velorhlp SOURCE OUTPUT.hlp
//   velorhlp --markdown SOURCE OUTPUT.md
//   velorhlp --check SOURCE
//   velorhlp --man SOURCE TEMPLATE OUTPUT.1
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "tools/help_compiler.h"
#include "tools/man_page.h"

namespace {

int usage() {
  std::cerr << "usage: velorhlp SOURCE OUTPUT.hlp\n"
               "       velorhlp --markdown SOURCE OUTPUT.md\n"
               "       velorhlp --check SOURCE\n"
               "       velorhlp --man SOURCE TEMPLATE OUTPUT.1\n";
  return 2;
}

bool writeFile(const std::string& path, const std::string& bytes) {
  // Written beside the target and renamed, so that a failed run never
  // leaves a half-written help file behind.
  std::string tmp = path + ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) return false;
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// The whole file, or nothing (with the message said) when it cannot be read.
std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "velorhlp: cannot read " << path << "\n";
    return std::nullopt;
  }
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

int reportErrors(const std::vector<velor::help::CompileError>& errors, const std::string& file) {
  for (const auto& e : errors) std::cerr << velor::help::describe(e, file) << "\n";
  std::cerr << "velorhlp: " << errors.size() << " error(s); nothing written\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string mode = "hlp";
  int a = 1;
  if (argc > 1 && std::string(argv[1]).rfind("--", 0) == 0) {
    std::string opt = argv[1];
    if (opt == "--markdown") mode = "md";
    else if (opt == "--check") mode = "check";
    else if (opt == "--man") mode = "man";
    else return usage();
    a = 2;
  }
  int need = mode == "check" ? 1 : mode == "man" ? 3 : 2;
  if (argc - a != need) return usage();
  std::string source = argv[a];

  std::optional<std::string> text = readFile(source);
  if (!text) return 1;

  velor::help::HelpSource src;
  std::vector<velor::help::CompileError> errors;
  if (!velor::help::parseHelpSource(*text, src, errors)) return reportErrors(errors, source);
  if (mode == "check") return 0;
  if (mode == "man") {
    const std::string templ = argv[a + 1];
    std::optional<std::string> templText = readFile(templ);
    if (!templText) return 1;
    std::string page;
    if (!velor::help::buildManPage(src, *templText, page, errors)) return reportErrors(errors, templ);
    if (!writeFile(argv[a + 2], page)) {
      std::cerr << "velorhlp: cannot write " << argv[a + 2] << "\n";
      return 1;
    }
    return 0;
  }
  std::string out = mode == "md" ? velor::help::buildMarkdown(src) : velor::help::buildHelpFile(src);
  if (!writeFile(argv[a + 1], out)) {
    std::cerr << "velorhlp: cannot write " << argv[a + 1] << "\n";
    return 1;
  }
  return 0;
}
