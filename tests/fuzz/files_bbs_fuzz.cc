// FILES.BBS lines as the new-uploads search takes them: up to 79 bytes, each with its own end.
#include "maildoor/files/files_bbs.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz::text_of(data, size);
  while (!text.empty()) {
    size_t n =
        std::min(text.find('\n') + 1, std::min(text.size(), maildoor::files::kCatalogueRead));
    if (n == 0) n = std::min(text.size(), maildoor::files::kCatalogueRead);
    std::string_view line = text.substr(0, n);
    text.remove_prefix(n);
    (void)maildoor::files::parse_catalogue_line(line);
    (void)maildoor::files::convert_name_field(line.substr(0, 12));
  }
  return 0;
}
