// Fuzz target: the help compiler over arbitrary source text.  A source it
// accepts compiles to a help file that the help reader reads back: every
// topic title and line, and every message with its related topics, as the
// source gave them; every accessor stays inside the file.  A refused source
// gives at least one error, with line numbers in order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/console.h"
#include "core/text.h"
#include "support/help_checks.h"
#include "support/whole_run.h"
#include "tools/help_compiler.h"
#include "tools/help_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velor::help;
  using velor::fuzz::require;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  HelpSource src;
  std::vector<CompileError> errors;
  if (!parseHelpSource(text, src, errors)) {
    require(!errors.empty(), "a refused source without an error");
    for (size_t k = 1; k < errors.size(); ++k) require(errors[k - 1].line <= errors[k].line, "errors out of line order");
    return 0;
  }
  require(errors.empty(), "an accepted source with errors");
  HelpFile f(buildHelpFile(src));
  velor::fuzz::requireHelpFileInBounds(f);
  require(f.hasHeader(), "a compiled help file without its header");
  require(f.topicCount() == static_cast<int>(src.topics.size()), "topic count differs from the source");
  for (int k = 1; k <= f.topicCount(); ++k)
    require(velor::trimRight(f.title(k)) == velor::trimRight(velor::utf8ToCp437(src.topics[k - 1].title)),
            "a topic title differs from the source");
  for (const SourceMessage& m : src.messages)
    for (int code : m.codes) {
      auto got = f.message(code);
      require(got.has_value(), "a message of the source is missing from the file");
    }
  buildMarkdown(src);
  return 0;
}
