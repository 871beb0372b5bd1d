// The lister's terminal on Linux: SGR colours, code page 437 as UTF-8, raw keys from stdin.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scanlet/terminal.h"

namespace scanlet {

struct OutputOptions {
  bool colour = true;  // SGR sequences (off when NO_COLOR is set)
  bool utf8 = false;   // code page 437 shown as UTF-8, else raw bytes
  bool clear = false;  // the screen may be cleared (the output is a terminal)
};

// Turns the lister's output into the bytes for the host terminal.
class OutputEncoder {
 public:
  explicit OutputEncoder(OutputOptions options) : options_(options) {}
  void text(std::string& out, std::string_view cp437) const;
  // Control codes are shown as their code page 437 glyphs under UTF-8, else as "?", so that
  // bytes from a packet can never drive the terminal.
  void glyphs(std::string& out, std::string_view cp437) const;
  // Control codes in the name become "?"; the rest is the host's own encoding. Under UTF-8,
  // bytes that are not part of a UTF-8 character are code page 437 like the text, so that no
  // C1 control (0x80-0x9F) reaches the terminal.
  void name(std::string& out, std::string_view host_name) const;
  void colour(std::string& out, uint8_t foreground, uint8_t background);
  void clear(std::string& out) const;
  // Resets the colours once any were set.
  void finish(std::string& out);

 private:
  OutputOptions options_;
  int fg_ = -1;
  int bg_ = -1;
  bool coloured_ = false;
};

// The terminal of the running program: output to out_fd, keys from in_fd, which is put into
// raw mode while the object lives when it is a terminal.
class TtyTerminal : public Terminal {
 public:
  TtyTerminal(int in_fd, int out_fd, OutputOptions options);
  ~TtyTerminal() override;
  TtyTerminal(const TtyTerminal&) = delete;
  TtyTerminal& operator=(const TtyTerminal&) = delete;

  void text(std::string_view cp437) override;
  void glyphs(std::string_view cp437) override;
  void plain_glyphs(std::string_view ascii) override;
  void name(std::string_view host_name) override;
  void colour(uint8_t foreground, uint8_t background) override;
  void clear() override;
  std::optional<uint8_t> key() override;

  // Resets the colours, writes everything out and gives the terminal back as it was found.
  void finish();

 private:
  void flush();
  void maybe_flush();
  bool wait_byte(int timeout_ms, uint8_t& byte);

  int in_fd_;
  int out_fd_;
  OutputEncoder encoder_;
  std::string pending_;
  bool raw_ = false;
  bool input_ended_ = false;
  bool finished_ = false;
  termios saved_{};
};

}  // namespace scanlet
