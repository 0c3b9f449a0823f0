/*
 * Keeps the manual's wording in constant tables and renders it in two forms, plain text filled to
 * 78 columns and roff for man. Both renderers walk the tables in order, cut the longer texts into
 * paragraphs and either refill a paragraph or, for an example, copy its lines. The plain form
 * counts columns itself; the roff form leaves the filling to the formatter and deals with escapes
 * instead. The option parser looks its names up in the same table through find_option.
 */
#include "platform/host/manual.h"

#include <array>
#include <cctype>
#include <sstream>
#include <vector>

namespace host {

namespace {

// Goes into the NAME section of the manual page as it stands, without roff_text, so a backslash
// put in here would reach roff unescaped.
constexpr const char* kSummary = "receive and send multi-tone Hellschreiber on an emulated DOS PC";

// How the program is called: the options after the name.
constexpr std::array<const char*, 2> kSynopsis = {
    "[options]",
    "--pix2png PIX [OUT.png] [--grey]",
};

constexpr const char* kDescription =
    "Hellwave receives and sends multi-tone Hellschreiber (MT-Hell): it shows the sound card's "
    "input as a scope trace or a scrolling FFT waterfall, on which MT-Hell text is read by eye, "
    "and sends typed text as MT-Hell through the FM synthesizer, and a Morse ident.\n"
    "\n"
    "The program is written for a DOS PC with a Sound Blaster 16, an OPL2 FM chip and a VGA "
    "screen; hellwave runs it on an emulated PC of its own, in a window or headless. The "
    "program itself takes no command line: these options set up the emulated machine and its "
    "host.";

// The order here is the order in --help and in the manual page. A new entry also needs its branch
// in parse_options, which otherwise stops with "in the manual but not handled". Defaults and
// limits are only wording here and must be kept in step by hand: "1 to 8. Default: 2" for --scale
// mirrors whole(1, 8, s) and Options::scale.
constexpr OptionDoc kOptions[] = {
    {"--video", "sdl|headless",
     "A window, or no screen at all. Default: sdl when a display is available, else headless."},
    {"--clock", "real|virtual",
     "Machine time from the host clock, or deterministic and as fast as possible. Default: "
     "real with sdl, virtual headless."},
    {"--rx", "SOURCE",
     "What the sound card hears: capture or capture:NAME (an input device), demo (a built-in "
     "test signal), silence, tone:HZ, or an audio file (WAV, FLAC, ...). Default: capture with "
     "sdl, demo headless."},
    {"--tx", "SINK",
     "Where the sound card's output goes: playback or playback:NAME (an output device), none, "
     "or a WAV file. Default: playback with sdl, none headless."},
    {"--keys", "SCRIPT|@FILE",
     "Keys typed, as a key script (see Key scripts below); @FILE reads the script from FILE."},
    {"--card", "sb16|none", "Whether a Sound Blaster answers. Default: sb16."},
    {"--sb-base", "PORT", "Its base port: 0x220, 0x240, 0x260 or 0x280. Default: 0x220."},
    {"--fm", "opl2|none", "Whether an FM chip answers at 0x388. Default: opl2."},
    {"--vga", "vga|none", "Whether graphics can start. Default: vga."},
    {"--start-time", "HH:MM:SS",
     "The time of day at power-on, for runs that must repeat exactly. Default: the host's local "
     "time."},
    {"--max-seconds", "N",
     "End after N seconds of machine time, with exit status 124. Default: no limit with sdl, "
     "3600 headless."},
    {"--disk-free", "BYTES",
     "The disk holds that many more bytes of new files; the first that does not fit is not "
     "written and the disk is full from then on. Default: no limit."},
    {"--rx-record", "FILE.wav",
     "Record what the sound card's ADC hears, sample for sample as the DSP reads it (whatever "
     "--rx is), as a mono 16-bit WAV: 5013 Hz in its header, the exact rate 1193181/238 in its "
     "comment, silence while no display listens. Replayed with --rx FILE.wav it gives the "
     "waterfall of the run that made it. A full disk stops the recording, what was recorded is "
     "kept."},
    {"--ptt", "none|rigctld[:HOST[:PORT]]",
     "Key the transmitter through hamlib's rigctld. Default: none; rigctld alone is "
     "127.0.0.1:4532."},
    {"--ptt-hang", "MS",
     "PTT stays on this long after the last full-level tone. Default: 5500, so that a very slow "
     "message keeps it keyed between words."},
    {"--ptt-lead", "MS",
     "Live playback: the first tone reaches the sound device this long after the rig confirms "
     "PTT. Default: 50."},
    {"--ptt-timeout", "S", "PTT is dropped after S seconds keyed without a break. Default: 600."},
    {"--scale", "N", "The window's scale factor, 1 to 8. Default: 2."},
    {"--dir", "DIR",
     "Work in DIR, as if started there: DEFAULT.TXT, the pictures and every relative file name "
     "of the other options and of the key script are taken from there. DIR must exist."},
    {"--desktop", nullptr,
     "As the desktop menu starts it: work in $XDG_DATA_HOME/hellwave (~/.local/share/hellwave "
     "when XDG_DATA_HOME is not set), which is created if missing. --dir goes before it."},
    {"--png-pictures", nullptr,
     "Each picture saved with F10 is also written as FSn.png beside its FSn.PIX, in the colours "
     "on the screen, with the time of the save, the call sign and the waterfall's settings in "
     "its text chunks. The .PIX file stays as it is."},
    {"--pix2png", "PIX [OUT.png]",
     "Write the saved picture PIX as a PNG, as the picture viewer shows it (OUT.png, or PIX's "
     "name ending in .png), and exit; the program does not run. Past the end of a short file "
     "the picture is white; of a long one the first 153,600 bytes count."},
    {"--grey", nullptr, "With --pix2png: the grey ramp instead of the colours."},
    {"--list-devices", nullptr,
     "List the audio capture and playback devices (with the window backend)."},
    {"--version", nullptr, "Print the version and exit."},
    {"--help", nullptr, "Print this text and exit."},
};

// An example needs an empty line before and after it, because a paragraph is either all example or
// all refilled: without that line the sample commands would run on in the sentence above. Its
// further lines need at least four blanks too, since roff_literal cuts four characters off each.
constexpr SectionDoc kSections[] = {
    {"Key scripts",
     "Plain characters are typed as they stand (US layout); \\n and <ENTER> are Enter. Named "
     "keys: <ESC> <BS> <TAB> <F1>..<F10> <LEFT> <RIGHT> <UP> <DOWN> <KP+> <KP->. <WAIT 500ms> "
     "and <WAIT 2s> pause the typing for that much machine time; <SHOT name.png> saves the "
     "screen as the eye sees it; <TEXT name.txt> saves the text screen as 25 lines of 80 "
     "characters. Keys go into the BIOS keyboard buffer (15 keys) as soon as it has room, so no "
     "key is lost. Headless, everything printed on the text console also goes to standard "
     "output.\n"
     "\n"
     "First start, call sign, waterfall for 30 s, save a picture, leave:\n"
     "\n"
     "    hellwave --video headless --rx recording.wav \\\n"
     "             --keys 'g4abc\\n2\\n<WAIT 30s><F10><ESC>8\\n'"},
    {"Files",
     "The program keeps its settings in DEFAULT.TXT and its pictures FS0.PIX to FS9.PIX in its "
     "working directory: the directory it is started in, the one given with --dir, or with "
     "--desktop its data directory, $XDG_DATA_HOME/hellwave. The desktop menu's entry starts "
     "hellwave --desktop, so nothing lands in the home directory. The first start creates "
     "DEFAULT.TXT and asks for the call sign. A settings file, picture, PNG or WAV file is only "
     "ever replaced by a whole new one.\n"
     "\n"
     "A picture file is 153,600 bytes: 480 rows of 320 bytes, each byte two pixels' colour "
     "indices, the left one in the high four bits, top row first. --pix2png turns one into a "
     "PNG:\n"
     "\n"
     "    hellwave --pix2png FS0.PIX"},
    {"Environment",
     "XDG_DATA_HOME and HOME say where --desktop works. DISPLAY or WAYLAND_DISPLAY being set "
     "means a window can open."},
    {"On the air",
     "Hellwave keys the transmitter itself through hamlib's rigctld, which reaches rigs over "
     "CAT, and serial RTS/DTR, CM108 and GPIO interfaces for rigs without CAT. Start rigctld "
     "for the station, then hellwave --ptt rigctld:\n"
     "\n"
     "    rigctld -m 3073 -r /dev/ttyUSB0 -s 115200   # CAT (rigctl -l)\n"
     "    rigctld -m 1 -P RTS -p /dev/ttyUSB0         # serial RTS\n"
     "    rigctld -m 1 -P CM108 -p /dev/hidraw0       # CM108 interface\n"
     "    hellwave --ptt rigctld                      # 127.0.0.1:4532\n"
     "\n"
     "What keys: the FM chip sounding a tone above the rest tone, checked at every write to "
     "its registers: the CW ident, MT-Hell at each speed and tune-up. PTT goes on at the first "
     "such tone and off when none has sounded for --ptt-hang. What never keys: the rest tone "
     "(volume 0, about 47 dB down) and the PC speaker. Each change waits for rigctld's RPRT 0; "
     "with live playback the first tone reaches the sound device no sooner than --ptt-lead "
     "after it. Headless, each change goes to standard error as \"PTT on at HH:MM:SS.mmm\" "
     "(the machine's time of day); in the window the title reads \"Hellwave - TX\" while "
     "keyed. Every end releases PTT, a crash too; only SIGKILL cannot. A rigctld that cannot "
     "be reached at start-up ends the run with status 2, naming host:port; one lost later is "
     "said once, PTT is taken as off and the program goes on, trying again when a tone would "
     "key.\n"
     "\n"
     "--rx-record FILE.wav records what the ADC hears, one sample a timer tick from power-on "
     "(silence while no display listens); --rx FILE.wav replays it, each read getting the "
     "sample recorded for it, and gives the waterfall of the run that made it."},
    {"Exit status",
     "0 or 1 from the program (1 when no Sound Blaster answers), 255 after a graphics error, 2 "
     "for a bad option (the message names it) or a picture that --pix2png cannot read or write, "
     "3 when the key script is used up while a key is awaited, 4 when the TX WAV could not be "
     "written whole (a full disk: the output is lost, whatever else ended the run), 70 after an "
     "internal error (the message says which; PTT released, files closed), 124 at "
     "--max-seconds, and 128 + the signal's number when SIGINT, SIGTERM or SIGHUP ended the run "
     "(130, 143, 129): these end it as item 8 does, the timer given back, the files closed and "
     "the WAV whole."},
};

// Cuts the text at each blank line and keeps single line breaks inside a paragraph. For "a\n\nb"
// the first round finds the break at 1, stores "a" and goes on at 3; the second stores "b" and
// sets p to 6, past the size of 4. An empty text gives one empty paragraph, not none.
std::vector<std::string> paragraphs(const char* text) {
  std::vector<std::string> out;
  std::string s(text);
  std::size_t p = 0;
  while (p <= s.size()) {
    std::size_t e = s.find("\n\n", p);
    if (e == std::string::npos) e = s.size();
    out.push_back(s.substr(p, e - p));
    p = e + 2;
  }
  return out;
}

// The first four characters decide for the whole paragraph; rfind from position 0 can match
// nowhere but at the start.
bool literal(const std::string& para) { return para.rfind("    ", 0) == 0; }

// Fills words into lines of at most `width`, each starting with `indent`.
void wrap(std::ostringstream& out, const std::string& text, std::size_t indent, std::size_t width,
          std::size_t first_col) {
  std::istringstream words(text);
  std::string w;
  std::size_t col = first_col;
  bool start = true;
  while (words >> w) {
    // The 1 is the blank before the word: at column 70 and width 78 a word of 7 still fits (70 + 1
    // + 7 = 78), one of 8 moves down. Words are not broken, and the first on a line is put down
    // whatever its length, so a very long one runs past the width.
    if (!start && col + 1 + w.size() > width) {
      out << '\n' << std::string(indent, ' ');
      col = indent;
      start = true;
    }
    if (!start) {
      out << ' ';
      ++col;
    }
    out << w;
    col += w.size();
    start = false;
  }
  out << '\n';
}

// An example keeps its own four blanks on top of the indent, so in a section it stands at 2 + 4 =
// 6 columns, and its lines are not measured against the width.
void help_paragraphs(std::ostringstream& out, const char* text, std::size_t indent) {
  bool first = true;
  for (const std::string& para : paragraphs(text)) {
    if (!first) out << '\n';
    first = false;
    if (literal(para)) {
      std::istringstream lines(para);
      std::string line;
      while (std::getline(lines, line)) out << std::string(indent, ' ') << line << '\n';
    } else {
      // wrap indents only the lines it starts itself, so the first indent is written here and
      // passed on as the starting column.
      out << std::string(indent, ' ');
      wrap(out, para, indent, 78, indent);
    }
  }
}

// roff: a backslash is \e, a line must not start with a control character,
// and the hyphens of options are minus signs (\-) so they can be typed.
std::string roff_word(const std::string& w) {
  // Only a word that starts with a hyphen and has more after it is set bold with typeable hyphens;
  // the one in "multi-tone" stays a plain hyphen. Closing punctuation is held back in tail, in its
  // order, to stay outside the bold: "--pix2png:" becomes "\fB\-\-pix2png\fR:".
  std::string body = w, tail;
  bool option = w.size() > 1 && w[0] == '-';
  if (option) {
    while (!body.empty() && (body.back() == '.' || body.back() == ',' || body.back() == ';' ||
                             body.back() == ':' || body.back() == ')'))
      tail.insert(tail.begin(), body.back()), body.pop_back();
  }
  std::string r;
  for (char c : body) {
    if (c == '\\') r += "\\e";
    else if (c == '-' && option) r += "\\-";
    else r += c;
  }
  if (option) r = "\\fB" + r + "\\fR";
  for (char c : tail) r += c;
  return r;
}

// Puts a whole paragraph on one output line and lets the formatter fill it, so only its very first
// character needs the guard below.
std::string roff_text(const std::string& text) {
  std::istringstream words(text);
  std::string w, out;
  while (words >> w) {
    if (!out.empty()) out += ' ';
    out += roff_word(w);
  }
  // \& prints nothing but stops roff from taking a leading dot or apostrophe as the start of a
  // request.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

// Drops the four blanks that mark an example, because the .RS 4 around it indents the block
// already; deeper blanks stay. Here every hyphen is made typeable, so that a command copied from
// the page works.
std::string roff_literal(const std::string& line) {
  std::string r = line.size() >= 4 ? line.substr(4) : line;
  std::string o;
  for (char c : r) {
    if (c == '\\') o += "\\e";
    else if (c == '-') o += "\\-";
    else o += c;
  }
  if (!o.empty() && (o[0] == '.' || o[0] == '\'')) o = "\\&" + o;
  return o;
}

// Writes .PP only between paragraphs: the .SH that man_page puts in front starts the first one
// itself.
void roff_paragraphs(std::ostringstream& out, const char* text) {
  bool first = true;
  for (const std::string& para : paragraphs(text)) {
    if (!first) out << ".PP\n";
    first = false;
    if (literal(para)) {
      // .nf turns filling off so that each example line stays a line of its own; .fi must follow,
      // or the next paragraph would be left unfilled too.
      out << ".RS 4\n.nf\n";
      std::istringstream lines(para);
      std::string line;
      while (std::getline(lines, line)) out << roff_literal(line) << '\n';
      out << ".fi\n.RE\n";
    } else {
      out << roff_text(para) << '\n';
    }
  }
}

std::string upper(std::string s) {
  // toupper is defined only for EOF and the values of unsigned char, so a negative char must be
  // cast first.
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

std::span<const OptionDoc> option_docs() { return kOptions; }
std::span<const SectionDoc> section_docs() { return kSections; }

// Matches whole names, so "--ptt" does not find "--ptt-hang", and the caller has to cut off an
// "=value" first. The result points into the constant table and stays valid for the whole run.
const OptionDoc* find_option(std::string_view name) {
  for (const OptionDoc& o : kOptions)
    if (name == o.name) return &o;
  return nullptr;
}

std::string help_text() {
  std::ostringstream out;
  for (std::size_t i = 0; i < kSynopsis.size(); ++i)
    out << (i == 0 ? "usage: " : "       ") << "hellwave " << kSynopsis[i] << '\n';
  out << '\n';
  help_paragraphs(out, kDescription, 0);
  out << "\nOptions:\n";
  for (const OptionDoc& o : kOptions) {
    std::string head = std::string("  ") + o.name + (o.arg ? std::string(" ") + o.arg : "");
    constexpr std::size_t kText = 27;
    out << head;
    // At least one blank must fit before the text column. "--video sdl|headless" with its two
    // leading blanks is 22 wide and gets 5 more; "--ptt none|rigctld[:HOST[:PORT]]" is 34 wide, so
    // its text starts on the next line. Either way wrap begins at column 27.
    if (head.size() + 1 > kText) {
      out << '\n' << std::string(kText, ' ');
    } else {
      out << std::string(kText - head.size(), ' ');
    }
    wrap(out, o.text, kText, 78, kText);
  }
  for (const SectionDoc& s : kSections) {
    out << '\n' << s.title << ":\n";
    help_paragraphs(out, s.text, 2);
  }
  return out.str();
}

// version and date go into the quoted fields of .TH unescaped, so neither may hold a double quote
// or a backslash.
std::string man_page(std::string_view version, std::string_view date) {
  std::ostringstream out;
  out << ".TH HELLWAVE 1 \"" << date << "\" \"hellwave " << version << "\" \"User Commands\"\n";
  out << ".SH NAME\nhellwave \\- " << kSummary << "\n";
  out << ".SH SYNOPSIS\n";
  for (std::size_t i = 0; i < kSynopsis.size(); ++i) {
    // Without .br roff would fill the two forms into one line.
    if (i) out << ".br\n";
    std::istringstream words(kSynopsis[i]);
    std::string w, line = "\\fBhellwave\\fR";
    while (words >> w) {
      // Brackets are peeled off first and put back in the roman font, so that the word inside is
      // judged on its own: "[--grey]" is seen as an option and set bold, "[OUT.png]" as a
      // placeholder and set italic.
      std::string open, close;
      while (!w.empty() && w.front() == '[') open += '[', w.erase(0, 1);
      while (!w.empty() && w.back() == ']') close += ']', w.pop_back();
      std::string body = w[0] == '-' ? roff_word(w) : "\\fI" + roff_word(w) + "\\fR";
      line += " " + open + body + close;
    }
    out << line << '\n';
  }
  out << ".SH DESCRIPTION\n";
  roff_paragraphs(out, kDescription);
  out << ".SH OPTIONS\n";
  for (const OptionDoc& o : kOptions) {
    // .TP takes the next input line as the tag and what follows as its indented text, so name and
    // argument must stay on one line and the text must start a new one.
    out << ".TP\n" << roff_word(o.name);
    if (o.arg) out << " \\fI" << roff_word(o.arg) << "\\fR";
    out << '\n' << roff_text(o.text) << '\n';
  }
  for (const SectionDoc& s : kSections) {
    out << ".SH " << upper(s.title) << '\n';
    roff_paragraphs(out, s.text);
  }
  return out.str();
}

}  // namespace host
