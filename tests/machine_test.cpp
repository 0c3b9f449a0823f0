// The emulated PC's core services: time, interrupts, keyboard, exit
// routines, console input conversions and text files.
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <vector>

#include "platform/dos.h"
#include "platform/keys.h"
#include "platform/pc/bus.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/pic.h"
#include "platform/pc/pit.h"
#include "platform/pc/render.h"
#include "platform/pc/vga.h"
#include "platform/scan.h"
#include "tests/helpers.h"

using namespace testing_hw;

namespace {

// These tests drive an emulated PC through DOS-style calls such as delay, getch, atexit and fopen,
// and through raw port reads and writes. Most build a TestMachine first and then compare machine
// clock readings, handler counts, exit statuses or files with exact values. Interrupt handlers and
// exit routines are plain functions that capture nothing, so they report through globals or a
// static pointer, which must be set before the machine runs on. The scan tests need no machine:
// they feed dos::vscan from a string and look at what it left unread.
class StringChars : public dos::CharSource {
 public:
  explicit StringChars(std::string s) : s_(std::move(s)) {}
  // Reading past the end still advances the position, so that an unget after the -1 steps back
  // exactly one get and never uncovers the last character again. The position can therefore exceed
  // the length, which rest() allows for.
  int get() override { return pos_ < s_.size() ? static_cast<unsigned char>(s_[pos_++]) : (++pos_, -1); }
  void unget(int) override { --pos_; }
  std::string rest() const { return pos_ < s_.size() ? s_.substr(pos_) : ""; }

 private:
  std::string s_;
  std::size_t pos_ = 0;
};

int scan(StringChars& in, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = dos::vscan(in, fmt, ap);
  va_end(ap);
  return r;
}

}  // namespace

TEST(Machine, DelaysAddUpExactly) {
  TestMachine tm;
  std::uint64_t t0 = tm.m().now();
  // A thousand single milliseconds must total one second to the clock; rounding each delay on its
  // own would let the error pile up.
  for (int i = 0; i < 1000; ++i) delay(1);
  EXPECT_EQ(tm.m().now() - t0, pc::kClockHz);
  delay(80);
  EXPECT_EQ(tm.m().now() - t0, pc::kClockHz + pc::kClockHz * 80 / 1000);
}

TEST(Machine, TimeOfDayKeepsTimeFromTheStartTime) {
  pc::Config cfg;
  // 9 * 3600 + 5 * 60 is 32700 seconds after midnight, that is 09:05:00.
  cfg.start_time_s = 9 * 3600 + 5 * 60;
  TestMachine tm(cfg);
  struct time t;
  gettime(&t);
  EXPECT_EQ(t.ti_hour, 9);
  EXPECT_EQ(t.ti_min, 5);
  EXPECT_EQ(t.ti_sec, 0);
  delay(60000);
  gettime(&t);
  EXPECT_EQ(t.ti_min, 6);
  EXPECT_EQ(t.ti_sec, 0);
  // 18.2065 ticks a second
  EXPECT_NEAR(double(tm.m().bios_tick_calls()), 60 * 18.2065, 1.0);
}

namespace {
// Counts the calls of both handlers below. It outlives each test, so every test sets it to 0
// before counting.
int g_calls = 0;
void no_eoi_handler() { ++g_calls; }
void eoi_handler() {
  ++g_calls;
  // The end-of-interrupt command to the first 8259; until it comes, IRQ 0 stays in service and no
  // further timer interrupt is delivered.
  portout8(0x20, 0x20);
}
}  // namespace

TEST(Machine, InterruptsWaitForTheEndOfInterrupt) {
  TestMachine tm;
  g_calls = 0;
  _dos_setvect(8, no_eoi_handler);
  delay(1000);
  EXPECT_EQ(g_calls, 1) << "no EOI: the 8259 keeps IRQ 0 in service";
  // Ends the interrupt the first handler left in service. Without this the second handler would
  // never be called.
  tm.m().out8(0x20, 0x20);
  _dos_setvect(8, eoi_handler);
  g_calls = 0;
  delay(1000);
  EXPECT_NEAR(g_calls, 18, 1);
}

