// Where the bundle's bytes go: byte sinks, the bundle's file names, the creation of its files
// in the bundle directory, and the failures that end the door when one cannot be created.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "maildoor/core/endings.h"
#include "platform/files/dos_file.h"
#include "platform/files/dos_paths.h"

namespace maildoor::bundle {

// Record bytes as the byte string a sink takes.
std::string bytes_text(std::span<const std::byte> bytes);

// A text for the caller and the local screen (the console's send_text).
using SendText = std::function<void(std::string_view)>;

// An output stream of bytes; writes are never refused, a failure is only remembered.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void write(std::string_view bytes) = 0;
  // Writes `text` and then CR LF.
  virtual void write_line(std::string_view text) {
    write(text);
    write("\r\n");
  }
  // Bytes written so far: the file position of the next byte.
  virtual uint64_t position() const = 0;
  virtual void close() = 0;
  // True once a write or the close has failed.
  virtual bool failed() const = 0;
};

// A sink that keeps its bytes in memory.
class MemorySink : public ByteSink {
 public:
  MemorySink() : bytes_(std::make_shared<std::string>()) {}
  // A sink into `into`; with `failing`, every write is kept but reported as failed (a full disk).
  explicit MemorySink(std::shared_ptr<std::string> into, bool failing = false)
      : bytes_(std::move(into)), failing_(failing) {}
  void write(std::string_view b) override {
    bytes_->append(b);
    if (failing_) failed_ = true;
  }
  uint64_t position() const override { return bytes_->size(); }
  void close() override { closed_ = true; }
  bool failed() const override { return failed_; }

  const std::string& bytes() const { return *bytes_; }
  bool closed() const { return closed_; }

 private:
  std::shared_ptr<std::string> bytes_;
  bool failing_ = false;
  bool failed_ = false;
  bool closed_ = false;
};

// A sink over an open file, written from its start in pieces of kBufferSize bytes: few enough
// system calls for a bundle of a thousand messages, small enough for the door's memory.
class FileSink : public ByteSink {
 public:
  static constexpr size_t kBufferSize = 16 * 1024;

  explicit FileSink(platform::File file)
      : file_(std::move(file)), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}
  ~FileSink() override { close(); }
  void write(std::string_view b) override;
  void write_line(std::string_view text) override;
  uint64_t position() const override { return written_ + used_; }
  void close() override;
  bool failed() const override { return failed_; }

 private:
  void flush();

  platform::File file_;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
  uint64_t written_ = 0;
  bool failed_ = false;
};

// The files of the bundle, in the order of the clean-up's deletion list where they appear there.
enum class BundleFile { messages, index, summary, areas, user, access };

// The file's DOS name on this node: "BAT1MAIL.OMV" with node_char in place of the digit 1.
std::string bundle_name(BundleFile f, char node_char);

// The origin file the SysOp may place in the current directory; it never carries a node digit.
inline constexpr std::string_view kOriginFile = "OORIGIN.OMV";
// The SysOp's bulletin, copied into the summary.
inline constexpr std::string_view kBulletinFile = "TARVO.BBS";

// The ending of the door when the file cannot be created.
Ending create_failure_ending(BundleFile f);
// The message for that ending, with the node character in the file's name.
std::string create_failure_text(BundleFile f, char node_char);
// True when that message goes to the local screen only (local_print), not through send_text.
bool create_failure_is_local(BundleFile f);

// Creates one of the bundle's files; on failure gives the file back as the reason.
class BundleFiles;
std::expected<std::unique_ptr<ByteSink>, BundleFile> create_bundle_file(BundleFiles& files,
                                                                        BundleFile f,
                                                                        char node_char);

// Creates the bundle's files and reads the files they are made from.
class BundleFiles {
 public:
  virtual ~BundleFiles() = default;
  // Creates (or empties) the named file in the bundle's directory; nullptr when it cannot.
  virtual std::unique_ptr<ByteSink> create(std::string_view name) = 0;
  // The bytes of the file at this DOS path (a bare name is in the current directory); nullopt
  // when it does not exist or cannot be read.
  virtual std::optional<std::string> read(std::string_view dos_path) = 0;
};

// The real files: created in the `SysOpOut` directory when that is set for the call (it ends
// with a backslash), else in the current directory.
class DiskBundleFiles : public BundleFiles {
 public:
  DiskBundleFiles(const platform::DosPaths& paths, std::string sysop_out)
      : paths_(paths), sysop_out_(std::move(sysop_out)) {}
  std::unique_ptr<ByteSink> create(std::string_view name) override;
  std::optional<std::string> read(std::string_view dos_path) override;

 private:
  const platform::DosPaths& paths_;
  std::string sysop_out_;
};

// Files in memory, for tests: inputs by DOS path, created files by name.
class MemoryBundleFiles : public BundleFiles {
 public:
  std::unique_ptr<ByteSink> create(std::string_view name) override;
  std::optional<std::string> read(std::string_view dos_path) override;

  std::map<std::string, std::string, std::less<>> inputs;
  std::set<std::string, std::less<>> refused;  // names whose creation fails
  std::set<std::string, std::less<>> failing;  // names whose writes fail
  std::map<std::string, std::shared_ptr<std::string>, std::less<>> created;
};

}  // namespace maildoor::bundle
