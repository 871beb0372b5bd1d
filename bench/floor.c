/* omv-floor: the least a pack of the door's must do, in plain C, as the floor its time is measured
 * against. It reads the call's files, finds the caller's last-read point, reads the headers from
 * there to the end of the base and the texts of the messages it packs, and writes what the door
 * writes: the six bundle files, the read marks in the header and to-index files, the log line and
 * the caller's door record. The messages' part of the bundle (their blocks, the index, the mail
 * listed and counted in the summary) is made here from the base; what a call's setup decides and
 * a pack does not change (the bundle's head, the bulletin and uploads part of the summary, the
 * default groups, the side files, the door record) comes ready in the plan the benchmark writes,
 * so that the floor does not parse the BBS's setup. The benchmark checks that the floor writes the
 * same bytes as the door, apart from the log line's time.
 *
 *   omv-floor PLAN
 *   omv-floor copy FILE NEW   (the floor of adding a door user: FILE copied to NEW in the same
 *                              directory, NEW synced, renamed over FILE, the directory synced)
 *
 * The plan is a list of entries "KEY LENGTH\n" followed by LENGTH bytes and "\n".
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* A message header takes 187 bytes and its to-index entry 36, both found by the same record
   position. A text block is 256 bytes, one for the count of used bytes and up to 255 of text.
   Areas 0 to 200 give 201 slots. */
enum { kHeader = 187, kToEntry = 36, kBlock = 256, kRun = 256, kAreas = 201, kOutBuffer = 65536 };

/* A view into the plan's data, with no closing NUL. The data is not freed before the program ends,
   so a view stays valid to the end. */
struct blob {
  const char* p;
  size_t n;
};

static void die(const char* what) {
  fprintf(stderr, "omv-floor: %s\n", what);
  exit(3);
}

/* Copies a value and closes it with a NUL, for paths and tags that go to calls expecting C
   strings; in the plan a value is followed by a newline instead. */
static char* take(struct blob b) {
  char* s = malloc(b.n + 1);
  if (!s) die("out of memory");
  memcpy(s, b.p, b.n);
  s[b.n] = 0;
  return s;
}

static long num(struct blob b) {
  char t[32];
  const size_t n = b.n < sizeof t - 1 ? b.n : sizeof t - 1;
  memcpy(t, b.p, n);
  t[n] = 0;
  return atol(t);
}

/* Low byte first, read byte by byte, so it works at odd offsets: the bytes 34 12 (hex) give
   0x1234. */
static unsigned u16(const unsigned char* p) { return (unsigned)p[0] | (unsigned)p[1] << 8; }