TEST(Machine, NothingIsDeliveredWhileTheFlagIsClear) {
  TestMachine tm;
  g_calls = 0;
  _dos_setvect(8, eoi_handler);
  irqoff();
  // Half a second spans about nine timer ticks, but the 8259 holds just one request per line, so
  // irqon() releases a single call.
  delay(500);
  EXPECT_EQ(g_calls, 0);
  irqon();
  EXPECT_EQ(g_calls, 1) << "the held request comes at once";
}

namespace {
// The machine time of every timer interrupt, each acknowledged at once.
struct TickTimes {
  std::vector<std::uint64_t> times;
  TickTimes() {
    // The handler finds its vector through this pointer, so the latest object built receives the
    // times, and it must stay alive and in place while ticks arrive.
    sink() = &times;
    _dos_setvect(8, [] {
      sink()->push_back(pc::machine().now());
      portout8(0x20, 0x20);
    });
  }
  static std::vector<std::uint64_t>*& sink() {
    static std::vector<std::uint64_t>* s = nullptr;
    return s;
  }
};
}  // namespace

TEST(Machine, FastTimerDeliversEveryTickAtItsTime) {
  TestMachine tm;
  TickTimes ticks;
  const std::vector<std::uint64_t>& times = ticks.times;
  // Channel 0, low byte then high byte, mode 3. The two writes that follow load 238 + 0 * 256, one
  // tick every 238 clocks.
  portout8(0x43, 0x36);
  portout8(0x40, 238);
  portout8(0x40, 0);
  // Taken right after the high byte has loaded the count, so the first tick is due at exactly t0 +
  // 238.
  std::uint64_t t0 = tm.m().now();
  delay(1000);
  EXPECT_NEAR(double(times.size()), 1193181.0 / 238, 1.0);
  // ASSERT stops at the first wrong gap; some 5013 ticks (1193181 / 238) would otherwise each
  // report a failure.
  for (std::size_t i = 1; i < times.size(); ++i) ASSERT_EQ(times[i] - times[i - 1], 238u) << i;
  EXPECT_EQ(times.front(), t0 + 238);
}

// Reads of the sound card between two events only move the clock on; a
// timer set anew in between must still tick at its new edge, not at the
// one the reads were skipping to.
TEST(Machine, ATimerSetAnewTicksAtItsNewEdgeBetweenCardReads) {
  TestMachine tm;
  TickTimes ticks;
  const std::vector<std::uint64_t>& times = ticks.times;
  for (int k = 0; k < 50; ++k) (void)portin8(0x22C);
  ASSERT_TRUE(times.empty());
  portout8(0x43, 0x36);
  portout8(0x40, 100);
  portout8(0x40, 0);
  std::uint64_t edge = tm.m().pit().next_edge();
  // Shows that the edge belongs to the new count of 100 and not to the slow tick that was pending
  // during the first fifty reads.
  ASSERT_LT(edge, tm.m().now() + 200);
  for (int k = 0; k < 1000; ++k) (void)portin8(0x22C);
  ASSERT_GE(times.size(), 5u);
  for (std::size_t i = 0; i < times.size(); ++i) EXPECT_EQ(times[i], edge + 100 * i) << i;
}

// The machine keeps the host's next event between the calls that may change
// it; a host that watches the screen is asked again when the screen changes,
// also between port accesses, with no call into the host at all.
TEST(Machine, HostThatWatchesTheScreenIsAskedAgainWhenItChanges) {
  // Its event is due only while the screen generation differs from the one last seen. A poll
  // stores the current generation, which withdraws the event until the next change.
  struct ScreenHost : pc::Host {
    std::uint64_t seen = 0, due = pc::kNever;
    std::vector<std::uint64_t> polls;
    void poll(pc::Machine& m) override {
      polls.push_back(m.now());
      seen = pc::screen_generation(m);
    }
    std::uint64_t next_event(const pc::Machine& m) const override {
      return pc::screen_generation(const_cast<pc::Machine&>(m)) != seen ? due : pc::kNever;
    }
    bool watches_screen() const override { return true; }
    std::uint64_t clock() const override { return 0; }
  } h;
  TestMachine tm;
  pc::Machine& m = tm.m();
  h.seen = pc::screen_generation(m);
  m.set_host(&h);
  for (int k = 0; k < 100; ++k) (void)portin8(0x61);
  EXPECT_TRUE(h.polls.empty()) << "nothing changed, nothing due";
  // Setting the time alone makes nothing due, since the generation is still the one seen; the
  // pixel set next is what arms the event.
  h.due = m.now() + 500;
  m.vga()->set_pixel(1, 1, 3);   // the screen changes; nobody tells the host
  for (int k = 0; k < 1000; ++k) (void)portin8(0x61);
  ASSERT_EQ(h.polls.size(), 1u) << "polled once the changed screen made its event due";
  EXPECT_EQ(h.polls[0], h.due) << "at the event's own time";
  // The TestMachine is itself a host and takes its place back before the test ends.
  m.set_host(&tm);
}

