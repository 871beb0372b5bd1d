/*
 * Names the bundle's files, creates them and carries their bytes to disk or memory.
 * create_bundle_file puts the node character into the name and asks a BundleFiles for a sink; when
 * that fails it returns the BundleFile, from which the create_failure functions give the ending,
 * the message and where to show it. FileSink gathers small writes in one buffer and passes them on
 * when it is full or the sink closes, so a failed write may show in failed() only after close().
 */
#include "maildoor/bundle/bundle_output.h"

#include <cstddef>
#include <cstring>
#include <span>

namespace maildoor::bundle {

namespace {

// Each name has exactly one '1', the place bundle_name fills with the node character.
std::string_view base_name(BundleFile f) {
  switch (f) {
    case BundleFile::messages:
      return "BAT1MAIL.OMV";
    case BundleFile::index:
      return "MAIL1IDX.OMV";
    case BundleFile::summary:
      return "SUMMARY1.OMV";
    case BundleFile::areas:
      return "AREAS1.OMV";
    case BundleFile::user:
      return "USER1.OMV";
    case BundleFile::access:
      return "ACCESS1.OMV";
  }
  return "";
}

}  // namespace

std::string bytes_text(std::span<const std::byte> bytes) {
  std::string text(bytes.size(), '\0');
  for (size_t i = 0; i < bytes.size(); ++i) text[i] = static_cast<char>(bytes[i]);
  return text;
}

void FileSink::write(std::string_view b) {
  if (b.empty()) return;  // an empty view may have no storage for memcpy to read
  // With 16000 bytes held, a write of 1000 copies 384, flushes the full 16384 and leaves 616 to
  // copy below. A write that just fits leaves the buffer full until the next one.
  while (b.size() > kBufferSize - used_) {
    const size_t n = kBufferSize - used_;
    std::memcpy(buffer_.get() + used_, b.data(), n);
    used_ += n;
    b.remove_prefix(n);
    flush();
  }
  std::memcpy(buffer_.get() + used_, b.data(), b.size());
  used_ += b.size();
}

void FileSink::write_line(std::string_view text) {
  // used_ never exceeds kBufferSize, so the subtraction cannot wrap. A line without room goes
  // through write(), which can split it across a flush.
  if (text.size() + 2 > kBufferSize - used_) return ByteSink::write_line(text);
  char* at = buffer_.get() + used_;
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\r';
  at[text.size() + 1] = '\n';
  used_ += text.size() + 2;
}

void FileSink::flush() {
  if (used_ == 0) return;
  if (file_.is_open()) {
    auto data = std::as_bytes(std::span<const char>(buffer_.get(), used_));
    if (!file_.append(data)) failed_ = true;
  } else {
    failed_ = true;
  }
  // Counted even after a failure, so position() goes on giving the offset the next byte was meant
  // to have.
  written_ += used_;
  used_ = 0;
}

void FileSink::close() {
  if (!file_.is_open()) return;
  flush();
  file_.close();
}

std::string bundle_name(BundleFile f, char node_char) {
  std::string name(base_name(f));
  name[name.find('1')] = node_char;
  return name;
}

Ending create_failure_ending(BundleFile f) {
  switch (f) {
    case BundleFile::messages:
      return Ending::BundleNotCreated;
    case BundleFile::index:
      return Ending::MailIndexNotCreated;
    case BundleFile::summary:
      return Ending::SummaryNotCreated;
    case BundleFile::areas:
      return Ending::AreaFileNotCreated;
    case BundleFile::user:
      return Ending::UserFileNotCreated;
    case BundleFile::access:
      return Ending::AccessFileNotCreated;
  }
  return Ending::CtrlC;
}

std::string create_failure_text(BundleFile f, char node_char) {
  std::string name = bundle_name(f, node_char);
  switch (f) {
    case BundleFile::messages:
      return "\r\nE r r o r  5  -  Unable to open '" + name + "' for output!\r\n\n";
    case BundleFile::summary:
      return "*** ERROR *** Unable to Open Output File " + name + "...\r\n\n\r";
    case BundleFile::index:
    case BundleFile::areas:
    case BundleFile::user:
    case BundleFile::access:
      return "Ouch!  I can't seem to create a " + name + " file for use with the Omvelix...\r\n";
  }
  return "";
}

std::expected<std::unique_ptr<ByteSink>, BundleFile> create_bundle_file(BundleFiles& files,
                                                                        BundleFile f,
                                                                        char node_char) {
  auto sink = files.create(bundle_name(f, node_char));
  if (!sink) return std::unexpected(f);
  return sink;
}

bool create_failure_is_local(BundleFile f) { return f == BundleFile::summary; }

std::unique_ptr<ByteSink> DiskBundleFiles::create(std::string_view name) {
  // Joined as it stands, so a set sysop_out_ needs its final backslash; an empty one leaves a bare
  // name for the current directory.
  auto host = paths_.for_create(sysop_out_ + std::string(name));
  if (!host) return nullptr;
  auto file = platform::File::create(*host);
  if (!file) return nullptr;
  return std::make_unique<FileSink>(std::move(*file));
}

std::optional<std::string> DiskBundleFiles::read(std::string_view dos_path) {
  auto host = paths_.find(dos_path);
  if (!host) return std::nullopt;
  auto bytes = platform::read_file(*host);
  if (!bytes) return std::nullopt;
  return bytes_text(*bytes);
}

std::unique_ptr<ByteSink> MemoryBundleFiles::create(std::string_view name) {
  if (refused.contains(name)) return nullptr;
  auto bytes = std::make_shared<std::string>();
  // The map shares the string with the sink, so a test can read the bytes after the sink is gone;
  // creating the name again starts a new string.
  created[std::string(name)] = bytes;
  return std::make_unique<MemorySink>(bytes, failing.contains(name));
}

std::optional<std::string> MemoryBundleFiles::read(std::string_view dos_path) {
  // An exact match of the path, case included; files made by create() are not looked up here.
  auto it = inputs.find(dos_path);
  if (it == inputs.end()) return std::nullopt;
  return it->second;
}

}  // namespace maildoor::bundle