static int lower(int c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

/* The plan. */
static struct {
  /* These are NUL-terminated copies made by take, while caller and the blobs below point into the
     plan's data and need their lengths. */
  char *header_file, *text_file, *to_file, *out_dir, *log_file, *door_file, *users_file;
  const char* caller;
  size_t caller_len;
  /* Byte offsets: of the two-byte last-read number in the users file, and of the caller's record
     in the door file. */
  long high_read_at, door_record_at;
  int netmail_board, bbs_zone, allowance, everyone_private, include_own, search_outside;
  char* tag[kAreas];
  unsigned char selected[kAreas];
  struct blob head, summary_head, summary_defaults, areas, user, access, door_record, log_text;
  struct blob reads, stats; /* paths, one a line */
} plan;

/* Entries may come in any order and a repeated key overwrites the earlier value. An unknown key
   ends the program, so a new key must be added here and in the plan's writer together. A key left
   out keeps the zero of static storage. */
static void read_plan(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) die("cannot open the plan");
  char* data = malloc((size_t)st.st_size + 1);
  if (!data || read(fd, data, (size_t)st.st_size) != st.st_size) die("cannot read the plan");
  close(fd);
  char* at = data;
  char* end = data + st.st_size;
  while (at < end) {
    char* sp = memchr(at, ' ', (size_t)(end - at));
    if (!sp) die("bad plan");
    *sp = 0;
    char* after = NULL;
    /* For "netmail_board 2\n12\n" n is 2 and after stands on the first newline, so the value
       starts one byte later and must fit in what is left of the plan. */
    size_t n = strtoul(sp + 1, &after, 10);
    if (*after != '\n' || (size_t)(end - after - 1) < n) die("bad plan");
    struct blob b = {after + 1, n};
    const char* k = at;
    /* Steps over the value by its length, so values may hold newlines and NUL bytes. */
    at = after + 1 + n + 1;
    if (!strcmp(k, "header_file"))
      plan.header_file = take(b);
    else if (!strcmp(k, "text_file"))
      plan.text_file = take(b);
    else if (!strcmp(k, "to_file"))
      plan.to_file = take(b);
    else if (!strcmp(k, "out_dir"))
      plan.out_dir = take(b);
    else if (!strcmp(k, "log_file"))
      plan.log_file = take(b);
    else if (!strcmp(k, "door_file"))
      plan.door_file = take(b);
    else if (!strcmp(k, "users_file"))
      plan.users_file = take(b);
    else if (!strcmp(k, "caller"))
      plan.caller = b.p, plan.caller_len = b.n;
    else if (!strcmp(k, "high_read_at"))
      plan.high_read_at = num(b);
    else if (!strcmp(k, "door_record_at"))
      plan.door_record_at = num(b);
    else if (!strcmp(k, "netmail_board"))
      plan.netmail_board = (int)num(b);
    else if (!strcmp(k, "bbs_zone"))
      plan.bbs_zone = (int)num(b);
    else if (!strcmp(k, "allowance"))
      plan.allowance = (int)num(b);
    else if (!strcmp(k, "everyone_private"))
      plan.everyone_private = (int)num(b);
    else if (!strcmp(k, "include_own"))
      plan.include_own = (int)num(b);
    else if (!strcmp(k, "search_outside"))
      plan.search_outside = (int)num(b);
    else if (!strcmp(k, "selected") && n == kAreas)
      memcpy(plan.selected, b.p, kAreas);
    else if (!strncmp(k, "tag", 3)) {
      /* The area number follows the three letters, so "tag12" fills slot 12. A number outside 0 to
         200 is passed over. */
      int a = atoi(k + 3);
      if (a >= 0 && a < kAreas) plan.tag[a] = take(b);
    } else if (!strcmp(k, "head"))
      plan.head = b;
    else if (!strcmp(k, "summary_head"))
      plan.summary_head = b;
    else if (!strcmp(k, "summary_defaults"))
      plan.summary_defaults = b;
    else if (!strcmp(k, "areas"))
      plan.areas = b;
    else if (!strcmp(k, "user"))
      plan.user = b;
    else if (!strcmp(k, "access"))
      plan.access = b;
    else if (!strcmp(k, "door_record"))
      plan.door_record = b;
    else if (!strcmp(k, "log_text"))
      plan.log_text = b;
    else if (!strcmp(k, "reads"))
      plan.reads = b;
    else if (!strcmp(k, "stats"))
      plan.stats = b;
    else
      die("unknown plan entry");
  }
  /* Areas without a tag get an empty string, so the code that prints tags needs no null check and
     the summary can skip them. */
  for (int a = 0; a < kAreas; ++a)
    if (!plan.tag[a]) plan.tag[a] = "";
}

/* An output buffer that goes to a file when it fills, or grows when it has none. */
struct out {
  /* A value of -1 means there is no file and the buffer grows in memory. */
  int fd;
  char* p;
  size_t n, cap;
  /* Counts flushed bytes too, which is what lets the index store offsets into the bundle file. */
  long long pos; /* bytes written so far, the buffer included */
};

static void out_init(struct out* o, int fd, size_t cap) {
  o->fd = fd;
  o->cap = cap;
  o->n = 0;
  o->pos = 0;
  o->p = malloc(cap);
  if (!o->p) die("out of memory");
}

/* Only for buffers with a file. A short write counts as a failure, and an empty buffer makes no
   call. */
static void out_flush(struct out* o) {
  if (o->n && write(o->fd, o->p, o->n) != (ssize_t)o->n) die("cannot write");
  o->n = 0;
}

/* Reached from put when n bytes do not fit. A file's buffer is flushed first so that the bytes
   keep their order, and a piece larger than the whole buffer then goes straight to the file. A
   memory buffer doubles until it fits: 16,380 bytes held in 16,384 plus 12 more makes it 32,768. */
static void put_slow(struct out* o, const void* s, size_t n) {
  if (o->fd >= 0) {
    out_flush(o);
    if (n > o->cap) {
      if (write(o->fd, s, n) != (ssize_t)n) die("cannot write");
      return;
    }
  } else {
    while (o->n + n > o->cap) o->cap *= 2;
    o->p = realloc(o->p, o->cap);
    if (!o->p) die("out of memory");
  }
  memcpy(o->p + o->n, s, n);
  o->n += n;
}

static inline void put(struct out* o, const void* s, size_t n) {
  /* Counted before the choice of path, so pos is right whether or not put_slow runs. */
  o->pos += (long long)n;
  if (o->n + n > o->cap) {
    put_slow(o, s, n);
    return;
  }
  memcpy(o->p + o->n, s, n);
  o->n += n;
}

static void puts_(struct out* o, const char* s) { put(o, s, strlen(s)); }

/* Field of width w: the first w characters of s, blank-padded. */
static void field(struct out* o, const unsigned char* s, size_t n, size_t w) {
  /* Longer values are cut rather than pushing the columns after them to the right. */
  if (n > w) n = w;
  put(o, s, n);
  static const char blanks[80] =
      "                                                                               ";
  if (n < w) put(o, blanks, w - n);
}