TEST(Keyboard, FifteenKeysFitTheBuffer) {
  pc::Keyboard k;
  // Each code differs, so the pop below also proves that the oldest key comes out first and that
  // the refused push overwrote nothing.
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(k.push(std::uint16_t(0x1E61 + i)));
  EXPECT_FALSE(k.push(0x1E61));
  EXPECT_EQ(k.count(), 15);
  EXPECT_EQ(k.pop(), 0x1E61);
  EXPECT_TRUE(k.push(0x3000));
}

TEST(Keyboard, UsLayoutCodes) {
  struct Case {
    unsigned char c;
    std::uint16_t code;
  };
  // The high byte is the key's scan code, the low byte its character: 'a' and 'A' share 0x1E and
  // differ in 0x61 and 0x41. A newline becomes the Enter key with a carriage return, 0x1C0D.
  const Case cases[] = {{'a', 0x1E61}, {'A', 0x1E41}, {'d', 0x2064}, {'G', 0x2247}, {'l', 0x266C},
                        {'U', 0x1655}, {'w', 0x1177}, {'+', 0x0D2B}, {'-', 0x0C2D}, {'1', 0x0231},
                        {'0', 0x0B30}, {' ', 0x3920}, {'/', 0x352F}, {'\n', 0x1C0D}, {27, 0x011B}};
  for (const auto& c : cases) EXPECT_EQ(key::ascii(c.c), c.code) << c.c;
}

TEST(Keyboard, BiosKeyAndGetch) {
  TestMachine tm;
  tm.type({key::F3, key::ascii('x')});
  EXPECT_EQ(bioskey(1), key::F3) << "a poll leaves the key";
  EXPECT_TRUE(kbhit());
  EXPECT_EQ(getch(), 0) << "a function key gives 0 first";
  EXPECT_EQ(getch(), 0x3D) << "then its scan code";
  EXPECT_EQ(bioskey(0), 0x2D78);
  EXPECT_EQ(bioskey(1), 0);
  EXPECT_EQ(run_until_end(tm, [] { getch(); }), 3) << "no more keys will come";
}

namespace {
std::string g_order;
}

TEST(Machine, ExitRoutinesRunLatestFirstAndRefuseThe33rd) {
  TestMachine tm;
  g_order.clear();
  EXPECT_EQ(dos::atexit([] { g_order += "a"; }), 0);
  EXPECT_EQ(dos::atexit([] { g_order += "b"; }), 0);
  // With "a" and "b" these thirty fill all 32 places. The refused "!" must not run either, so the
  // final order is thirty dots, then "b", then "a".
  for (int i = 2; i < 32; ++i) EXPECT_EQ(dos::atexit([] { g_order += "."; }), 0);
  EXPECT_NE(dos::atexit([] { g_order += "!"; }), 0);
  EXPECT_EQ(run_until_end(tm, [] { dos::exit(7); }), 7);
  EXPECT_EQ(g_order, std::string(30, '.') + "ba");
}

TEST(Scan, ConversionsFollowC) {
  struct Case {
    const char* input;
    const char* fmt;
    int want_result;
    long want;
    const char* rest;
  };
  // %hi takes the base from the prefix: "010" is 8 and "0x1f" is 31. In "09" the 9 is no octal
  // digit, so 0 is stored and the 9 stays unread. 70000 wraps in 16 bits to 4464. A mismatch gives
  // 0, an empty input -1.
  const Case cases[] = {
      {"  42\n", "%hi", 1, 42, "\n"},  {"010", "%hi", 1, 8, ""},     {"0x1f", "%hi", 1, 31, ""},
      {"-1", "%hi", 1, -1, ""},        {"abc", "%hi", 0, 0, "abc"},  {"", "%hi", -1, 0, ""},
      {"\n\n  \n7", "%hi", 1, 7, ""},  {"0xg", "%hi", 1, 0, "g"},   {"09", "%hi", 1, 0, "9"},
      {"70000", "%hi", 1, 70000 - 65536, ""}, {"+5x", "%hi", 1, 5, "x"},
  };
  for (const auto& c : cases) {
    StringChars in(c.input);
    short v = 0;
    EXPECT_EQ(scan(in, c.fmt, &v), c.want_result) << c.input;
    EXPECT_EQ(v, c.want) << c.input;
    EXPECT_EQ(in.rest(), c.rest) << c.input;
  }
}

