// The bundle's files while the call writes them, as one object.
#pragma once

#include <memory>

#include "maildoor/bundle/bundle_output.h"
#include "maildoor/bundle/summary.h"

namespace maildoor::bundle {

// The messages, the index and the summary file with the summary over it. close() ends them once,
// the summary first: the clean-up calls it before it deletes the files, and the destructor on
// every other way out of the call.
class OpenBundle {
 public:
  OpenBundle() = default;
  OpenBundle(const OpenBundle&) = delete;
  OpenBundle& operator=(const OpenBundle&) = delete;
  ~OpenBundle() { close(); }

  // True once the call has created the bundle (its message file comes first).
  bool created() const { return messages != nullptr; }

  void close() {
    if (closed_) return;
    closed_ = true;
    if (summary) summary->close();
    for (auto* sink : {&messages, &index, &summary_file})
      if (*sink) (*sink)->close();
  }

  std::unique_ptr<ByteSink> messages;
  std::unique_ptr<ByteSink> index;
  std::unique_ptr<ByteSink> summary_file;
  std::unique_ptr<Summary> summary;  // writes into summary_file

 private:
  bool closed_ = false;
};

}  // namespace maildoor::bundle