/* v in decimal, padded with blanks to `width` on the right (left-aligned) or on the left. */
static void number(struct out* o, unsigned v, int width, int left) {
  /* Digits are made from the last to the first, from the end of the buffer backwards, and the do
     loop gives "0" for zero. 42 at width 5 becomes "42" and three blanks when left is set, three
     blanks and "42" otherwise. A number wider than the width is written whole. */
  char b[24];
  char* e = b + sizeof b;
  char* p = e;
  do {
    *--p = (char)('0' + v % 10);
    v /= 10;
  } while (v);
  int n = (int)(e - p);
  static const char blanks[16] = "               ";
  if (!left && n < width) put(o, blanks, (size_t)(width - n));
  put(o, p, (size_t)n);
  if (left && n < width) put(o, blanks, (size_t)(width - n));
}

/* Empties a file left from an earlier run, and fails if the name is a symbolic link, since
   O_NOFOLLOW is set. */
static int open_out(const char* name) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", plan.out_dir, name);
  int fd = open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) die("cannot create a bundle file");
  return fd;
}

static void write_file(const char* name, struct blob b) {
  int fd = open_out(name);
  if (write(fd, b.p, b.n) != (ssize_t)b.n) die("cannot write");
  close(fd);
}

/* The contents are thrown away: reading them is the work to be timed. A file that cannot be opened
   is passed over. */
static void read_whole(const char* path) {
  static char buf[65536];
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  while (read(fd, buf, sizeof buf) > 0) {
  }
  close(fd);
}

/* Calls f with a NUL-terminated copy of each line. A last line without a newline still counts, and
   a path is cut at 4,095 characters. */
static void each_line(struct blob b, void (*f)(const char*)) {
  const char* at = b.p;
  const char* end = b.p + b.n;
  while (at < end) {
    const char* nl = memchr(at, '\n', (size_t)(end - at));
    if (!nl) nl = end;
    char path[4096];
    size_t n = (size_t)(nl - at) < sizeof path - 1 ? (size_t)(nl - at) : sizeof path - 1;
    memcpy(path, at, n);
    path[n] = 0;
    f(path);
    at = nl + 1;
  }
}

/* The result is not used; the call is made for its cost alone. */
static void stat_one(const char* path) {
  struct stat st;
  stat(path, &st);
}

/* Names. */
static int names_caller(const unsigned char* s) { /* a length-prefixed name */
  /* The lengths must be equal, so trailing blanks matter here, unlike in from_caller. */
  if (s[0] != plan.caller_len) return 0;
  for (size_t i = 0; i < plan.caller_len; ++i)
    if (lower(s[1 + i]) != lower((unsigned char)plan.caller[i])) return 0;
  return 1;
}

static int from_caller(const unsigned char* s) { /* blank-filled to its 24th character */
  /* Compares up to the longer of the two lengths and takes blanks beyond the shorter one, so a
     stored name padded with blanks still matches the caller. The letters' case is ignored. */
  size_t n = s[0] > plan.caller_len ? s[0] : plan.caller_len;
  for (size_t i = 0; i < n; ++i) {
    int a = i < s[0] ? s[1 + i] : ' ';
    int b = i < plan.caller_len ? (unsigned char)plan.caller[i] : ' ';
    if (lower(a) != lower(b)) return 0;
  }
  return 1;
}

/* A message's text as bundle lines. */
static void emit(struct out* o, const unsigned char* s, size_t n) {
  /* Lines that begin with byte 1 are control lines and are left out, except for MSGID. Seven is
     that byte plus the six letters compared. */
  if (n && s[0] == 1 && !(n >= 7 && !memcmp(s + 1, "MSGID:", 6))) return;
  put(o, s, n);
  put(o, "\r\n", 2);
}

/* Breaks a text into lines of fewer than 80 characters, or 80 when no blank allows an earlier
   break. The path for clean texts and the buffered one must break at the same places, or the
   bundle would depend on which one ran. */