TEST(Scan, FloatsAndWords) {
  StringChars in("2.800000\r\n-0.000000 1e3 .5 K1ABC rest");
  float a, b, c, d;
  char w[16];
  EXPECT_EQ(scan(in, "%f\n%f\n%f %f %15s", &a, &b, &c, &d, w), 5);
  EXPECT_FLOAT_EQ(a, 2.8f);
  EXPECT_EQ(b, 0.0f);
  EXPECT_FLOAT_EQ(c, 1000.0f);
  EXPECT_FLOAT_EQ(d, 0.5f);
  EXPECT_STREQ(w, "K1ABC");
  StringChars longword("ABCDEFGHIJKLMNOP");
  char small[6];
  EXPECT_EQ(scan(longword, "%5s", small), 1);
  EXPECT_STREQ(small, "ABCDE");
  // TAB is white space as a blank is; %n counts the characters taken
  StringChars tabbed("\t 42\tK1ABC\tabc");
  short h = 0;
  int n1 = -1, n2 = -1;
  // %n adds nothing to the result, hence 2. The first count is tab, blank, "4" and "2", making 4;
  // the second adds a tab and five letters, making 10.
  EXPECT_EQ(scan(tabbed, "%hi%n%15s%n", &h, &n1, w, &n2), 2);
  EXPECT_EQ(h, 42);
  EXPECT_STREQ(w, "K1ABC");
  EXPECT_EQ(n1, 4);
  EXPECT_EQ(n2, 10);
  EXPECT_EQ(tabbed.rest(), "\tabc");
}

TEST(Files, TextModeWritesCrLfAndReadsItBack) {
  ScratchDir d;
  TestMachine tm;
  std::string p = d.file("T.TXT");
  dos::FILE* f = dos::fopen(p.c_str(), "wt");
  ASSERT_NE(f, nullptr);
  dos::fprintf(f, "%i\n%s\n", 12, "AB");
  EXPECT_FALSE(d.exists("T.TXT")) << "the file appears whole, at its close";
  EXPECT_EQ(dos::fclose(f), 0);
  EXPECT_EQ(d.read("T.TXT"), "12\r\nAB\r\n");
  // The literal is split because "\x1a3" would be read as one longer hex escape.
  d.write("T.TXT", "1\r\n2\x1a" "3");
  f = dos::fopen(p.c_str(), "rt");
  std::string got;
  for (int c; (c = dos::fgetc(f)) != -1;) got += char(c);
  dos::fclose(f);
  EXPECT_EQ(got, "1\n2") << "CR LF back to \\n, ^Z ends the text";
  EXPECT_EQ(dos::fopen(d.file("NONE.TXT").c_str(), "rt"), nullptr);
  EXPECT_EQ(dos::access(p.c_str(), 0), 0);
  EXPECT_NE(dos::access(d.file("NONE.TXT").c_str(), 0), 0);
}

TEST(Files, AnEndDiscardsFilesLeftOpen) {
  ScratchDir d;
  d.write("OLD.PIX", "old");
  {
    // The inner block destroys the machine before the directory is checked, so its teardown is
    // covered as well as the exit.
    TestMachine tm;
    std::string p = d.file("OLD.PIX");
    EXPECT_EQ(run_until_end(tm, [&] {
                dos::FILE* f = dos::fopen(p.c_str(), "wb");
                dos::fputc('n', f);
                dos::exit(124);
              }),
              124);
  }
  EXPECT_EQ(d.read("OLD.PIX"), "old");
  // A single entry means that no temporary file of the unfinished write is left beside the old
  // one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.path()), {}), 1);
}