static void text_lines(struct out* o, const unsigned char* t, size_t n) {
  unsigned char line[80];
  size_t len = 0;
  /* A text with nothing to drop has its lines shorter than the buffer sent where they lie. */
  const int clean = !memchr(t, 0, n) && !memchr(t, 0x0A, n) && !memchr(t, 0x8D, n);
  for (size_t i = 0; i < n; ++i) {
    /* In a clean text len stays 0, so each pass handles one whole line and the buffer below is not
       used. The loop's own step then passes the CR or the blank that ended the line. */
    if (len == 0 && clean) {
      const size_t left = n - i;
      /* Looks at no more than 80 characters: a CR at index 79 still ends the line, while one at
         index 80 comes too late and the line is broken first, as the buffer does when it is full. */
      const unsigned char* cr = memchr(t + i, 0x0D, left < 80 ? left : 80);
      if (cr) {
        emit(o, t + i, (size_t)(cr - t) - i);
        i = (size_t)(cr - t);
        continue;
      }
      if (left < 80) { /* the last line, without its CR */
        emit(o, t + i, left);
        return;
      }
      /* 80 characters without a line end: broken at the last blank of the first 66. */
      size_t p = 65;
      while (p > 0 && t[i + p] != ' ') --p;
      /* With the last blank at index 60, 60 characters go out and the next line starts at 61. With
         no blank p ends at 0, 80 characters go out, and 79 plus the loop's step moves past them. A
         blank at index 0 alone counts as none. */
      emit(o, t + i, p ? p : 80);
      i += p ? p : 79;
      continue;
    }
    unsigned char c = t[i];
    /* Dropped without ending the line, so the characters around them join and count towards the
       80. */
    if (c == 0 || c == 0x0A || c == 0x8D) continue;
    if (c == 0x0D) {
      emit(o, line, len);
      len = 0;
      continue;
    }
    line[len++] = c;
    if (len == 80) {
      size_t p = 65;
      while (p > 0 && line[p] != ' ') --p;
      if (p > 0) {
        emit(o, line, p);
        /* Keeps what follows the blank as the start of the next line: a break at index 60 leaves
           19 characters. */
        memmove(line, line + p + 1, 80 - p - 1);
        len = 80 - p - 1;
      } else {
        emit(o, line, 80);
        len = 0;
      }
    }
  }
  if (len) emit(o, line, len);
}

static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

/* The texts, read ahead in runs. */
static struct {
  int fd;
  unsigned char* p;
  /* The window of blocks in memory, as block numbers from first up to but not including first +
     count. It starts empty, so the first request reads. */
  long long first, count; /* blocks held */
  size_t cap;
} texts;

/* Returns a pointer into the shared window, good only until the next call, which may read over the
   window or move it. got tells how many whole blocks are there, which may be fewer than asked. */
static const unsigned char* blocks(unsigned start, unsigned count, size_t* got) {
  long long want = count;
  /* A request must lie wholly inside the window. With blocks 1000 to 1255 held, three blocks from
     1254 end beyond it, so the window is read again from 1254, at least 256 blocks long. Texts
     stored one after another thus share reads. */
  if (start < texts.first || start + want > texts.first + texts.count) {
    size_t n = (size_t)(want > kRun ? want : kRun) * kBlock;
    if (n > texts.cap) {
      texts.p = realloc(texts.p, n);
      texts.cap = n;
    }
    ssize_t r = pread(texts.fd, texts.p, n, (off_t)start * kBlock);
    texts.first = start;
    texts.count = r > 0 ? r / kBlock : 0;
  }
  /* Near the end of the file the read comes up short and a partial last block does not count, so
     have can be less than want. */
  long long have = texts.first + texts.count - start;
  *got = (size_t)(have < want ? (have > 0 ? have : 0) : want);
  return texts.p + (size_t)(start - texts.first) * kBlock;
}

static int copy(const char* from, const char* to) {
  static char buf[65536];
  int in = open(from, O_RDONLY | O_CLOEXEC);
  int out = open(to, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (in < 0 || out < 0) die("cannot open");
  for (ssize_t n; (n = read(in, buf, sizeof buf)) > 0;)
    if (write(out, buf, (size_t)n) != n) die("cannot write");
  /* The new contents are synced before the rename, so the name does not come to stand for data
     that is not yet on the disk. The sync of the directory further down makes the rename itself
     last. */
  if (fsync(out) != 0 || rename(to, from) != 0) die("cannot sync or rename");
  close(in);
  close(out);
  char dir[4096];
  snprintf(dir, sizeof dir, "%s", from);
  char* slash = strrchr(dir, '/');
  if (slash) *slash = 0;
  int d = open(slash ? dir : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0 || fsync(d) != 0) die("cannot sync the directory");
  close(d);
  return 0;
}

/* Exits with 0 after a copy, 1 after a pack and 3 on failure. A pack scans the headers once,
   sending message blocks to the bundle while it gathers the index, the two summary lists and the
   records to mark. The summary and the marks come afterwards, from what was gathered. */
int main(int argc, char** argv) {
  if (argc == 4 && !strcmp(argv[1], "copy")) return copy(argv[2], argv[3]);
  if (argc != 2) die("usage: omv-floor PLAN");
  read_plan(argv[1]);
  each_line(plan.reads, read_whole);
  each_line(plan.stats, stat_one);

  /* The last-read point. */
  int users = open(plan.users_file, O_RDONLY | O_CLOEXEC);
  unsigned char w[2] = {0, 0};
  if (users < 0 || pread(users, w, 2, plan.high_read_at) != 2) die("cannot read the user record");
  close(users);
  int hdr = open(plan.header_file, O_RDWR | O_CLOEXEC);
  struct stat st;
  if (hdr < 0 || fstat(hdr, &st) != 0) die("cannot open the header file");
  /* Whole records only; a partial one at the end is ignored. */
  long count = (long)(st.st_size / kHeader);
  unsigned char rec[kHeader];
  if (count == 0 || pread(hdr, rec, kHeader, (off_t)(count - 1) * kHeader) != kHeader)
    die("no headers");
  /* The last record's number is taken as the highest, which relies on numbers rising with position
     in the file. */
  unsigned high = u16(rec);
  /* Looks at one record about four fifths of the way in, to see whether the scan can begin there.
     For 1,003 headers this gives 800, so the record at position 799 is read; with fewer than five
     headers it is the first. */
  long mark_index = count / 5 * 4;
  long mark_at = mark_index ? (mark_index - 1) * kHeader : 0;
  if (pread(hdr, rec, kHeader, mark_at) != kHeader) die("no mark");
  unsigned mark_number = u16(rec);
  /* A last-read number beyond the base is brought down to the highest message: 5,000 stored with
     4,200 as the highest gives a start of 4,201, so nothing counts as new. */
  unsigned last = u16(w) < high ? u16(w) : high;
  unsigned start = last + 1;

  texts.fd = open(plan.text_file, O_RDONLY | O_CLOEXEC);
  int to = open(plan.to_file, O_RDWR | O_CLOEXEC);
  if (texts.fd < 0 || to < 0) die("cannot open the base");
  int bat_fd = open_out("BAT1MAIL.OMV");
  struct out bat, idx, listed, packed;
  /* Message blocks go to their file as they are made. The other three buffers stay in memory
     because their contents are written only after the scan, and the two lists land in the middle
     and at the end of the summary. */
  out_init(&bat, bat_fd, kOutBuffer);
  out_init(&idx, -1, 16384);
  out_init(&listed, -1, 16384);
  out_init(&packed, -1, 65536);
  put(&bat, plan.head.p, plan.head.n);
  puts_(&packed, "\r\n\r\nMessages that you selected to read\r\n\r\n");

  unsigned new_count[kAreas] = {0};
  /* marked holds record positions, not message numbers, and to_me runs beside it with the same
     index. The extra element keeps both sizes above zero when the allowance is 0. */
  long* marked = malloc(sizeof(long) * (size_t)(plan.allowance + 1));
  unsigned char* to_me = malloc((size_t)plan.allowance + 1);
  int n_packed = 0, n_listed = 0;
  unsigned char* run = malloc((size_t)kRun * kHeader);
  /* Starting at the mark is right only if the first new message does not come before it; otherwise
     the scan begins at the first record and the number test skips the old ones. */
  long at = start >= mark_number ? mark_at / kHeader : 0;
  while (at < count) {
    long n = count - at < kRun ? count - at : kRun;
    ssize_t got = pread(hdr, run, (size_t)n * kHeader, (off_t)at * kHeader);
    if (got < kHeader) break;
    /* A short read is cut to whole records, and the scan goes on from there. */
    n = got / kHeader;
    for (long r = 0; r < n; ++r) {
      unsigned char* h = run + r * kHeader;
      unsigned num = u16(h);
      if (num < start) continue;
      unsigned board = h[26];
      /* Tested before board is used as an index into the counts, tags and selection. */
      if (board >= kAreas) continue;
      /* Counted ahead of the tests below, so the summary's figures include messages that are not
         packed. */
      ++new_count[board];
      /* Fills the sender's name to 24 characters for from_caller. This changes only the copy in
         run: the marks are later made on headers read afresh, so the blanks do not reach the file. */
      for (unsigned i = h[78]; i < 24; ++i) h[79 + i] = ' ';
      const int mine = from_caller(h + 78);
      const int to_caller = names_caller(h + 42);
      if (!mine && to_caller) {
        /* The heading goes out once, before the first entry. The list is made ahead of the
           allowance test, so it also names mail that no longer fits in the pack. */
        if (!n_listed++) puts_(&listed, "\r\n\r\nMessage(s) Addressed to You:\r\n\r\n");
        puts_(&listed, "Mesg# ");
        number(&listed, num, 0, 0);
        puts_(&listed, " in Group ");
        number(&listed, board, 0, 0);
        puts_(&listed, " (");
        puts_(&listed, plan.tag[board]);
        puts_(&listed, ") From ");
        field(&listed, h + 79, h[78] < 24 ? h[78] : 24, 25);
        puts_(&listed, "\r\n");
      }
      /* Goes on instead of leaving the loop, because the counts and the list of mail must still
         cover the rest of the base. */
      if (n_packed >= plan.allowance) continue;
      /* A message in an area not selected gets in only when it is addressed to the caller and the
         search outside the selection is on. */
      if (!plan.selected[board] && !(h[42] == plan.caller_len && plan.search_outside && to_caller))
        continue;
      if (mine && !plan.include_own) continue;
      if (h[24] & 0x01) continue;
      /* Bit 0x08 marks a private message, which only its addressee gets unless the plan opens
         private mail to this caller. */
      if (!plan.everyone_private && (h[24] & 0x08) && !to_caller) continue;

      /* The message's block. */
      const unsigned char* subj = h + 115;
      /* Leading "Re: " prefixes are taken off in whatever case and however many: "Re: RE: Lunch"
         loses eight characters and becomes "Lunch". */
      size_t subj_n = h[114];
      while (subj_n >= 4 && lower(subj[0]) == 'r' && lower(subj[1]) == 'e' && subj[2] == ':' &&
             subj[3] == ' ')
        subj += 4, subj_n -= 4;
      /* Bit 0x10 is the received mark that this pack sets later, so here it still shows the state
         before the call. */
      const int is_new = to_caller && !(h[24] & 0x10);
      const char* tag = plan.tag[board];
      number(&packed, num, 5, 1);
      puts_(&packed, " ");
      field(&packed, (const unsigned char*)tag, strlen(tag), 10);
      puts_(&packed, " From: ");
      field(&packed, h + 79, h[78], 22);
      puts_(&packed, " Subj: ");
      put(&packed, subj, subj_n < 25 ? subj_n : 25);
      puts_(&packed, "\r\n");

      puts_(&bat, "=-=-=-=-=-=-=\r\n");
      /* An index entry is 12 bytes: message number, board, whether it is to the caller and the
         header's reply number, two bytes each, then a four-byte offset, low byte first. */
      unsigned char e[12];
      memcpy(e, h, 2);
      e[2] = (unsigned char)board;
      e[3] = 0;
      e[4] = (unsigned char)to_caller;
      e[5] = 0;
      memcpy(e + 6, h + 2, 2);
      /* Taken after the separator line is put, so the offset points at the "To:" line. Moving this
         above the separator would shift each offset by that line's length. */
      uint32_t off = (uint32_t)bat.pos;
      for (int i = 0; i < 4; ++i) e[8 + i] = (unsigned char)(off >> (8 * i));
      put(&idx, e, 12);
      puts_(&bat, "      To:  ");
      field(&bat, h + 43, h[42], 25);
      puts_(&bat, "  Message #:  ");
      number(&bat, num, 5, 1);
      /* Zero means no link. A reply number is printed before the word and a next number after it;
         with only a next number, blanks fill the reply's column. */
      unsigned reply = u16(h + 2), next = u16(h + 4);
      if (reply) {
        puts_(&bat, "  ");
        number(&bat, reply, 6, 0);
        puts_(&bat, " \xAEThread");
        if (next) {
          puts_(&bat, "\xAF ");
          number(&bat, next, 0, 0);
        }
      } else if (next) {
        puts_(&bat, "          Thread\xAF ");
        number(&bat, next, 0, 0);
      }
      puts_(&bat, "\r\n    From:  ");
      field(&bat, h + 79, h[78], 25);
      puts_(&bat, "  Submitted:  ");
      const unsigned char* d = h + 34;
      const unsigned char* t = h + 28;
      /* The date is stored month first as digits, and the bundle shows day, month name and year:
         03 becomes "Mar", and a month outside 1 to 12 becomes "?!?". Seconds are not taken from
         the header, so they are written as 00. */
      int month = (d[0] - '0') * 10 + (d[1] - '0');
      const char* mon = month >= 1 && month <= 12 ? kMonths[month - 1] : "?!?";
      const char date[20] = {(char)d[3], (char)d[4], ' ',        mon[0],     mon[1],
                             mon[2],     ' ',        (char)d[6], (char)d[7], ' ',
                             (char)t[0], (char)t[1], ':',        (char)t[3], (char)t[4],
                             ':',        '0',        '0',        ' ',        ' '};
      put(&bat, date, 20);
      puts_(&bat, "\r\n Subject:  ");
      field(&bat, subj, subj_n, 25);
      puts_(&bat, (h[24] & 0x08) ? "     Status:  Private\r\n" : "     Status:  Public\r\n");
      puts_(&bat, "Received:  ");
      /* The text for new mail is 25 characters long, the width of the field in the other case, so
         the group stays in its column. */
      if (is_new)
        puts_(&bat, "** New Message Read! **  ");
      else
        field(&bat, (const unsigned char*)((h[24] & 0x10) ? "Yes" : "No"), (h[24] & 0x10) ? 3 : 2,
              25);
      puts_(&bat, "      Group:  ");
      puts_(&bat, tag);
      puts_(&bat, " (");
      number(&bat, board, 0, 0);
      puts_(&bat, ")\r\n\r\n");
      if ((int)board == plan.netmail_board) {
        char a[64];
        /* The zone is printed only when it differs from the BBS's own: net 280 node 5 gives
           "280/5" at home and "2:280/5" from zone 2. */
        if (h[21] == plan.bbs_zone)
          snprintf(a, sizeof a, "FROM-ADDRESS: %d/%d\r\n", (int16_t)u16(h + 16),
                   (int16_t)u16(h + 18));
        else
          snprintf(a, sizeof a, "FROM-ADDRESS: %d:%d/%d\r\n", h[21], (int16_t)u16(h + 16),
                   (int16_t)u16(h + 18));
        puts_(&bat, a);
      }
      /* The heading shows 25 characters of the subject, so a longer one is given in full ahead of
         the text. */
      if (subj_n > 25) {
        puts_(&bat, "RE: ");
        put(&bat, subj, subj_n);
        puts_(&bat, "\r\n");
      }
      /* The text: the used bytes of its blocks, gathered. */
      size_t have = 0;
      const unsigned char* b = u16(h + 10) ? blocks(u16(h + 8), u16(h + 10), &have) : NULL;
      static unsigned char* text;
      static size_t text_cap;
      /* A block adds at most 255 bytes of text, so this size is enough for the loop below. The
         buffer is kept from message to message and only grows. */
      if (have * 255 > text_cap) {
        text_cap = have * 255;
        text = realloc(text, text_cap);
      }
      size_t tn = 0;
      for (size_t k = 0; k < have; ++k) {
        memcpy(text + tn, b + k * kBlock + 1, b[k * kBlock]);
        tn += b[k * kBlock];
      }
      text_lines(&bat, text, tn);
      to_me[n_packed] = (unsigned char)to_caller;
      /* Positions are added in scan order, so marked rises; finding the stretches and the locked
         range below depends on that. */
      marked[n_packed++] = at + r;
    }
    at += n;
  }
  puts_(&bat, "=-=-=-=-=-=-=\r\n");
  out_flush(&bat);
  close(bat_fd);

  /* The summary: the setup's part, the mail to the caller, the counts, the defaults, the pack. */
  int sum = open_out("SUMMARY1.OMV");
  struct out s;
  out_init(&s, sum, kOutBuffer);
  put(&s, plan.summary_head.p, plan.summary_head.n);
  if (n_listed)
    put(&s, listed.p, listed.n);
  else
    puts_(&s, "\r\n");
  int entries = 0;
  /* Starts at 1, so area 0 is not shown, nor are areas without a tag or without new messages. */
  for (int a = 1; a < kAreas; ++a) {
    if (!plan.tag[a][0] || !new_count[a]) continue;
    if (!entries) puts_(&s, "\r\n\r\nNumber of messages available (by group)\r\n\r\n");
    char line[64];
    int n = snprintf(line, sizeof line, "%3u in Group %2d %-16s", new_count[a], a, plan.tag[a]);
    put(&s, line, (size_t)n);
    /* Two entries to a line: an odd one is followed by a gap and an even one by a line end. After
       an odd total the test below closes the half line. */
    puts_(&s, ++entries % 2 ? "       " : "\r\n");
  }
  if (entries % 2) puts_(&s, "\r\n");
  put(&s, plan.summary_defaults.p, plan.summary_defaults.n);
  put(&s, packed.p, packed.n);
  out_flush(&s);
  close(sum);

  write_file("AREAS1.OMV", plan.areas);
  write_file("USER1.OMV", plan.user);
  write_file("ACCESS1.OMV", plan.access);
  int idx_fd = open_out("MAIL1IDX.OMV");
  if (write(idx_fd, idx.p, idx.n) != (ssize_t)idx.n) die("cannot write");
  close(idx_fd);

  /* The log line. */
  int log = open(plan.log_file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  /* A log that cannot be opened is passed over, but a failed write to an open one ends the
     program. */
  if (log >= 0) {
    char line[256];
    time_t now = time(NULL);
    struct tm tm;
    localtime_r(&now, &tm);
    size_t n = strftime(line, sizeof line, "%d-%b-%y %H:%M  ", &tm);
    n += (size_t)snprintf(line + n, sizeof line - n, "%.*s%d Messages\r\n", (int)plan.log_text.n,
                          plan.log_text.p, n_packed);
    if (write(log, line, n) != (ssize_t)n) die("cannot write the log");
  }

  /* The read marks: under a lock, fresh from the file, one write per stretch of changed records.
   */
  if (n_packed) {
    /* Since marked rises, its first and last entries bound the records to change, and the lock
       covers just that range. */
    long first = marked[0], end = marked[n_packed - 1] + 1;
    struct flock lk = {.l_type = F_WRLCK,
                       .l_whence = SEEK_SET,
                       .l_start = first * kHeader,
                       .l_len = (end - first) * kHeader};
    if (fcntl(hdr, F_OFD_SETLKW, &lk) != 0) die("cannot lock the header file");
    size_t span = (size_t)(end - first) * kHeader;
    unsigned char* fresh = malloc(span);
    /* Read again under the lock, so changes made to these records since the scan, by programs that
       keep to the lock, are not overwritten with old bytes. */
    if (pread(hdr, fresh, span, first * kHeader) != (ssize_t)span) die("cannot read the headers");
    /* Records 10, 11, 12 and 20 take two writes, one of three records and one of one. Unpacked
       records between stretches are not written back. */
    for (int i = 0; i < n_packed;) {
      int j = i;
      while (j + 1 < n_packed && marked[j + 1] == marked[j] + 1) ++j;
      for (int k = i; k <= j; ++k) {
        unsigned char* h = fresh + (marked[k] - first) * kHeader;
        /* The count of reads is 16 bits wide and goes from 65,535 back to 0. */
        unsigned times = (u16(h + 6) + 1) & 0xFFFF;
        h[6] = (unsigned char)times;
        h[7] = (unsigned char)(times >> 8);
        if (to_me[k]) h[24] |= 0x10;
      }
      size_t len = (size_t)(j - i + 1) * kHeader;
      if (pwrite(hdr, fresh + (marked[i] - first) * kHeader, len, marked[i] * kHeader) !=
          (ssize_t)len)
        die("cannot write the marks");
      i = j + 1;
    }
    /* The to-index entries of the caller's mail. */
    long tfirst = -1, tend = 0;
    for (int i = 0; i < n_packed; ++i)
      if (to_me[i]) {
        if (tfirst < 0) tfirst = marked[i];
        tend = marked[i] + 1;
      }
    if (tfirst >= 0) {
      size_t tspan = (size_t)(tend - tfirst) * kToEntry;
      unsigned char* ents = malloc(tspan);
      ssize_t got = pread(to, ents, tspan, tfirst * kToEntry);
      /* One write per stretch of adjacent entries that name the caller. */
      unsigned char* mine = calloc((size_t)n_packed, 1);
      for (int k = 0; k < n_packed; ++k) {
        const size_t o = (size_t)(marked[k] - tfirst) * kToEntry;
        /* to_me is tested first because only the caller's messages are sure to lie inside the
           span; for others the offset may not. Entries beyond what was read, or which do not name
           the caller, stay as they are. */
        if (!to_me[k] || (ssize_t)(o + kToEntry) > got || !names_caller(ents + o)) continue;
        /* Twenty bytes: the length 18, the 18 characters and the string's closing NUL. The other
           16 bytes of the entry keep their old values. */
        memcpy(ents + o, "\x12* Read using OMV *", 20);
        mine[k] = 1;
      }
      for (int i = 0; i < n_packed;) {
        if (!mine[i]) {
          ++i;
          continue;
        }
        int j = i;
        while (j + 1 < n_packed && mine[j + 1] && marked[j + 1] == marked[j] + 1) ++j;
        const size_t len = (size_t)(j - i + 1) * kToEntry;
        if (pwrite(to, ents + (marked[i] - tfirst) * kToEntry, len, marked[i] * kToEntry) !=
            (ssize_t)len)
          die("cannot write the to-index");
        i = j + 1;
      }
      free(mine);
      free(ents);
    }
    free(fresh);
    /* Released only after the to-index is written, so the lock on the headers covers both files'
       marks. */
    lk.l_type = F_UNLCK;
    fcntl(hdr, F_OFD_SETLK, &lk);
  }
  close(hdr);
  close(texts.fd);
  close(to);

  /* The caller's door record, under the file's lock. */
  int door = open(plan.door_file, O_RDWR | O_CLOEXEC);
  if (door >= 0) {
    /* Start and length are left at zero, which locks the whole file however long it is. */
    struct flock lk = {.l_type = F_WRLCK, .l_whence = SEEK_SET};
    fcntl(door, F_OFD_SETLKW, &lk);
    unsigned char old[128];
    size_t n = plan.door_record.n < sizeof old ? plan.door_record.n : sizeof old;
    /* The old bytes are not used, but the read must find the whole record, so a wrong offset
       beyond the end fails here instead of making the file longer. */
    if (pread(door, old, n, plan.door_record_at) != (ssize_t)n ||
        pwrite(door, plan.door_record.p, n, plan.door_record_at) != (ssize_t)n)
      die("cannot write the door record");
    close(door);
  }
  if (log >= 0) close(log);
  free(marked);
  free(to_me);
  free(run);
  free(texts.p);
  free(bat.p);
  free(idx.p);
  free(listed.p);
  free(packed.p);
  free(s.p);
  return 1; /* the door's code for a call that packed mail */
}
